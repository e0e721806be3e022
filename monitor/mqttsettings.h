#pragma once

#include <QString>

class SettingsReader;

// Where the station publishes its state for the lab's dashboards: a broker the lab runs.
// The publisher is off unless a broker host is set (setting "mqtt/host", option "--mqtt").
struct MqttSettings
{
    static constexpr quint16 DefaultPort = 1883;

    QString host;
    quint16 port = DefaultPort;
    // Topic prefix; the documents go to <topic>/status, /readings, /events and /alarms.
    QString topic = defaultTopic();
    QString username;
    // Only ever from the settings file or the file it names, never from the command line.
    QString password;
    // CA certificate (PEM) that the broker's certificate must chain to; set it to use TLS.
    QString caFile;
    // Seconds between readings documents, counted from the station's start; 0 sends one per
    // poll cycle.
    int readingsInterval = 1;
    // Home Assistant's MQTT discovery: retained documents that describe the station's sensors.
    bool homeAssistant = false;

    bool isConfigured() const { return !host.isEmpty(); }

    // The keys mqtt/host (HOST or HOST:PORT), mqtt/topic, mqtt/username, mqtt/password,
    // mqtt/passwordFile (its first line is the password, taking precedence), mqtt/caFile,
    // mqtt/readingsInterval (whole seconds, at least 0) and mqtt/homeAssistant.
    static MqttSettings fromSettings(const SettingsReader &file);

    // Reads "HOST", "HOST:PORT" or "[IPv6]:PORT" (the value of --mqtt); false, with host and
    // port untouched, when the host is empty or the port is not 1 to 65535.
    static bool parseHostPort(const QString &value, QString *host, quint16 *port);

    // "kovrel/" and this computer's name, with the characters a topic level cannot hold
    // replaced by "_".
    static QString defaultTopic();
};
