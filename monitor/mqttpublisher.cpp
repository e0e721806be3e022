/*
 * Keeps one libmosquitto connection going from the Qt event loop and sends the station's documents
 * over it. connectNow() sets up a new handle and lets a thread start the connection;
 * connectStarted() takes the handle back and attaches socket notifiers, whose signals, like the
 * timer's tick(), go through runLoop(). libmosquitto's callbacks only note what happened, and
 * runLoop() acts on it after the library call has returned. Any failure ends in dropConnection(),
 * which frees the handle and sets the time of the next attempt. A method that may publish can
 * therefore leave m_handle null, and callers must check before going on.
 */
#include "monitor/mqttpublisher.h"

#include "base/clock.h"
#include "base/logging.h"
#include "core/recordtime.h"
#include "kovrelversion.h"

#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr int KeepAliveSeconds = 30;
// No answer to CONNECT within this time counts as a failed attempt.
constexpr qint64 ConnectTimeoutMSecs = 10000;
// tick() keeps the library's keepalive going and looks at the retry time and the connect timeout,
// so these are met to about a quarter of a second.
constexpr int TickMSecs = 250;

// A v3.1.1 broker answers a v5 CONNECT with its own code 1; libmosquitto reports the v5 code.
bool refusesV5(int code)
{
    return code == CONNACK_REFUSED_PROTOCOL_VERSION || code == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION;
}

// The v5 reason codes tell a wrong user name or password from other refusals; 3.1.1 has one
// code (5) for both, and Mosquitto answers a password it does not know with "not authorised"
// even under v5, so that refusal, when a user name was sent, names both causes.
const char *connackReason(int code, bool credentialsSent)
{
    // Both code sets fit in one switch because they do not overlap: the 3.1.1 refusals are 1 to 5,
    // the v5 reason codes for errors start at 128.
    switch (code) {
    case CONNACK_REFUSED_PROTOCOL_VERSION:
    case MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION:
        return QT_TRANSLATE_NOOP("MqttPublisher", "protocol version refused");
    case CONNACK_REFUSED_IDENTIFIER_REJECTED:
    case MQTT_RC_CLIENTID_NOT_VALID:
        return QT_TRANSLATE_NOOP("MqttPublisher", "client identifier refused");
    case CONNACK_REFUSED_SERVER_UNAVAILABLE:
    case MQTT_RC_SERVER_UNAVAILABLE:
    case MQTT_RC_SERVER_BUSY:
        return QT_TRANSLATE_NOOP("MqttPublisher", "broker unavailable");
    case CONNACK_REFUSED_BAD_USERNAME_PASSWORD:
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
        return QT_TRANSLATE_NOOP("MqttPublisher", "bad user name or password");
    case CONNACK_REFUSED_NOT_AUTHORIZED:
    case MQTT_RC_NOT_AUTHORIZED:
        return credentialsSent ? QT_TRANSLATE_NOOP("MqttPublisher",
                                                   "wrong user name or password, or not authorised")
                               : QT_TRANSLATE_NOOP("MqttPublisher", "not authorised");
    case MQTT_RC_BANNED:
        return QT_TRANSLATE_NOOP("MqttPublisher", "banned by the broker");
    default:
        return QT_TRANSLATE_NOOP("MqttPublisher", "connection refused by the broker");
    }
}

// The errno value counts only with MOSQ_ERR_ERRNO; for other results it may be left over from an
// earlier call.
const char *errorReason(int rc, int error)
{
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        if (error == ECONNREFUSED)
            return QT_TRANSLATE_NOOP("MqttPublisher", "connection refused");
        if (error == ETIMEDOUT || error == EHOSTUNREACH || error == ENETUNREACH)
            return QT_TRANSLATE_NOOP("MqttPublisher", "broker unreachable");
        return QT_TRANSLATE_NOOP("MqttPublisher", "connection lost");
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_LOOKUP:
        return QT_TRANSLATE_NOOP("MqttPublisher", "host not found");
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        return QT_TRANSLATE_NOOP("MqttPublisher", "TLS failure");
    case MOSQ_ERR_NOMEM:
        return QT_TRANSLATE_NOOP("MqttPublisher", "out of memory");
    // MOSQ_ERR_SUCCESS also ends here, when runLoop() finds the connection gone although the call
    // itself succeeded.
    default:
        return QT_TRANSLATE_NOOP("MqttPublisher", "connection lost");
    }
}

