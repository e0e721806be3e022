#pragma once

// The chamber the station runs: nine temperature channels (seven effusion cells, then the
// substrate's main and pre channels) and seven shutters, one before each cell, in channel
// order.
struct Station
{
    static constexpr int ChannelCount = 9;
    static constexpr int ShutterCount = 7;
};
