/*
 * Bounds-checked lookup in a fixed table, whose first seven names also label the run picture's
 * shutter bars.
 */
#include "recordchannels.h"

QString RecordChannels::name(int ch)
{
    static const char *const names[Count] = {"Be", "Ga",  "Si",      "As4",   "Al",
                                             "In", "As7", "Main Ch", "Pre Ch"};
    if (ch < 0 || ch >= Count)
        return QString();
    return QLatin1String(names[ch]);
}
