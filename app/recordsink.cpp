#include "app/recordsink.h"

#include "record/eventlog.h"
#include "record/readingslog.h"
#include "record/runrecorder.h"

RecordSink::RecordSink(ReadingsLog *readings, EventLog *events, RunRecorder *run)
    : readings(readings), events(events), run(run)
{
}

void RecordSink::readingsTaken(qint64 msecs, const ReadingsRow &row)
{
    if (readings)
        readings->write(msecs, row);
    if (run)
        run->addReadings(msecs, row);
}

void RecordSink::eventRecorded(const RecordEvent &event)
{
    if (events)
        events->record(event);
}
