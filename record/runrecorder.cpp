/*
 * Builds a run's record from events as they come in. start() opens an empty record, the add
 * methods append to it and finish() closes and returns it; outside that span the add methods do
 * nothing. Entries keep the order of the calls, so callers must report them in time order.
 */
#include "record/runrecorder.h"

#include "record/csvformat.h"

#include <limits>

void RunRecorder::start(qint64 msecs, const QString &programPath, const QByteArray &programFile)
{
    m_run = RunRecord();
    m_run.programPath = programPath;
    m_run.programFile = programFile;
    m_run.startMSecs = msecs;
    m_plannedSeconds = 0.0;
    m_running = true;
}

void RunRecorder::addStep(qint64 msecs, int step, int repeat, double timeSeconds,
                          const std::array<bool, RecordChannels::Shutters> &shutters,
                          const std::array<std::optional<double>, RecordChannels::Count> &targets)
{
    if (!m_running)
        return;
    RunRecord::Step s;
    s.step = step;
    s.repeat = repeat;
    s.timeSeconds = timeSeconds;
    // Taken before this step's own time is added: times of 60, -1 and 30 s plan the steps at 0, 60
    // and 60 s.
    s.plannedStartSeconds = m_plannedSeconds;
    s.startMSecs = msecs;
    s.shutters = shutters;
    s.targets = targets;
    m_run.steps.append(s);
    if (timeSeconds > 0)
        m_plannedSeconds += timeSeconds;
}

void RunRecorder::addRefusal(int ch, const QString &reason)
{
    if (!m_running || m_run.steps.isEmpty() || ch < 0 || ch >= RecordChannels::Count)
        return;
    // Goes to the newest step, so a step must be added before its refusals.
    m_run.steps.last().refused[ch] = reason;
}

void RunRecorder::addReadings(qint64 msecs, const ReadingsRow &row)
{
    if (!m_running)
        return;
    RunRecord::Sample sample;
    sample.msecs = msecs;
    // A missing reading becomes NaN, as 0 would count as a temperature.
    for (int ch = 0; ch < RecordChannels::Count; ++ch)
        sample.measured[ch] =
            row.measured[ch] ? float(*row.measured[ch]) : std::numeric_limits<float>::quiet_NaN();
    m_run.samples.append(sample);
    addShutters(msecs, row.shutters);
}

void RunRecorder::addReadingsLine(const QStringList &fields)
{
    if (m_running)
        m_run.readings += CsvFormat::line(fields);
}

void RunRecorder::addShutters(qint64 msecs, const std::array<bool, RecordChannels::Shutters> &open)
{
    if (!m_running)
        return;
    // The first state after start() is kept even with all shutters closed.
    if (!m_run.shutterChanges.isEmpty() && m_run.shutterChanges.last().open == open)
        return;
    m_run.shutterChanges.append({msecs, open});
}

RunRecord RunRecorder::finish(qint64 msecs, RunRecord::End end)
{
    m_running = false;
    m_run.endMSecs = msecs;
    m_run.end = end;
    return m_run;
}