const char *publishReason(int rc)
{
    switch (rc) {
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_MALFORMED_UTF8:
        return QT_TRANSLATE_NOOP("MqttPublisher", "topic not valid");
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_OVERSIZE_PACKET:
        return QT_TRANSLATE_NOOP("MqttPublisher", "document too large for the broker");
    case MOSQ_ERR_NOMEM:
        return QT_TRANSLATE_NOOP("MqttPublisher", "out of memory");
    case MOSQ_ERR_NO_CONN:
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_ERRNO:
        return QT_TRANSLATE_NOOP("MqttPublisher", "connection lost");
    default:
        return QT_TRANSLATE_NOOP("MqttPublisher", "publishing refused");
    }
}

// The longest of the suffixes the documents go to.
const QByteArray LongestSuffix = QByteArrayLiteral("/readings");
constexpr int MaxTopicBytes = 65535;

// Gives mosquitto_loop_read() the one-argument form that runLoop() takes; mosquitto_loop_misc()
// has it already.
int loopRead(mosquitto *m)
{
    return mosquitto_loop_read(m, 1);
}

int loopWrite(mosquitto *m)
{
    return mosquitto_loop_write(m, 1);
}

} // namespace

// The connection thread reports back only while the publisher exists.
struct MqttPublisher::ConnectJob
{
    // Guards receiver. The thread holds it from testing the pointer until its call is posted, so
    // the publisher cannot be destroyed in between.
    std::mutex mutex;
    MqttPublisher *receiver = nullptr;
};

MqttPublisher::MqttPublisher(const MqttSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_protocol(MQTT_PROTOCOL_V5),
      m_job(std::make_shared<ConnectJob>())
{
    // A static local, so the library is initialised once per process however many publishers there
    // are.
    static const bool initialised = mosquitto_lib_init() == MOSQ_ERR_SUCCESS;
    Q_UNUSED(initialised)
    qRegisterMetaType<MqttPublisher::State>();
    m_job->receiver = this;
    const QByteArray base = m_settings.topic.toUtf8();
    m_statusTopic = base + "/status";
    m_readingsTopic = base + LongestSuffix;
    m_eventsTopic = base + "/events";
    m_alarmsTopic = base + "/alarms";
}

MqttPublisher::~MqttPublisher()
{
    {
        // Waits for a connection thread that is just posting its result. A later one finds null
        // and posts nothing, and a call already posted is discarded with the QObject.
        std::lock_guard<std::mutex> lock(m_job->mutex);
        m_job->receiver = nullptr;
    }
    // The notifiers go before the handle, whose destruction closes the socket they watch. A thread
    // still connecting holds its own reference, and the handle then lives until that thread ends.
    delete m_readNotifier;
    delete m_writeNotifier;
    // No DISCONNECT is sent: the broker publishes the last will.
    m_handle.reset();
}

// The timer also marks the publisher as started, so a second call does nothing, even after a topic
// fault.
void MqttPublisher::start(qint64 startedMSecs)
{
    if (!m_settings.isConfigured() || m_timer)
        return;
    QJsonObject status;
    status.insert(QStringLiteral("state"), QStringLiteral("online"));
    status.insert(QStringLiteral("version"), QStringLiteral(KOVREL_VERSION));
    status.insert(QStringLiteral("started"), RecordTime::iso(startedMSecs));
    m_statusPayload = QJsonDocument(status).toJson(QJsonDocument::Compact);

    m_timer = new QTimer(this);
    m_timer->setInterval(TickMSecs);
    connect(m_timer, &QTimer::timeout, this, &MqttPublisher::tick);
    m_timer->start();
    connect(Clock::instance(), &Clock::advanced, this, &MqttPublisher::tick);

    // Trying again cannot mend the topic, so no retry time is set. Without a handle and with
    // m_retryAtMSecs at -1, a tick() from the clock does nothing either.
    if (const char *fault = topicFault(m_settings.topic)) {
        m_timer->stop();
        setState(State::Disconnected, fault);
        return;
    }
    connectNow();
}

const char *MqttPublisher::topicFault(const QString &prefix)
{
    if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')))
        return QT_TRANSLATE_NOOP("MqttPublisher", "topic not valid");
    if (!prefix.isValidUtf16() || prefix.contains(QChar::ReplacementCharacter))
        return QT_TRANSLATE_NOOP("MqttPublisher", "topic not valid UTF-8");
    // Covers the control characters below the space, DEL and the range 0x80 to 0x9f.
    for (const QChar c : prefix) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            return QT_TRANSLATE_NOOP("MqttPublisher", "control character in the topic");
    }
    // Counts bytes, not characters: "/readings" takes 9, which leaves 65526 for the prefix, and a
    // letter such as "é" uses two of them.
    if (prefix.toUtf8().size() + LongestSuffix.size() > MaxTopicBytes)
        return QT_TRANSLATE_NOOP("MqttPublisher", "topic too long");
    return nullptr;
}

