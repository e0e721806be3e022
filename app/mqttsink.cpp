#include "app/mqttsink.h"

#include "alarm/alarmbook.h"
#include "monitor/mqttpublisher.h"

MqttSink::MqttSink(MqttPublisher *publisher, qint64 startMSecs, const QVector<Alarm> &alarms)
    : publisher(publisher), startMSecs(startMSecs)
{
    publisher->publishAlarms(AlarmBook::toJson(alarms));
}

void MqttSink::readingsTaken(qint64 msecs, const ReadingsRow &row)
{
    publisher->publishReadings(row.toJson(msecs, startMSecs));
}

void MqttSink::eventRecorded(const RecordEvent &event)
{
    publisher->publishEvent(event.toJson());
}

void MqttSink::alarmsChanged(const QVector<Alarm> &alarms)
{
    publisher->publishAlarms(AlarmBook::toJson(alarms));
}
