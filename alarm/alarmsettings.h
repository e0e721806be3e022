#pragma once

#include "core/station.h"

#include <QVector>

#include <limits>

class SettingsReader;

// What the alarms are told by the settings file; with none of its keys, the deviation alarm
// is off on every channel, the bell sounds and no program is paused.
struct AlarmSettings
{
    static constexpr int Channels = Station::ChannelCount;

    // channelN/deviationBand (deg C) and channelN/deviationSeconds (s); NaN where not set. The
    // deviation alarm of a channel is on only when both are set.
    QVector<double> deviationBand =
        QVector<double>(Channels, std::numeric_limits<double>::quiet_NaN());
    QVector<double> deviationSeconds =
        QVector<double>(Channels, std::numeric_limits<double>::quiet_NaN());
    // alarm/noReadingSeconds: how long a channel in use may go without a reading (s).
    double noReadingSeconds = 15.0;
    // alarm/sound: the system bell once for each new alarm.
    bool sound = true;
    // alarm/pauseProgram: a raised alarm pauses a running program.
    bool pauseProgram = false;

    bool deviationOn(int ch) const;

    static AlarmSettings fromSettings(const SettingsReader &file);
};