QString MqttPublisher::stateText() const
{
    const QString broker = m_settings.host + QLatin1Char(':') + QString::number(m_settings.port);
    switch (m_state) {
    case State::NotConfigured:
        return QString();
    case State::Connecting:
        return tr("MQTT %1: connecting").arg(broker);
    case State::Connected:
        return tr("MQTT %1: connected").arg(broker);
    case State::Disconnected:
        break;
    }
    // The two-argument arg() fills both places in one pass, so a "%2" inside the host name would
    // not be replaced.
    return tr("MQTT %1: %2").arg(broker, tr(m_reason));
}

// Every attempt gets a new handle, with will, login and TLS set before the connection starts,
// because CONNECT carries the will and the login. A failure on the way goes to dropConnection(),
// which plans the next attempt.
void MqttPublisher::connectNow()
{
    m_retryAtMSecs = -1;
    // A retry stays Disconnected, so the last reason remains readable until the broker accepts.
    if (m_state != State::Disconnected)
        setState(State::Connecting, nullptr);
    mosquitto *m = mosquitto_new(nullptr, true, this);
    if (!m) {
        dropConnection(errorReason(MOSQ_ERR_NOMEM, 0));
        return;
    }
    // The deleter runs when the last owner lets go, which may be the connection thread if the
    // publisher has gone first.
    m_handle = std::shared_ptr<mosquitto>(m, mosquitto_destroy);
    qCDebug(lcMqtt) << "MQTT connecting with"
                    << (m_protocol == MQTT_PROTOCOL_V5 ? "MQTT v5" : "MQTT 3.1.1");
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, m_protocol);
    mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
    static const QByteArray offline = QByteArrayLiteral("{\"state\":\"offline\"}");
    // Retained and at QoS 1 like the online status, on the same topic, so it replaces that
    // document at the broker.
    const int will = mosquitto_will_set(m, m_statusTopic.constData(), offline.size(),
                                        offline.constData(), 1, true);
    if (!published(will, "last will"))
        return;
    if (!m_settings.username.isEmpty()) {
        const QByteArray user = m_settings.username.toUtf8();
        const QByteArray password = m_settings.password.toUtf8();
        // A null password sends the user name alone, which differs from sending an empty password.
        mosquitto_username_pw_set(m, user.constData(),
                                  password.isEmpty() ? nullptr : password.constData());
    }
    if (!m_settings.caFile.isEmpty()) {
        const QByteArray caFile = m_settings.caFile.toLocal8Bit();
        // The file is read again on each attempt, so one put right later is picked up without a
        // restart.
        if (mosquitto_tls_set(m, caFile.constData(), nullptr, nullptr, nullptr, nullptr) !=
            MOSQ_ERR_SUCCESS) {
            dropConnection(QT_TRANSLATE_NOOP("MqttPublisher", "CA file not readable"));
            return;
        }
    }

    // The name lookup and connect() may block: they run on a thread of their own, which
    // alone touches the handle until it reports.
    m_connecting = true;
    m_attemptMSecs = Clock::nowMSecs();
    // The thread works on copies and shared pointers only; through "this" it could reach a
    // publisher already destroyed.
    std::shared_ptr<ConnectJob> job = m_job;
    std::shared_ptr<mosquitto> handle = m_handle;
    const QByteArray host = m_settings.host.toUtf8();
    const int port = m_settings.port;
    try {
        std::thread([job, handle, host, port] {
            const int rc =
                mosquitto_connect_async(handle.get(), host.constData(), port, KeepAliveSeconds);
            // Read before the lock, which might change it, and passed along because errno belongs
            // to this thread alone.
            const int error = errno;
            std::lock_guard<std::mutex> lock(job->mutex);
            if (MqttPublisher *publisher = job->receiver) {
                // Queued, so connectStarted() runs in the publisher's own thread and not in this
                // one.
                QMetaObject::invokeMethod(
                    publisher, [publisher, rc, error] { publisher->connectStarted(rc, error); },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error &) {
        // std::thread throws when the system cannot start another thread. This counts as a failed
        // attempt and is retried like the others.
        dropConnection(QT_TRANSLATE_NOOP("MqttPublisher", "out of resources"));
    }
}

void MqttPublisher::connectStarted(int rc, int error)
{
    m_connecting = false;
    if (rc != MOSQ_ERR_SUCCESS) {
        dropConnection(errorReason(rc, error));
        return;
    }
    mosquitto *m = m_handle.get();
    // libmosquitto calls these from inside its loop functions, which from here on run only on this
    // thread.
    mosquitto_connect_callback_set(m, &MqttPublisher::onConnect);
    mosquitto_disconnect_callback_set(m, &MqttPublisher::onDisconnect);
    mosquitto_publish_callback_set(m, &MqttPublisher::onPublish);
    const int fd = mosquitto_socket(m);
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { runLoop(loopRead); });
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { runLoop(loopWrite); });
    // A socket is writable nearly all the time, so a write notifier left on with nothing to send
    // would fire without pause.
    updateWriteNotifier();
}

// Runs one libmosquitto step, then deals with its results in a fixed order: the broker's answer,
// acknowledgements, a lost connection, the timeout. Each stage may close the handle, after which
// nothing more may be done with it.
void MqttPublisher::runLoop(int (*step)(mosquitto *))
{
    if (!m_handle || m_connecting)
        return;
    mosquitto *m = m_handle.get();
    const int rc = step(m);
    const int error = errno;

    // Comes before the test of rc: a broker that refuses also closes the connection, and the loss
    // would hide the refusal's reason.
    if (m_connack >= 0) {
        const int code = m_connack;
        m_connack = -1;
        // Reconnects at once, without back-off or a change of state. m_protocol is not set back,
        // so later attempts start with 3.1.1.
        if (code != 0 && m_protocol == MQTT_PROTOCOL_V5 && refusesV5(code)) {
            m_protocol = MQTT_PROTOCOL_V311;
            closeConnection();
            connectNow();
            return;
        }
        if (code != 0) {
            dropConnection(connackReason(code, !m_settings.username.isEmpty()));
            return;
        }
        accepted();
        if (!m_handle)
            return;
    }
    // Taken into a local list because acknowledged() may publish, fail and close the connection,
    // which clears m_ackedMids during the loop.
    const QVector<int> mids = std::move(m_ackedMids);
    m_ackedMids.clear();
    for (int mid : mids) {
        acknowledged(mid);
        if (!m_handle)
            return;
    }
    // Acknowledgements that came in the same step are settled by now, so those events are not sent
    // again.
    if (rc != MOSQ_ERR_SUCCESS || m_lost || mosquitto_socket(m) < 0) {
        dropConnection(errorReason(rc, error));
        return;
    }
    if (!m_accepted && Clock::nowMSecs() - m_attemptMSecs > ConnectTimeoutMSecs) {
        dropConnection(QT_TRANSLATE_NOOP("MqttPublisher", "no answer from the broker"));
        return;
    }
    updateWriteNotifier();
}

// With a handle it services the connection, without one it waits for the retry time. While the
// thread is connecting it does neither.
void MqttPublisher::tick()
{
    if (m_handle) {
        if (!m_connecting)
            runLoop(mosquitto_loop_misc);
    } else if (m_retryAtMSecs >= 0 && Clock::nowMSecs() >= m_retryAtMSecs) {
        connectNow();
    }
}

void MqttPublisher::accepted()
{
    m_accepted = true;
    // Connected only once the broker has taken the first document.
    if (!published(mosquitto_publish(m_handle.get(), nullptr, m_statusTopic.constData(),
                                     m_statusPayload.size(), m_statusPayload.constData(), 1, true),
                   "status"))
        return;
    // The back-off starts over only here, so a broker that accepts but then fails on the status
    // document is still tried at growing intervals.
    m_retryDelayMSecs = FirstRetryMSecs;
    setState(State::Connected, nullptr);
    for (auto it = m_retained.cbegin(); it != m_retained.cend() && m_handle; ++it)
        sendRetained(it.key(), it.value());
    if (!m_handle)
        return;
    sendAlarms();
    if (m_handle)
        sendEvents();
}

// Also gets ids that belong to neither alarms nor events, such as the status document's; they
// match nothing and do no harm.
void MqttPublisher::acknowledged(int mid)
{
    if (mid == m_alarmsMid) {
        m_alarmsMid = 0;
        if (m_alarmsPending)
            sendAlarms();
        return;
    }
    for (int i = 0; i < m_eventsInFlight; ++i) {
        if (m_events[size_t(i)].mid == mid) {
            m_events[size_t(i)].acked = true;
            break;
        }
    }
    // Only the front is removed, to keep the order. If the second of three events is acknowledged
    // first, it stays, marked, until the first is too; then both go and two places are free.
    while (m_eventsInFlight > 0 && m_events.front().acked) {
        m_events.pop_front();
        --m_eventsInFlight;
    }
    sendEvents();
}

void MqttPublisher::dropConnection(const char *reason)
{
    closeConnection();
    setState(State::Disconnected, reason);
    m_retryAtMSecs = Clock::nowMSecs() + m_retryDelayMSecs;
    // Successive failures wait 1, 2, 4, 8, 16 and then 30 seconds, as 32 would pass the limit.
    m_retryDelayMSecs = qMin(2 * m_retryDelayMSecs, LastRetryMSecs);
}

void MqttPublisher::closeConnection()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    m_handle.reset();
    m_connecting = false;
    m_accepted = false;
    m_connack = -1;
    m_lost = false;
    m_ackedMids.clear();

    // With three in flight and the second acknowledged, the first gets mid 0, the second is erased
    // and the third moves up. The end is computed anew each pass because erasing shortens the
    // range and invalidates old iterators.
    for (auto it = m_events.begin(); it != m_events.begin() + m_eventsInFlight;) {
        if (it->acked) {
            it = m_events.erase(it);
            --m_eventsInFlight;
        } else {
            it->mid = 0;
            ++it;
        }
    }
    // The unacknowledged events now stand at the front as waiting ones, so sendEvents() begins
    // with them, before anything newer.
    m_eventsInFlight = 0;
    if (m_alarmsMid != 0) {
        m_alarmsMid = 0;
        m_alarmsPending = true;
    }
}

