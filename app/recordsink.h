#pragma once

#include "station/stationsink.h"

class EventLog;
class ReadingsLog;
class RunRecorder;

// The growth record as an output: each cycle's row goes to the day's readings file and to the
// run being recorded, each event to the day's event file. The files are written by the
// record's writer, so nothing here waits for the disk.
class RecordSink : public StationSink
{
public:
    // What is null is not written.
    RecordSink(ReadingsLog *readings, EventLog *events, RunRecorder *run);

    void readingsTaken(qint64 msecs, const ReadingsRow &row) override;
    void eventRecorded(const RecordEvent &event) override;

private:
    ReadingsLog *m_readings;
    EventLog *m_events;
    RunRecorder *m_run;
};
