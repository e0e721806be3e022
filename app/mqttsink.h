#pragma once

#include "core/intervalgate.h"
#include "core/station.h"
#include "monitor/homeassistantdiscovery.h"
#include "station/stationsink.h"

#include <array>
#include <optional>

class MqttPublisher;

// The lab's broker as an output: the readings at the publisher's interval (mqtt/readingsInterval),
// each event and the alarm list, as the publisher's documents; with Home Assistant's discovery
// on, the documents of the sensors of each channel in use, and their removal when a channel is
// taken out of use. It starts with the alarm list and the channels in use there are when it is
// made.
class MqttSink : public StationSink
{
public:
    MqttSink(MqttPublisher *publisher, qint64 startMSecs, const QVector<Alarm> &alarms,
             const std::array<bool, Station::ChannelCount> &inUse);

    void readingsTaken(qint64 msecs, const ReadingsRow &row) override;
    void eventRecorded(const RecordEvent &event) override;
    void alarmsChanged(const QVector<Alarm> &alarms) override;

private:
    void publishChannel(int ch, bool inUse);

    MqttPublisher *m_publisher;
    qint64 m_startMSecs;
    IntervalGate m_readingsGate;
    std::optional<HomeAssistantDiscovery> m_discovery;
};
