/*
 * Turns the station's readings, events and alarm changes into JSON for the publisher. The
 * constructor sends the starting state, and the overrides then send what follows. m_discovery
 * holds a value only with Home Assistant on, so it also serves as the switch for republishing a
 * channel.
 */
#include "app/mqttsink.h"

#include "alarm/alarmbook.h"
#include "monitor/mqttpublisher.h"

MqttSink::MqttSink(MqttPublisher *publisher, qint64 startMSecs, const QVector<Alarm> &alarms,
                   const std::array<bool, Station::ChannelCount> &inUse)
    : m_publisher(publisher), m_startMSecs(startMSecs),
      m_readingsGate(startMSecs, publisher->settings().readingsInterval)
{
    publisher->publishAlarms(AlarmBook::toJson(alarms));
    if (!publisher->settings().homeAssistant)
        return;
    // Must come before the loop: publishChannel dereferences m_discovery without a check.
    m_discovery.emplace(publisher->topic());
    // A channel out of use has its documents removed too, in case an earlier run left them.
    for (int ch = 0; ch < Station::ChannelCount; ++ch)
        publishChannel(ch, inUse[size_t(ch)]);
    const HomeAssistantDiscovery::Document doc = m_discovery->alarms();
    publisher->publishRetained(doc.topic, doc.payload);
}

void MqttSink::readingsTaken(qint64 msecs, const ReadingsRow &row)
{
    // A row the gate turns away is dropped, not kept for later.
    if (m_readingsGate.pass(msecs))
        m_publisher->publishReadings(row.toJson(msecs, m_startMSecs));
}

void MqttSink::eventRecorded(const RecordEvent &event)
{
    m_publisher->publishEvent(event.toJson());
    if (m_discovery && (event.kind == RecordEvent::Kind::ChannelInUse ||
                        event.kind == RecordEvent::Kind::ChannelOutOfUse))
        publishChannel(event.channel, event.kind == RecordEvent::Kind::ChannelInUse);
}

void MqttSink::alarmsChanged(const QVector<Alarm> &alarms)
{
    m_publisher->publishAlarms(AlarmBook::toJson(alarms));
}

void MqttSink::publishChannel(int ch, bool inUse)
{
    // A broker keeps retained documents for later subscribers, so a channel going out of use needs
    // its removal published too.
    for (const HomeAssistantDiscovery::Document &doc : m_discovery->channel(ch, inUse))
        m_publisher->publishRetained(doc.topic, doc.payload);
}
