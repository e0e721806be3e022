/*
 * Runs a private Mosquitto broker as a child process and a libmosquitto client that records what
 * the broker delivers, for tests that publish over MQTT. requirePassword() and useTls() must come
 * before start(), because they leave behind the files and paths from which start() writes the
 * configuration. The broker's log flows from the process into output while the event loop runs;
 * start() finds there that the broker is up, and subscriptions() reads the topic filters from it.
 * The subscriber is filled on libmosquitto's thread and read on the test's, so its message list is
 * held under a mutex and its subscribed flag is atomic.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>
#include <QtTest>

#include <mosquitto.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>

// A Mosquitto broker of the test's own on a loopback address and a free port, never the
// system's broker, and a subscriber that keeps what arrives under a topic.

namespace MqttTest {

// Milliseconds, used for each wait on a child process: the broker's start and end, and each
// openssl call.
constexpr int BrokerTimeout = 10000;

inline QString executable(const QString &name)
{
    // The search path comes first; the sbin folders are tried after it because an ordinary user's
    // path often lacks them. The result is empty when the program is in neither.
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
}

// A broker of the test's own: generated configuration, no persistence, stopped with SIGKILL
// when the test wants it gone without a word.
class MqttTestBroker
{
public:
    explicit MqttTestBroker(const QString &address) : address(address)
    {
        // Listening on port 0 lets the system pick a free port. The probe gives it up when the
        // constructor ends, so that the broker can listen there.
        QTcpServer probe;
        probe.listen(QHostAddress(address), 0);
        port = probe.serverPort();
    }
    ~MqttTestBroker() { kill(); }

    // Users and passwords for a broker that lets no one in without them.
    void requirePassword(const QString &user, const QString &password)
    {
        // A passwordFile that is not empty is what makes start() refuse anonymous clients. The -c
        // option creates the file anew, so a second call replaces the first user.
        passwordFile = dir.filePath(QStringLiteral("passwords"));
        QProcess::execute(
            executable(QStringLiteral("mosquitto_passwd")),
            {QStringLiteral("-c"), QStringLiteral("-b"), passwordFile, user, password});
    }

    // A certificate for the broker's address, signed by a CA made for the test; returns the
    // CA's certificate file, or nothing when openssl fails.
    QString useTls()
    {
        // The name must be "ca": start() gives the broker ca.crt, and the signing below takes
        // ca.key.
        const QString ca = makeCa(QStringLiteral("ca"));
        const QString key = dir.filePath(QStringLiteral("server.key"));
        const QString csr = dir.filePath(QStringLiteral("server.csr"));
        const QString ext = dir.filePath(QStringLiteral("server.ext"));
        certFile = dir.filePath(QStringLiteral("server.crt"));
        keyFile = key;
        QFile extFile(ext);
        if (ca.isEmpty() || !extFile.open(QIODevice::WriteOnly))
            return QString();
        // Clients that connect to a bare IP address look for it among the certificate's
        // alternative names, so the common name alone would not do.
        extFile.write("subjectAltName=IP:" + address.toUtf8() + '\n');
        extFile.close();
        // First a key and a signing request, then the CA's signature on it; a failed first step
        // skips the second. With -nodes the key has no passphrase, which the broker would
        // otherwise ask for.
        const bool made =
            openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                     QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                     QStringLiteral("-out"), csr, QStringLiteral("-subj"),
                     QStringLiteral("/CN=") + address}) &&
            openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
                     QStringLiteral("-CA"), ca, QStringLiteral("-CAkey"),
                     dir.filePath(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"),
                     QStringLiteral("-out"), certFile, QStringLiteral("-days"), QStringLiteral("2"),
                     QStringLiteral("-extfile"), ext});
        return made ? ca : QString();
    }

    // A self-signed CA certificate; its key beside it as NAME.key.
    QString makeCa(const QString &name)
    {
        // "ca" gives ca.crt and ca.key in the broker's folder. Another name makes a CA that has
        // not signed the broker's certificate.
        const QString crt = dir.filePath(name + QStringLiteral(".crt"));
        const bool made =
            openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                     QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                     QStringLiteral("-keyout"), dir.filePath(name + QStringLiteral(".key")),
                     QStringLiteral("-out"), crt, QStringLiteral("-days"), QStringLiteral("2"),
                     QStringLiteral("-subj"), QStringLiteral("/CN=Kovrel test ") + name});
        return made ? crt : QString();
    }

    // Writes the configuration, launches the broker and returns true only once it has logged that
    // it is running. After kill() it can be called again and uses the same port and folder.
    bool start()
    {
        const QString conf = dir.filePath(QStringLiteral("mosquitto.conf"));
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QTextStream out(&file);
        // The log goes to stderr because that is how it reaches output, which start() and
        // subscriptions() read.
        out << "listener " << port << ' ' << address << '\n'
            << "persistence false\n"
            // Every event reaches a subscriber that falls behind, however many are queued.
            << "max_queued_messages 0\n"
            << "log_dest stderr\n"
            << "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n"
            // Each subscription as "<time>: <client> <qos> <topic>", for subscriptions().
            << "log_type subscribe\n"
            // Run as root, the broker would change to its own user, who cannot read our files.
            << "user " << getpwuid(getuid())->pw_name << '\n';
        if (!certFile.isEmpty()) {
            out << "cafile " << dir.filePath(QStringLiteral("ca.crt")) << '\n'
                << "certfile " << certFile << '\n'
                << "keyfile " << keyFile << '\n';
        }
        // Written out in both cases, so that the result does not hang on the broker's own default.
        if (passwordFile.isEmpty())
            out << "allow_anonymous true\n";
        else
            out << "allow_anonymous false\npassword_file " << passwordFile << '\n';
        // The file must be complete on disk before the broker is launched to read it.
        file.close();

        // After a restart, the " running" of the run before would otherwise pass for the new
        // one's.
        output.clear();
        // readAll() reads standard output by default; merging brings the stderr log into it.
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, [this] { output += process.readAll(); });
        process.start(executable(QStringLiteral("mosquitto")), {QStringLiteral("-c"), conf});
        if (!process.waitForStarted(BrokerTimeout))
            return false;
        // qWaitFor keeps the event loop turning, without which readyRead would not fill output. A
        // broker that exits early, say over a bad configuration, ends the wait at once, and the
        // state check then makes the result false.
        return QTest::qWaitFor(
                   [this] {
                       return output.contains(" running") ||
                              process.state() == QProcess::NotRunning;
                   },
                   BrokerTimeout) &&
               process.state() == QProcess::Running;
    }

    // The topic filters clients have subscribed to, in order, as the broker logged them.
    QStringList subscriptions() const
    {
        QStringList topics;
        // "1700000000: tester 1 lab/#" yields "lab/#". Other log lines lack the client, QoS digit
        // and topic in this shape and are passed over.
        static const QRegularExpression line(QStringLiteral("^\\d+: \\S+ [0-2] (\\S+)$"));
        for (const QString &l : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = line.match(l.trimmed());
            if (m.hasMatch())
                topics << m.captured(1);
        }
        return topics;
    }

    // True only for a run that ended in time, by itself and with exit code 0; an openssl that
    // cannot be started gives false as well.
    static bool openssl(const QStringList &arguments)
    {
        QProcess p;
        p.start(QStringLiteral("openssl"), arguments);
        return p.waitForFinished(BrokerTimeout) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    // SIGKILL leaves the broker no chance to take leave of its clients. Waiting for its end frees
    // the port for the next start().
    void kill()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(BrokerTimeout);
        // start() connects afresh each time, so the old connection must go or they would pile up.
        QObject::disconnect(&process, &QProcess::readyRead, nullptr, nullptr);
    }

    QString address;
    // Holds the configuration, keys and passwords, and is deleted with the object; the destructor
    // stops the broker first.
    QTemporaryDir dir;
    // Chosen once and kept over restarts, so clients can come back to the same broker address.
    quint16 port = 0;
    QString passwordFile;
    // Empty means a broker without TLS.
    QString certFile;
    QString keyFile;
    QProcess process;
    // The broker's log since the last start().
    QByteArray output;
};

// Subscribes to everything under the test topic on its own libmosquitto thread and keeps
// what arrives.
class MqttTestSubscriber
{
public:
    struct Message
    {
        QString topic;
        QByteArray payload;
        int qos = 0;
        // Brokers set this on a stored message sent to a new subscription, not on one forwarded
        // live to an existing one.
        bool retained = false;
    };

    // With no client id given, libmosquitto makes one up, which it allows only with a clean
    // session. Passing this as user data lets the captureless callbacks find the object.
    MqttTestSubscriber(const QString &address, quint16 port, const QString &topic)
        : m_topic(topic), m_handle(mosquitto_new(nullptr, true, this))
    {
        // Subscribing here rather than once after connecting renews the subscription on every
        // reconnect, as a clean session forgets it.
        mosquitto_connect_callback_set(m_handle, [](mosquitto *m, void *self, int rc) {
            if (rc == 0)
                mosquitto_subscribe(
                    m, nullptr,
                    QByteArray(static_cast<MqttTestSubscriber *>(self)->m_topic.toUtf8() + "/#")
                        .constData(),
                    1);
        });
        mosquitto_subscribe_callback_set(
            m_handle, [](mosquitto *, void *self, int, int, const int *) {
                static_cast<MqttTestSubscriber *>(self)->m_subscribed = true;
            });
        mosquitto_message_callback_set(
            m_handle, [](mosquitto *, void *self, const mosquitto_message *msg) {
                auto *s = static_cast<MqttTestSubscriber *>(self);
                // The callback runs on libmosquitto's thread. Topic and payload are copied, since
                // the library frees the message after the callback returns.
                QMutexLocker lock(&s->m_mutex);
                s->m_messages.append(
                    {QString::fromUtf8(msg->topic),
                     QByteArray(static_cast<const char *>(msg->payload), msg->payloadlen), msg->qos,
                     msg->retain});
            });
        // The callbacks are in place before this, so none is missed. The broker's answer is
        // handled only once the loop thread runs.
        mosquitto_connect(m_handle, address.toUtf8().constData(), port, 30);
        mosquitto_loop_start(m_handle);
    }
    ~MqttTestSubscriber()
    {
        // The order matters: disconnecting lets the loop thread end, stopping without force waits
        // for that end, and only then may the handle go. No callback can then reach a destroyed
        // object.
        mosquitto_disconnect(m_handle);
        mosquitto_loop_stop(m_handle, false);
        mosquitto_destroy(m_handle);
    }

    // Stays true once set, even if the connection is lost later.
    bool subscribed() const { return m_subscribed; }

    // Takes the exact topic only: with the topic "lab", "/events" finds "lab/events" and not
    // "lab/events/x". The result is a copy, usable without the lock.
    QVector<Message> messages(const QString &suffix) const
    {
        QMutexLocker lock(&m_mutex);
        QVector<Message> found;
        for (const Message &m : m_messages) {
            if (m.topic == m_topic + suffix)
                found.append(m);
        }
        return found;
    }
    int count(const QString &suffix) const { return messages(suffix).size(); }
    QJsonObject lastObject(const QString &suffix) const
    {
        // An empty object can mean that nothing has arrived or that the last payload is no JSON
        // object.
        const QVector<Message> found = messages(suffix);
        return found.isEmpty() ? QJsonObject()
                               : QJsonDocument::fromJson(found.last().payload).object();
    }
    // The "seq" member of every event, in the order of arrival.
    QVector<int> eventSequence() const
    {
        // An event without a numeric "seq" counts as 0 rather than being left out.
        QVector<int> seq;
        for (const Message &m : messages(QStringLiteral("/events")))
            seq.append(
                QJsonDocument::fromJson(m.payload).object().value(QLatin1String("seq")).toInt());
        return seq;
    }

private:
    QString m_topic;
    mosquitto *m_handle;
    std::atomic<bool> m_subscribed{false};
    mutable QMutex m_mutex;
    QVector<Message> m_messages;
};

} // namespace MqttTest
