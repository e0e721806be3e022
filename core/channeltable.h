#pragma once

#include "core/station.h"

#include <QString>
#include <QtGlobal>

// The nine channels' names in English, in channel order, kept here alone: the record's columns,
// the alarms' English texts and the lab broker's documents carry them as they are; the panels
// show them translated in the window's context, where the translation tools find them marked.
// Beside each name its id, which never changes and holds no space, for consumers that key on
// it (InfluxDB tags, Telegraf fields, Home Assistant's entities).
class ChannelTable
{
public:
    static constexpr int Count = Station::ChannelCount;
    static constexpr const char *Names[Count] = {
        QT_TRANSLATE_NOOP("MBEMain", "Be"),    QT_TRANSLATE_NOOP("MBEMain", "Ga"),
        QT_TRANSLATE_NOOP("MBEMain", "Si"),    QT_TRANSLATE_NOOP("MBEMain", "As4"),
        QT_TRANSLATE_NOOP("MBEMain", "Al"),    QT_TRANSLATE_NOOP("MBEMain", "In"),
        QT_TRANSLATE_NOOP("MBEMain", "As7"),   QT_TRANSLATE_NOOP("MBEMain", "Main Ch"),
        QT_TRANSLATE_NOOP("MBEMain", "Pre Ch")};
    static constexpr const char *Ids[Count] = {"be", "ga",  "si",   "as4", "al",
                                               "in", "as7", "main", "prep"};

    // "Be" ... "Pre Ch"; empty outside 0..8.
    static QString name(int ch);
    // "be" ... "prep"; empty outside 0..8.
    static QString id(int ch);
};
