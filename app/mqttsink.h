#pragma once

#include "station/stationsink.h"

class MqttPublisher;

// The lab's broker as an output: each cycle's row, each event and the alarm list, as the
// publisher's documents. It starts with the list there is when it is made.
class MqttSink : public StationSink
{
public:
    MqttSink(MqttPublisher *publisher, qint64 startMSecs, const QVector<Alarm> &alarms);

    void readingsTaken(qint64 msecs, const ReadingsRow &row) override;
    void eventRecorded(const RecordEvent &event) override;
    void alarmsChanged(const QVector<Alarm> &alarms) override;

private:
    MqttPublisher *m_publisher;
    qint64 m_startMSecs;
};
