#pragma once

#include "station/stationsink.h"

class AlarmBook;
class AlarmConditions;
class DailyCsvLog;
class GPIB;
class RecordWriter;
class StationModel;

// The alarm conditions as an output, and the source of the alarm changes. Each cycle's row
// goes to the conditions with whether each channel is in use, and of the events those that
// say why a channel gave no reading (no answer, an error reply, passed by) and each refused
// ramp; the plain facts reach them straight from where they happen: each poll of a channel
// and the controllers' answers to set points (the model), the adapter link, the writes of the
// readings file and the lines the record's writer drops. Each raise, clear and acknowledgement
// of the book goes back into the model as an event for the record, and each change of the
// book as the alarm list.
class AlarmSink : public StationSink
{
public:
    // readingsFile and writer may be null: no alarm for what is not there.
    AlarmSink(AlarmConditions *conditions, AlarmBook *book, StationModel *model, GPIB *link,
              DailyCsvLog *readingsFile, RecordWriter *writer);

    void readingsTaken(qint64 msecs, const ReadingsRow &row) override;
    void eventRecorded(const RecordEvent &event) override;

private:
    AlarmConditions *m_conditions;
    const StationModel *m_model;
};
