#include "app/mqttsink.h"

#include "alarm/alarmbook.h"
#include "monitor/mqttpublisher.h"

MqttSink::MqttSink(MqttPublisher *publisher, qint64 startMSecs, const QVector<Alarm> &alarms)
    : m_publisher(publisher), m_startMSecs(startMSecs)
{
    publisher->publishAlarms(AlarmBook::toJson(alarms));
}

void MqttSink::readingsTaken(qint64 msecs, const ReadingsRow &row)
{
    m_publisher->publishReadings(row.toJson(msecs, m_startMSecs));
}

void MqttSink::eventRecorded(const RecordEvent &event)
{
    m_publisher->publishEvent(event.toJson());
}

void MqttSink::alarmsChanged(const QVector<Alarm> &alarms)
{
    m_publisher->publishAlarms(AlarmBook::toJson(alarms));
}
