#pragma once

#include "core/station.h"

#include <QString>

// The nine channels' names in English, in channel order, kept here alone: the record's columns,
// the alarms' English texts and the lab broker's documents carry them as they are; the panels
// show them translated in the window's context.
class ChannelTable
{
public:
    static constexpr int Count = Station::ChannelCount;
    static constexpr const char *Names[Count] = {"Be", "Ga",  "Si",      "As4",   "Al",
                                                 "In", "As7", "Main Ch", "Pre Ch"};

    // "Be" ... "Pre Ch"; empty outside 0..8.
    static QString name(int ch);

    // True when names are the table's, in its order. A list that marks the names for the
    // translation tools, which find texts only where they are written, is checked with it
    // when it is compiled.
    static constexpr bool holds(const char *const (&names)[Count])
    {
        for (int ch = 0; ch < Count; ++ch)
            if (!same(names[ch], Names[ch]))
                return false;
        return true;
    }

private:
    static constexpr bool same(const char *a, const char *b)
    {
        for (; *a != '\0' || *b != '\0'; ++a, ++b)
            if (*a != *b)
                return false;
        return true;
    }
};
