#pragma once

#include "record/recordchannels.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

// What one program run did, as the run report shows it.
struct RunRecord
{
    enum class End
    {
        Finished,
        Stopped
    };

    // One started step: the program's own step number and the pass of its group.
    struct Step
    {
        int step = 0;
        int repeat = 0;
        // The step's time as typed; negative for a hold step.
        double timeSeconds = 0.0;
        // Seconds after the run's start at which the plan puts the step: the sum of the times
        // of the steps started before it (hold steps count 0).
        double plannedStartSeconds = 0.0;
        qint64 startMSecs = 0;
        std::array<bool, RecordChannels::Shutters> shutters{};
        // The step's target per channel; none for a channel the step leaves alone.
        std::array<std::optional<double>, RecordChannels::Count> targets;
        // Why the step's ramp of a channel was refused, in English; empty where it was not.
        std::array<QString, RecordChannels::Count> refused;
    };

    // The measured values of one poll cycle; NaN where there was no reading.
    struct Sample
    {
        qint64 msecs = 0;
        std::array<float, RecordChannels::Count> measured{};
    };

    struct ShutterChange
    {
        qint64 msecs = 0;
        std::array<bool, RecordChannels::Shutters> open{};
    };

    // The program file's path as loaded (empty for a table never loaded or saved).
    QString programPath;
    QByteArray programFile;
    qint64 startMSecs = 0;
    qint64 endMSecs = 0;
    End end = End::Finished;
    QVector<Step> steps;
    QVector<Sample> samples;
    QVector<ShutterChange> shutterChanges;
    // The run's lines of the readings file, as written there (CSV lines without the header).
    QByteArray readings;
};
