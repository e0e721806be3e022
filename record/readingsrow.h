#pragma once

#include "record/recordchannels.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// What the chamber showed at the end of one full poll cycle.
struct ReadingsRow
{
    // The running program's step number (1 = first row) and pass of its group (1 = first).
    struct ProgramPosition
    {
        int step = 0;
        int repeat = 0;
    };

    // The value the controller reported; none for an error reply, a time-out or a channel out
    // of use ("----.-" on the panel).
    std::array<std::optional<double>, RecordChannels::Count> measured;
    // The last set point the controller acknowledged; none before the first.
    std::array<std::optional<double>, RecordChannels::Count> setPoint;
    std::array<bool, RecordChannels::Count> ramp{};
    // Shutter k open; Be first.
    std::array<bool, RecordChannels::Shutters> shutters{};
    // None while no program runs.
    std::optional<ProgramPosition> program;

    // The row as the lab's dashboards get it, taken at msecs by a station started at
    // startMSecs: {"time", "elapsed_s", "channels": {"be": {"id": "be", "name": "Be",
    // "unit": "degC", "measured": 612.3 or null, "set_point": 615 or null, "ramp": false},
    // ...}, "shutters": "0100000", "program": {"step": 3, "repeat": 1} or null}, the channels
    // keyed by their ids.
    QJsonObject toJson(qint64 msecs, qint64 startMSecs) const;

    // The shutters as events and dashboards carry them: "0100000", Be first, 1 = open.
    static QString shutterPattern(const std::array<bool, RecordChannels::Shutters> &shutters);
    // One column per shutter, so that a spreadsheet reads each as a number and none loses its
    // leading zeros: "Be shutter" ... "As7 shutter", and each "1" open or "0" closed.
    static QStringList shutterColumns();
    static QStringList shutterFields(const std::array<bool, RecordChannels::Shutters> &shutters);
    // "step" and "pass" as two numbers, never "3/1", which a spreadsheet may take for a date;
    // both empty while no program runs.
    static QStringList programColumns();
    static QStringList programFields(const std::optional<ProgramPosition> &program);
};
