#pragma once

#include "core/station.h"

#include <QString>

// The nine temperature channels and seven shutters under the English names the record's
// columns carry, in channel order.
class RecordChannels
{
public:
    static constexpr int Count = Station::ChannelCount;
    static constexpr int Shutters = Station::ShutterCount;

    // "Be" ... "Pre Ch"; empty outside 0..8.
    static QString name(int ch);
};
