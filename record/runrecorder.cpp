#include "record/runrecorder.h"

#include <limits>

void RunRecorder::start(qint64 msecs, const QString &programPath, const QByteArray &programFile)
{
    run = RunRecord();
    run.programPath = programPath;
    run.programFile = programFile;
    run.startMSecs = msecs;
    plannedSeconds = 0.0;
    running = true;
}

void RunRecorder::addStep(qint64 msecs, int step, int repeat, double timeSeconds,
                          const std::array<bool, RecordChannels::Shutters> &shutters,
                          const std::array<std::optional<double>, RecordChannels::Count> &targets)
{
    if (!running)
        return;
    RunRecord::Step s;
    s.step = step;
    s.repeat = repeat;
    s.timeSeconds = timeSeconds;
    s.plannedStartSeconds = plannedSeconds;
    s.startMSecs = msecs;
    s.shutters = shutters;
    s.targets = targets;
    run.steps.append(s);
    if (timeSeconds > 0)
        plannedSeconds += timeSeconds;
}

void RunRecorder::addReadings(qint64 msecs, const ReadingsRow &row)
{
    if (!running)
        return;
    RunRecord::Sample sample;
    sample.msecs = msecs;
    for (int ch = 0; ch < RecordChannels::Count; ++ch)
        sample.measured[ch] =
            row.measured[ch] ? float(*row.measured[ch]) : std::numeric_limits<float>::quiet_NaN();
    run.samples.append(sample);
    addShutters(msecs, row.shutters);
}

void RunRecorder::addShutters(qint64 msecs, const std::array<bool, RecordChannels::Shutters> &open)
{
    if (!running)
        return;
    if (!run.shutterChanges.isEmpty() && run.shutterChanges.last().open == open)
        return;
    run.shutterChanges.append({msecs, open});
}

RunRecord RunRecorder::finish(qint64 msecs, RunRecord::End end)
{
    running = false;
    run.endMSecs = msecs;
    run.end = end;
    return run;
}