void MqttPublisher::setState(State state, const char *reason)
{
    // qstrcmp() accepts null on either side. Repeated failures for the same reason emit no signal.
    if (state == m_state && qstrcmp(reason, m_reason) == 0)
        return;
    m_state = state;
    m_reason = reason;
    qCDebug(lcMqtt) << "MQTT" << m_settings.host << m_settings.port << state
                    << (reason ? reason : "");
    emit stateChanged(state);
}

// After false the handle is gone, so the caller must not use it again.
bool MqttPublisher::published(int rc, const char *what)
{
    if (rc == MOSQ_ERR_SUCCESS)
        return true;
    qCDebug(lcMqtt) << "MQTT" << what << "not published:" << mosquitto_strerror(rc);
    dropConnection(publishReason(rc));
    return false;
}

void MqttPublisher::updateWriteNotifier()
{
    if (m_writeNotifier && m_handle)
        m_writeNotifier->setEnabled(mosquitto_want_write(m_handle.get()));
}

void MqttPublisher::publishReadings(const QJsonObject &readings)
{
    if (!m_settings.isConfigured())
        return;
    // Readings are never queued: while the broker is away or the socket still holds earlier
    // packets, this cycle's document is dropped and counted.
    if (!m_accepted || mosquitto_want_write(m_handle.get())) {
        ++m_readingsDropped;
        return;
    }
    const QByteArray payload = QJsonDocument(readings).toJson(QJsonDocument::Compact);
    if (!published(mosquitto_publish(m_handle.get(), nullptr, m_readingsTopic.constData(),
                                     payload.size(), payload.constData(), 0, false),
                   "readings"))
        ++m_readingsDropped;
    updateWriteNotifier();
}

