/*
 * Passes readings and events on to whichever record objects it was given, and hands the line the
 * readings log wrote to the run as well.
 */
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
    QStringList written;
    if (m_readings)
        m_readings->write(msecs, row, &written);
    if (m_run) {
        m_run->addReadings(msecs, row);
        // Stays empty without a readings log; the run then gets the row alone.
        if (!written.isEmpty())
            m_run->addReadingsLine(written);
    }
}

void RecordSink::eventRecorded(const RecordEvent &event)
{
    if (m_events)
        m_events->record(event);
}
