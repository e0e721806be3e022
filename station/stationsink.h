#pragma once

#include "alarm/alarm.h"
#include "record/readingsrow.h"
#include "record/recordevent.h"

#include <QVector>

// One output of the station (the growth record, the alarm conditions, the lab's broker):
// StationOutputs hands it the model's notifications, in the order the sinks were added. Every
// call does nothing unless the sink overrides it, so a sink takes only what it needs.
class StationSink
{
public:
    StationSink() = default;
    StationSink(const StationSink &) = delete;
    StationSink &operator=(const StationSink &) = delete;
    virtual ~StationSink() = default;

    // The row of a full poll cycle that ended at msecs.
    virtual void readingsTaken(qint64 msecs, const ReadingsRow &row)
    {
        Q_UNUSED(msecs)
        Q_UNUSED(row)
    }
    virtual void eventRecorded(const RecordEvent &event) { Q_UNUSED(event) }
    // The listed alarms after a change, oldest first.
    virtual void alarmsChanged(const QVector<Alarm> &alarms) { Q_UNUSED(alarms) }
};