void MqttPublisher::publishEvent(const QJsonObject &event)
{
    if (!m_settings.isConfigured())
        return;
    // At most 16 events are in flight, far below the bound, so there is a waiting one to erase at
    // this index.
    if (m_events.size() >= size_t(EventQueueBound)) {
        // The oldest event not yet handed to the broker makes room.
        m_events.erase(m_events.begin() + m_eventsInFlight);
        ++m_eventsDropped;
    }
    QJsonObject numbered = event;
    // Numbered before it is sent, so an event dropped from the queue leaves a gap in "seq".
    numbered.insert(QStringLiteral("seq"), ++m_lastSeq);
    m_events.push_back({QJsonDocument(numbered).toJson(QJsonDocument::Compact), 0, false});
    if (m_accepted) {
        sendEvents();
        updateWriteNotifier();
    }
}

void MqttPublisher::publishAlarms(const QJsonArray &alarms)
{
    if (!m_settings.isConfigured())
        return;
    m_alarms = QJsonDocument(alarms).toJson(QJsonDocument::Compact);
    m_alarmsPending = true;
    // While a list is on its way, only the newest waits for its acknowledgement.
    if (m_accepted && m_alarmsMid == 0) {
        sendAlarms();
        updateWriteNotifier();
    }
}

void MqttPublisher::publishRetained(const QByteArray &topic, const QByteArray &payload)
{
    if (!m_settings.isConfigured())
        return;
    // An empty payload is kept as well, so the removal is repeated on each connection.
    m_retained.insert(topic, payload);
    if (m_accepted) {
        sendRetained(topic, payload);
        updateWriteNotifier();
    }
}

