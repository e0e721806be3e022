#pragma once

#include <QString>

// The nine temperature channels and seven shutters under the English names the record's
// columns carry, in channel order.
class RecordChannels
{
public:
    static constexpr int Count = 9;
    static constexpr int Shutters = 7;

    // "Be" ... "Pre Ch"; empty outside 0..8.
    static QString name(int ch);
};
