#pragma once

#include "record/readingsrow.h"
#include "record/runrecord.h"

#include <QStringList>

// Collects what a program run does while it runs: its steps as they start, the measured
// values of each poll cycle and every change of the shutters.
class RunRecorder
{
public:
    // Begins a new run, dropping whatever an earlier one left.
    void start(qint64 msecs, const QString &programPath, const QByteArray &programFile);
    bool isRunning() const { return m_running; }

    // Each does nothing while no run is being recorded.
    void addStep(qint64 msecs, int step, int repeat, double timeSeconds,
                 const std::array<bool, RecordChannels::Shutters> &shutters,
                 const std::array<std::optional<double>, RecordChannels::Count> &targets);
    // The last step's ramp of channel ch was refused, for this reason.
    void addRefusal(int ch, const QString &reason);
    void addReadings(qint64 msecs, const ReadingsRow &row);
    // A line the readings file took during the run, its fields as written there.
    void addReadingsLine(const QStringList &fields);
    void addShutters(qint64 msecs, const std::array<bool, RecordChannels::Shutters> &open);

    // Ends the run and hands over its record.
    RunRecord finish(qint64 msecs, RunRecord::End end);

private:
    RunRecord m_run;
    double m_plannedSeconds = 0.0;
    bool m_running = false;
};