// Needs no message id: a document lost with the connection goes out again from m_retained on the
// next one.
void MqttPublisher::sendRetained(const QByteArray &topic, const QByteArray &payload)
{
    published(mosquitto_publish(m_handle.get(), nullptr, topic.constData(), payload.size(),
                                payload.constData(), 0, true),
              "retained document");
}

void MqttPublisher::sendAlarms()
{
    int mid = 0;
    if (published(mosquitto_publish(m_handle.get(), &mid, m_alarmsTopic.constData(),
                                    m_alarms.size(), m_alarms.constData(), 1, true),
                  "alarms")) {
        // Kept until the broker acknowledges it; meanwhile publishAlarms() only stores a newer
        // list, and acknowledged() sends that.
        m_alarmsMid = mid;
        m_alarmsPending = false;
    }
}

// The first m_eventsInFlight entries of the queue are those sent, so that count is also the index
// of the next one. With 20 waiting, 16 go out; once the first two are acknowledged, two more
// follow.
void MqttPublisher::sendEvents()
{
    while (m_eventsInFlight < EventsInFlight && size_t(m_eventsInFlight) < m_events.size()) {
        QueuedEvent &e = m_events[size_t(m_eventsInFlight)];
        int mid = 0;
        if (!published(mosquitto_publish(m_handle.get(), &mid, m_eventsTopic.constData(),
                                         e.payload.size(), e.payload.constData(), 1, false),
                       "event"))
            return;
        e.mid = mid;
        ++m_eventsInFlight;
    }
}

// Only notes the code: closing the handle here would free it while libmosquitto is still working
// with it.
void MqttPublisher::onConnect(mosquitto *, void *self, int rc)
{
    static_cast<MqttPublisher *>(self)->m_connack = rc;
}

void MqttPublisher::onDisconnect(mosquitto *, void *self, int)
{
    static_cast<MqttPublisher *>(self)->m_lost = true;
}

// One step can report several ids, hence a list.
void MqttPublisher::onPublish(mosquitto *, void *self, int mid)
{
    static_cast<MqttPublisher *>(self)->m_ackedMids.append(mid);
}
