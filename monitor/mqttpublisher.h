#pragma once

#include "monitor/mqttsettings.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QVector>

#include <deque>
#include <memory>

class QSocketNotifier;
class QTimer;
struct mosquitto;

// Publishes the station's state to the lab's MQTT broker, for dashboards and archivers.
//
// Read-only by design: the publisher subscribes to nothing and no command is ever accepted
// over MQTT. Remote control would need its own authentication and is not part of it.
//
// Everything runs on the caller's thread from its event loop (socket notifiers and a timer);
// only the name lookup and the start of the TCP connection run on a short-lived thread of
// their own, so no call here ever waits on the network or on DNS. Each call costs one JSON
// serialisation and at most one non-blocking write.
//
// Topics under the configured prefix:
//   <topic>/status    retained, QoS 1: {"state":"online","version":"0.1.0",
//                     "started":"2026-12-18T09:00:00.000+09:00"} once connected; the broker's
//                     last will, set before connecting, is {"state":"offline"}: it is what
//                     remains when the station exits, crashes or loses the network.
//   <topic>/readings  QoS 0, each document handed in (the caller thins them to the
//                     settings' readingsInterval); dropped and counted while the broker is
//                     away or cannot keep up, never queued.
//   <topic>/events    QoS 1, delivered at least once; while the broker is away they wait in a
//                     queue of at most EventQueueBound, the oldest waiting one dropped (and
//                     counted) to make room. Every event the broker has not acknowledged is
//                     sent again after reconnecting, in order, so only those in flight (at
//                     most EventsInFlight) may arrive twice; each carries "seq", 1 for the
//                     first since start() and rising by one, for consumers to drop them.
//   <topic>/alarms    retained, QoS 1: the whole list, again on every connection as the status
//                     is (a broker restarted without persistence has lost both); while the
//                     broker is away only the latest list is kept. An empty list goes out on
//                     the first connection, so a list left by an earlier run does not stay.
// Beside them, retained documents on topics of their own (publishRetained(): Home Assistant's
// discovery under homeassistant/), again on every connection.
// The documents are built by the caller; the README describes them.
//
// Destroying the publisher drops the connection without a clean disconnect, so the broker
// publishes the last will.
class MqttPublisher : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        NotConfigured, // no broker host set: no socket is ever opened
        Connecting,    // first attempt after start() or after a lost connection
        Connected,     // the broker accepted the connection
        Disconnected,  // refused, lost or unreachable; retrying with back-off (see reason())
    };
    Q_ENUM(State)

    static constexpr int EventQueueBound = 10000;
    // Events handed to libmosquitto and not yet acknowledged; with the status and the alarms
    // this stays within libmosquitto's own in-flight limit of 20, so nothing queues inside it.
    static constexpr int EventsInFlight = 16;
    static constexpr int FirstRetryMSecs = 1000;
    static constexpr int LastRetryMSecs = 30000;

    explicit MqttPublisher(const MqttSettings &settings, QObject *parent = nullptr);
    ~MqttPublisher() override;

    // Starts connecting; does nothing when no broker is configured. startedMSecs is the
    // station's start time, published in the status document.
    void start(qint64 startedMSecs);

    State state() const { return m_state; }
    // Why the last connection ended or was refused, e.g. "not authorised"; empty otherwise.
    QString reason() const { return QString::fromLatin1(m_reason); }
    // One line for the status bar, translated; empty when no broker is configured.
    QString stateText() const;
    QString topic() const { return m_settings.topic; }
    const MqttSettings &settings() const { return m_settings; }

    void publishReadings(const QJsonObject &readings);
    void publishEvent(const QJsonObject &event);
    void publishAlarms(const QJsonArray &alarms);
    // A retained document on a topic of its own (Home Assistant's discovery), at QoS 0 and
    // again on every connection, so that a broker restarted without persistence has it back;
    // an empty payload removes what the broker retains there. The latest per topic is kept.
    void publishRetained(const QByteArray &topic, const QByteArray &payload);

    // Why a topic prefix cannot carry the documents, untranslated as reason() gives it: a
    // wildcard, a control character (NUL among them), text that is not valid UTF-8 (a lone
    // surrogate, or the replacement character a file's invalid UTF-8 was read as), or a
    // topic of more than 65,535 bytes with its longest suffix; null when it can.
    static const char *topicFault(const QString &prefix);

    quint64 readingsDropped() const { return m_readingsDropped; }
    quint64 eventsDropped() const { return m_eventsDropped; }
    // Events waiting for the broker's acknowledgement, including those sent but not yet acked.
    int eventsQueued() const { return int(m_events.size()); }

signals:
    void stateChanged(MqttPublisher::State state);

private:
    struct QueuedEvent
    {
        QByteArray payload;
        int mid = 0;
        bool acked = false;
    };
    struct ConnectJob;

    void connectNow();
    // Closes the connection; what was sent and not acknowledged goes again on the next one.
    void closeConnection();
    void connectStarted(int rc, int error);
    void runLoop(int (*step)(mosquitto *));
    void tick();
    void accepted();
    void acknowledged(int mid);
    void dropConnection(const char *reason);
    void setState(State state, const char *reason);
    // False, the connection given up with the reason, when libmosquitto refused a publish.
    bool published(int rc, const char *what);
    void updateWriteNotifier();
    void sendAlarms();
    void sendRetained(const QByteArray &topic, const QByteArray &payload);
    void sendEvents();

    static void onConnect(mosquitto *, void *self, int rc);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onPublish(mosquitto *, void *self, int mid);

    MqttSettings m_settings;
    QByteArray m_statusTopic;
    QByteArray m_readingsTopic;
    QByteArray m_eventsTopic;
    QByteArray m_alarmsTopic;
    QByteArray m_statusPayload;
    State m_state = State::NotConfigured;
    const char *m_reason = nullptr; // untranslated text, translated for the status bar

    int m_protocol; // MQTT v5 until a broker refuses it, then 3.1.1
    std::shared_ptr<mosquitto> m_handle;
    std::shared_ptr<ConnectJob> m_job;
    bool m_connecting = false; // the connection thread owns m_handle until it reports
    bool m_accepted = false;   // the broker has accepted this connection
    // What libmosquitto's callbacks report, acted upon once its call has returned.
    int m_connack = -1;
    bool m_lost = false;
    QVector<int> m_ackedMids;
    qint64 m_attemptMSecs = 0;
    qint64 m_retryAtMSecs = -1;
    int m_retryDelayMSecs = FirstRetryMSecs;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer *m_timer = nullptr;

    std::deque<QueuedEvent> m_events;
    qint64 m_lastSeq = 0;
    int m_eventsInFlight = 0;
    QByteArray m_alarms = QByteArrayLiteral("[]");
    bool m_alarmsPending = true;
    int m_alarmsMid = 0;
    QMap<QByteArray, QByteArray> m_retained;

    quint64 m_readingsDropped = 0;
    quint64 m_eventsDropped = 0;
};
