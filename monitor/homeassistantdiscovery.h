#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The documents of Home Assistant's MQTT discovery for one station: per channel a sensor of
// the measured value and one of the set point, read from the readings, and one of the number of
// active alarms, read from the alarm list. Each is available while the station's status says
// "online", so the station's last will makes them unavailable. They go, retained, to
// homeassistant/sensor/<unique id>/config; the same topic with an empty payload removes one.
class HomeAssistantDiscovery
{
public:
    struct Document
    {
        QByteArray topic;
        QByteArray payload;
    };

    // stationTopic is the publisher's topic prefix.
    explicit HomeAssistantDiscovery(const QString &stationTopic);

    // The two sensors of channel ch, measured then set point: their documents while it is in
    // use, empty payloads that remove them when it is not.
    QVector<Document> channel(int ch, bool inUse) const;
    Document alarms() const;

    // The station's part of every unique id: the topic prefix with each character a
    // discovery topic cannot hold made "_", and a hash of the prefix when that lost more than
    // its slashes, so two stations' prefixes never meet in one id.
    QString node() const { return m_node; }

private:
    struct Sensor
    {
        QString object;
        QString name;
        QString stateSuffix;
        QString valueTemplate;
        QString unit;
        bool temperature = false;
    };
    Document document(const Sensor &sensor, bool present) const;

    QString m_topic;
    QString m_node;
};
