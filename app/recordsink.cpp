#include "app/recordsink.h"

#include "record/eventlog.h"
#include "record/readingslog.h"
#include "record/runrecorder.h"

RecordSink::RecordSink(ReadingsLog *readings, EventLog *events, RunRecorder *run)
    : m_readings(readings), m_events(events), m_run(run)
{
}

void RecordSink::readingsTaken(qint64 msecs, const ReadingsRow &row)
{
    if (m_readings)
        m_readings->write(msecs, row);
    if (m_run)
        m_run->addReadings(msecs, row);
}

void RecordSink::eventRecorded(const RecordEvent &event)
{
    if (m_events)
        m_events->record(event);
}
