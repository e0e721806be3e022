/*
 * Drives MqttPublisher through whole connections and compares its state, its counters and what a
 * separate subscriber receives. The publisher's retries and answer timeout follow Clock, which
 * stands at T0 until a test advances it, while sockets and broker run in real time, so results are
 * awaited with the QTRY macros. A typical test starts the broker, waits for the subscription,
 * starts the publisher, waits for Connected and only then publishes. Small TCP servers supply
 * refusals and silence on demand. MqttSettings is tested by writing a Kovrel.ini into a temporary
 * directory and reading it back.
 */
#include "base/clock.h"
#include "core/recordtime.h"
#include "core/settingsreader.h"
#include "kovrelversion.h"
#include "monitor/mqttpublisher.h"
#include "monitor/mqttsettings.h"
#include "mqttbroker.h"

#include <QJsonDocument>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <mosquitto.h>

#include <algorithm>
#include <memory>

// The publisher against a real Mosquitto broker that each test starts on its own loopback
// address and a free port, never the system's broker.

namespace {

const QString BrokerAddress = QStringLiteral("127.0.17.1");
const QString Topic = QStringLiteral("kovrel/test");
// Milliseconds since the epoch, the same moment as the time text in numberedEvent().
constexpr qint64 T0 = 1700000000000;

using MqttTest::BrokerTimeout;
using MqttTest::executable;
using State = MqttPublisher::State;

// The port is fixed at construction, before start(): tests give it to a publisher while the broker
// is still down and expect the later start to be found there.
struct Broker : MqttTest::MqttTestBroker
{
    Broker() : MqttTestBroker(BrokerAddress) {}
};

struct Subscriber : MqttTest::MqttTestSubscriber
{
    explicit Subscriber(quint16 port) : MqttTestSubscriber(BrokerAddress, port, Topic) {}

    // Gives an empty array both when nothing has arrived on the suffix and when the last payload
    // is no array, so it can only prove the arrival of a list that is not empty.
    QJsonArray lastArray(const QString &suffix) const
    {
        const QVector<Message> found = messages(suffix);
        return found.isEmpty() ? QJsonArray()
                               : QJsonDocument::fromJson(found.last().payload).array();
    }
};

// Username, password and CA file keep their defaults; tests that need them set them on the result.
MqttSettings brokerSettings(const Broker &broker)
{
    MqttSettings s;
    s.host = BrokerAddress;
    s.port = broker.port;
    s.topic = Topic;
    return s;
}

// The publisher numbers the events itself ("seq"); the number here is only in the detail.
QJsonObject numberedEvent(int n)
{
    // The null QJsonValue keeps the "channel" key in the document with a null value, as for an
    // event that belongs to no channel.
    return {{QStringLiteral("time"), QStringLiteral("2023-11-14T23:13:20.000+01:00")},
            {QStringLiteral("kind"), QStringLiteral("shutter")},
            {QStringLiteral("channel"), QJsonValue()},
            {QStringLiteral("value"), QStringLiteral("0100000")},
            {QStringLiteral("source"), QStringLiteral("operator")},
            {QStringLiteral("detail"), QString::number(n)}};
}

// Both ends are included, so range(1, 2) is {1, 2}, and a first above last gives an empty list.
QVector<int> range(int first, int last)
{
    QVector<int> r;
    for (int i = first; i <= last; ++i)
        r.append(i);
    return r;
}

// Answers every CONNECT with the CONNACK the test gives for its protocol level (4 for 3.1.1,
// 5 for v5), keeps the levels in the order they came, and counts the clients that hung up.
class AnsweringBroker
{
public:
    explicit AnsweringBroker(const QHash<int, QByteArray> &connacks) : m_connacks(connacks)
    {
        // Port 0 lets the system choose a free port; port() reads back which one it was.
        m_server.listen(QHostAddress(BrokerAddress), 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead,
                                 [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, [this, socket] {
                    ++hangUps;
                    // The socket is still emitting its own signal here, so it must not be deleted
                    // directly.
                    socket->deleteLater();
                });
            }
        });
    }

    // Valid once the constructor has returned, since listen() has run by then.
    quint16 port() const { return m_server.serverPort(); }

    // One byte for each CONNECT answered, so its size also counts the attempts: {5, 4} is a v5
    // attempt followed by a 3.1.1 one.
    QByteArray levels;
    int hangUps = 0;

private:
    // TCP may deliver a CONNECT in pieces, so the bytes are gathered for each socket, and a packet
    // not yet complete as far as the level waits for the next readyRead.
    void answer(QTcpSocket *socket)
    {
        QByteArray &in = m_received[socket];
        in += socket->readAll();
        // Fixed header, remaining length, then the protocol name "MQTT" and the level.
        int i = 1;
        // The remaining length takes one to four bytes, each but the last with its top bit set; i
        // stops on the last one.
        while (i < in.size() && (in.at(i) & 0x80))
            ++i;
        // Behind the length come two bytes of name length and the four letters, then the level.
        // With a one-byte length i is 1, the name field fills bytes 2 to 7 and the level is byte
        // 8.
        const int level = i + 7;
        // The size is tested first, since at() must not go past the end. The explicit 6 is needed
        // because the literal begins with a NUL, at which a plain conversion would stop.
        if (in.size() <= level || in.at(0) != 0x10 || in.mid(i + 1, 6) != QByteArray("\0\4MQTT", 6))
            return;
        levels.append(in.at(level));
        // A level without an entry, or with an empty one, gets no bytes, and the client is left
        // waiting.
        socket->write(m_connacks.value(in.at(level)));
        // Otherwise the next packet from an accepted client would be added to the old CONNECT,
        // which would then be counted and answered a second time.
        in.clear();
    }

    QHash<int, QByteArray> m_connacks;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_received;
};

// Takes int because reply bytes above 0x7f, such as 0x86, would be a narrowing error in a braced
// list of char where char is signed.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

QStringList debugLines;

// Takes messages of every type, not only debug ones, and passes none on, so warnings are missing
// from the test output while it is installed.
void keepDebugLines(QtMsgType, const QMessageLogContext &, const QString &message)
{
    debugLines.append(message);
}

// Keeps the debug lines while it lives.
struct DebugLines
{
    // The destructor puts the old handler back even when a failing check leaves the test early.
    DebugLines() : previous(qInstallMessageHandler(keepDebugLines)) { debugLines.clear(); }
    ~DebugLines() { qInstallMessageHandler(previous); }
    // Counts lines, not occurrences: a line that holds the text twice counts once. It reads the
    // shared list, which is why it can be static.
    static int count(const QString &text)
    {
        return int(std::count_if(debugLines.cbegin(), debugLines.cend(),
                                 [&](const QString &line) { return line.contains(text); }));
    }
    const QtMessageHandler previous;
};

} // namespace

// The tests build their broker, subscribers and publisher as locals. The broker is declared first
// where there is one, so it is destroyed last and the publisher does not lose it during its own
// teardown.
class TstMqttPublisher : public QObject
{
    Q_OBJECT

private slots:
    // A failure here skips all the tests, so a machine without Mosquitto gives one clear message
    // and not a series of timeouts. mosquitto_lib_init() has to come before any other use of
    // libmosquitto.
    void initTestCase()
    {
        QVERIFY2(!executable(QStringLiteral("mosquitto")).isEmpty(),
                 "the mosquitto broker is not installed (scripts/install-deps)");
        QVERIFY(!executable(QStringLiteral("mosquitto_passwd")).isEmpty());
        mosquitto_lib_init();
    }
    // Runs before each test function and each data row, so time advanced by one test does not
    // carry over into the next.
    void init() { Clock::setTestTime(T0); }

    void hostOption_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // Without a port the value gets 1883, the usual MQTT port.
        QTest::newRow("name") << "broker.lab" << true << "broker.lab" << 1883;
        QTest::newRow("name and port") << "broker.lab:8883" << true << "broker.lab" << 8883;
        QTest::newRow("address and port") << "127.0.0.1:1884" << true << "127.0.0.1" << 1884;
        // The colons of a bare IPv6 address must not be taken for the start of a port; a port
        // needs the brackets, which are not part of the host returned.
        QTest::newRow("IPv6") << "::1" << true << "::1" << 1883;
        QTest::newRow("IPv6 and port") << "[::1]:1884" << true << "::1" << 1884;
        // From here on the values are refused, and hostOption() does not read the host and port
        // columns.
        QTest::newRow("empty") << "" << false << "" << 0;
        QTest::newRow("port only") << ":1883" << false << "" << 0;
        QTest::newRow("empty port") << "broker.lab:" << false << "" << 0;
        QTest::newRow("port 0") << "broker.lab:0" << false << "" << 0;
        // One more than a quint16 can hold; cut to 16 bits it would become 0.
        QTest::newRow("port too large") << "broker.lab:65536" << false << "" << 0;
        QTest::newRow("port not a number") << "broker.lab:mqtt" << false << "" << 0;
    }
    void hostOption()
    {
        QFETCH(QString, value);
        QFETCH(bool, valid);
        QFETCH(QString, host);
        QFETCH(int, port);
        // Marks that no row expects, so the refusal rows can prove that parseHostPort() leaves
        // both outputs alone when it returns false.
        QString parsedHost = QStringLiteral("unchanged");
        quint16 parsedPort = 1;
        QCOMPARE(MqttSettings::parseHostPort(value, &parsedHost, &parsedPort), valid);
        if (valid) {
            QCOMPARE(parsedHost, host);
            QCOMPARE(int(parsedPort), port);
        } else {
            QCOMPARE(parsedHost, QStringLiteral("unchanged"));
            QCOMPARE(int(parsedPort), 1);
        }
    }

    void settingsFile_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("passwordFileText");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("password");
        QTest::newRow("none") << ""
                              << "" << false << "" << 1883 << MqttSettings::defaultTopic() << "";
        QTest::newRow("host") << "host=broker.lab"
                              << "" << true << "broker.lab" << 1883 << MqttSettings::defaultTopic()
                              << "";
        // The slash at the end of the topic is dropped; kept, "lab/mbe1/" would give topics with
        // an empty level in them.
        QTest::newRow("host, port, topic, password")
            << "host=broker.lab:1884\ntopic=lab/mbe1/\nusername=mbe\npassword=secret"
            << "" << true << "broker.lab" << 1884 << "lab/mbe1"
            << "secret";
        // PWFILE is replaced by the real path in settingsFile(). The file's word is used although
        // a password is also given, and the newline at its end is not part of it.
        QTest::newRow("password file wins")
            << "host=broker.lab\nusername=mbe\npassword=old\npasswordFile=PWFILE"
            << "from-file\n"
            << true << "broker.lab" << 1883 << MqttSettings::defaultTopic() << "from-file";
        QTest::newRow("Japanese topic and password, as written")
            << QStringLiteral(
                   "host=broker.lab\ntopic=lab/チャンバー\nusername=成長\npassword=秘密の語")
            << "" << true << "broker.lab" << 1883 << QStringLiteral("lab/チャンバー")
            << QStringLiteral("秘密の語");
        QTest::newRow("password file with CR LF")
            << "host=broker.lab\npasswordFile=PWFILE"
            << "secret\r\n"
            << true << "broker.lab" << 1883 << MqttSettings::defaultTopic() << "secret";
        QTest::newRow("Japanese password file")
            << "host=broker.lab\npasswordFile=PWFILE" << QStringLiteral("秘密の語\n") << true
            << "broker.lab" << 1883 << MqttSettings::defaultTopic() << QStringLiteral("秘密の語");
        // An unusable port discards the whole host entry: the settings count as not configured,
        // and the host is not tried on the default port.
        QTest::newRow("bad port") << "host=broker.lab:99999"
                                  << "" << false << "" << 1883 << MqttSettings::defaultTopic()
                                  << "";
    }
    void settingsFile()
    {
        QFETCH(QString, ini);
        QFETCH(QString, passwordFileText);
        QTemporaryDir dir;
        const QString pwFile = dir.filePath(QStringLiteral("password"));
        // Rows without a text leave the file out; none of them names a passwordFile.
        if (!passwordFileText.isEmpty()) {
            QFile f(pwFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(passwordFileText.toUtf8());
        }
        const QString path = dir.filePath(QStringLiteral("Kovrel.ini"));
        {
            // The inner block closes the file and so writes it out before SettingsReader opens the
            // path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[mqtt]\n" + ini.replace(QStringLiteral("PWFILE"), pwFile).toUtf8() + '\n');
        }
        const MqttSettings s = MqttSettings::fromSettings(SettingsReader(path));
        // QTEST compares with the column of the given name in the current row, which saves a
        // QFETCH for each.
        QTEST(s.isConfigured(), "configured");
        QTEST(s.host, "host");
        QTEST(int(s.port), "port");
        QTEST(s.topic, "topic");
        QTEST(s.password, "password");
    }

    void documentSettings_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<int>("readingsInterval");
        QTest::addColumn<bool>("homeAssistant");
        QTest::addColumn<QStringList>("unusable");
        QTest::newRow("defaults") << "" << 1 << false << QStringList();
        QTest::newRow("every cycle") << "readingsInterval=0" << 0 << false << QStringList();
        QTest::newRow("a minute") << "readingsInterval=60" << 60 << false << QStringList();
        // A value that cannot be used leaves the default of 1 in force and is reported as
        // key=value, just as it was written. The fraction below is treated the same way, since the
        // interval is in whole seconds.
        QTest::newRow("negative interval")
            << "readingsInterval=-1" << 1 << false << QStringList{"mqtt/readingsInterval=-1"};
        QTest::newRow("fraction of a second")
            << "readingsInterval=0.5" << 1 << false << QStringList{"mqtt/readingsInterval=0.5"};
        QTest::newRow("discovery on") << "homeAssistant=true" << 1 << true << QStringList();
        QTest::newRow("discovery yes") << "homeAssistant=yes" << 1 << true << QStringList();
        QTest::newRow("discovery off") << "homeAssistant=false" << 1 << false << QStringList();
        // An unknown word falls back to off and is listed, whereas "yes" above is understood as
        // true.
        QTest::newRow("discovery not understood")
            << "homeAssistant=maybe" << 1 << false << QStringList{"mqtt/homeAssistant=maybe"};
    }
    void documentSettings()
    {
        QFETCH(QString, ini);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kovrel.ini"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[mqtt]\nhost=broker.lab\n" + ini.toUtf8() + '\n');
        }
        // Kept in a variable because unusable() is asked after fromSettings() has read the values
        // through this same reader.
        const SettingsReader file(path);
        const MqttSettings s = MqttSettings::fromSettings(file);
        QTEST(s.readingsInterval, "readingsInterval");
        QTEST(s.homeAssistant, "homeAssistant");
        QTEST(file.unusable(), "unusable");
    }

    void topicCheck_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("reason");
        const QString wildcard = QStringLiteral("topic not valid");
        const QString control = QStringLiteral("control character in the topic");
        const QString notUtf8 = QStringLiteral("topic not valid UTF-8");
        const QString tooLong = QStringLiteral("topic too long");
        // The longest topic is the prefix and "/readings", 9 bytes.
        const int longest = 65535 - 9;
        QTest::newRow("plain") << "kovrel/mbe1"
                               << "";
        QTest::newRow("Japanese") << QStringLiteral("lab/チャンバー") << "";
        // The first character behind the C1 controls; with the U+009F row below it marks the exact
        // upper edge of the refused range.
        QTest::newRow("no-break space") << QStringLiteral("lab/\u00a0") << "";
        QTest::newRow("plus") << "lab/+" << wildcard;
        QTest::newRow("hash") << "lab/#" << wildcard;
        // The NUL is added as a QChar because a string literal would end at it, and the row would
        // test plain "lab".
        QTest::newRow("NUL") << QString(QStringLiteral("lab") + QChar(0) + QStringLiteral("x"))
                             << control;
        QTest::newRow("tab") << "lab\tx" << control;
        QTest::newRow("unit separator") << "lab\x1f" << control;
        QTest::newRow("delete") << "lab\x7f" << control;
        // The three bytes become U+00E3, U+0083 and U+00AD, and the middle one is a C1 control. A
        // topic decoded in the wrong encoding is caught this way.
        QTest::newRow("C1 control, UTF-8 read as Latin-1")
            << QString::fromLatin1("lab/\xe3\x83\xad") << control;
        QTest::newRow("last C1 control") << QStringLiteral("lab/\u009f") << control;
        // Half of a surrogate pair has no UTF-8 form, whether it stands at the end, as here, or
        // before another character, as in the next row.
        QTest::newRow("lone high surrogate")
            << QString(QStringLiteral("lab") + QChar(0xd800)) << notUtf8;
        QTest::newRow("lone low surrogate")
            << QString(QStringLiteral("lab") + QChar(0xdc00) + QStringLiteral("x")) << notUtf8;
        QTest::newRow("invalid UTF-8 in the settings file")
            << QString(QStringLiteral("lab/") + QChar(QChar::ReplacementCharacter)) << notUtf8;
        // 65526 bytes, which with the suffix fill the 65535 that MQTT's two-byte string length can
        // express.
        QTest::newRow("longest") << QString(longest, QLatin1Char('a')) << "";
        QTest::newRow("a byte too long") << QString(longest + 1, QLatin1Char('a')) << tooLong;
        // The limit counts UTF-8 bytes and not characters: 65526 / 3 = 21842 characters of three
        // bytes fill it exactly, and the single 'a' in the next row makes 65527.
        QTest::newRow("longest in three-byte characters")
            << QString(longest / 3, QChar(0x30c1)) << "";
        QTest::newRow("three-byte characters, a byte too long")
            << QString(QString(longest / 3, QChar(0x30c1)) + QLatin1Char('a')) << tooLong;
    }
    void topicCheck()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, reason);
        // topicFault() returns null for a usable topic, which fromLatin1() turns into an empty
        // string, equal to the row's empty reason.
        QCOMPARE(QString::fromLatin1(MqttPublisher::topicFault(prefix)), reason);
        if (reason.isEmpty())
            return;
        // Refused at start, without a connection, and said in the state.
        const Broker absent;
        // The broker is not started; only its port is used, to make the settings complete.
        MqttSettings settings = brokerSettings(absent);
        settings.topic = prefix;
        MqttPublisher publisher(settings);
        publisher.start(T0);
        // Compared without waiting, so the refusal has to be in place when start() returns.
        QCOMPARE(publisher.state(), State::Disconnected);
        QCOMPARE(publisher.reason(), reason);
    }

    // A topic and a password in Japanese reach the broker as written in the settings file: a
    // subscriber receives on the topic, and a broker that wants the password lets it in.
    void japaneseTopicAndPassword()
    {
        const QString topic = QStringLiteral("lab/チャンバー");
        const QString password = QStringLiteral("秘密の語");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kovrel.ini"));
        // Writes the settings file anew for the given broker and reads it back, so topic and
        // password take the same way as in the program: UTF-8 text, SettingsReader, MqttSettings.
        const auto fromFile = [&](const Broker &broker, const QString &more) {
            QFile f(path);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(QStringLiteral("[mqtt]\nhost=%1:%2\ntopic=%3\n%4")
                        .arg(BrokerAddress)
                        .arg(broker.port)
                        .arg(topic, more)
                        .toUtf8());
            // Closed by hand because the reader in the next line opens the same path while f is
            // still in scope.
            f.close();
            return MqttSettings::fromSettings(SettingsReader(path));
        };

        Broker open;
        QVERIFY(open.start());
        // The base class is used directly because Subscriber is tied to Topic.
        MqttTest::MqttTestSubscriber watcher(BrokerAddress, open.port, topic);
        // A message that is not retained reaches only subscriptions that already exist, so
        // publishing earlier could lose the event.
        QTRY_VERIFY_WITH_TIMEOUT(watcher.subscribed(), BrokerTimeout);
        MqttPublisher publisher(fromFile(open, QString()));
        publisher.start(T0);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), State::Connected, BrokerTimeout);
        publisher.publishEvent(numberedEvent(1));
        QTRY_COMPARE_WITH_TIMEOUT(watcher.eventSequence(), range(1, 1), BrokerTimeout);
        QCOMPARE(watcher.messages(QStringLiteral("/events")).first().topic,
                 topic + QStringLiteral("/events"));

        Broker guarded;
        guarded.requirePassword(QStringLiteral("station"), password);
        QVERIFY(guarded.start());
        MqttPublisher admitted(
            fromFile(guarded, QStringLiteral("username=station\npassword=%1\n").arg(password)));
        admitted.start(T0);
        // The broker lets in only the password it was given, so Connected shows that it arrived
        // unchanged.
        QTRY_COMPARE_WITH_TIMEOUT(admitted.state(), State::Connected, BrokerTimeout);
    }

    // A topic that passes the station's own check but that libmosquitto refuses (a
    // noncharacter) is shown as refused, never as connected.
    void refusedPublishShown()
    {
        Broker broker;
        QVERIFY(broker.start());
        MqttSettings settings = brokerSettings(broker);
        // U+FFFE can be written in UTF-8, so topicFault() finds nothing, as the check below
        // confirms, and the refusal is left to the library.
        settings.topic = QString(QStringLiteral("lab/") + QChar(0xfffe));
        QVERIFY(!MqttPublisher::topicFault(settings.topic));
        MqttPublisher publisher(settings);
        // Made before start(), so that it records the changes from the first one on.
        QSignalSpy states(&publisher, &MqttPublisher::stateChanged);
        publisher.start(T0);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), State::Disconnected, BrokerTimeout);
        QCOMPARE(publisher.reason(), QStringLiteral("topic not valid"));
        // The final state alone would not show a short Connected in between, so each recorded
        // change is looked at.
        for (const QList<QVariant> &state : qAsConst(states))
            QVERIFY(state.at(0).value<State>() != State::Connected);
    }

    void defaultTopicIsOneLevelPerName()
    {
        const QString topic = MqttSettings::defaultTopic();
        QVERIFY(topic.startsWith(QStringLiteral("kovrel/")));
        // Exactly one slash: the part behind "kovrel/" must not add levels of its own, and the
        // wildcards + and # are not allowed in a topic that is published to.
        QCOMPARE(topic.count(QLatin1Char('/')), 1);
        QVERIFY(!topic.contains(QLatin1Char('+')) && !topic.contains(QLatin1Char('#')));
    }

    void notConfigured()
    {
        // The outer braces matter: with round brackets this line would declare a function and not
        // a publisher.
        MqttPublisher publisher{MqttSettings()};
        QSignalSpy states(&publisher, &MqttPublisher::stateChanged);
        publisher.start(T0);
        publisher.publishReadings({{QStringLiteral("time"), QStringLiteral("x")}});
        publisher.publishEvent(numberedEvent(1));
        publisher.publishAlarms({});
        QCOMPARE(publisher.state(), State::NotConfigured);
        QVERIFY(publisher.stateText().isEmpty());
        QCOMPARE(publisher.eventsQueued(), 0);
        // Without a broker configured, documents are discarded but not counted as dropped, events
        // are not queued, and no state change is signalled, not even by start().
        QCOMPARE(publisher.readingsDropped(), quint64(0));
        QCOMPARE(states.count(), 0);
    }

    void statusAndLastWill()
    {
        Broker broker;
        QVERIFY(broker.start());
        Subscriber watcher(broker.port);
        QTRY_VERIFY_WITH_TIMEOUT(watcher.subscribed(), BrokerTimeout);

        // Held by pointer so that the test can destroy it halfway and watch what the broker does.
        auto publisher = std::make_unique<MqttPublisher>(brokerSettings(broker));
        QSignalSpy states(publisher.get(), &MqttPublisher::stateChanged);
        // Five seconds before the clock's time, so the "started" checks below can tell the
        // argument of start() from the current time.
        publisher->start(T0 - 5000);
        QTRY_COMPARE_WITH_TIMEOUT(publisher->state(), State::Connected, BrokerTimeout);
        QCOMPARE(states.count(), 2);
        QCOMPARE(states.at(0).at(0).value<State>(), State::Connecting);
        QCOMPARE(states.at(1).at(0).value<State>(), State::Connected);
        QCOMPARE(publisher->stateText(),
                 QStringLiteral("MQTT %1:%2: connected").arg(BrokerAddress).arg(broker.port));

        QTRY_COMPARE_WITH_TIMEOUT(watcher.count(QStringLiteral("/status")), 1, BrokerTimeout);
        const QJsonObject online = watcher.lastObject(QStringLiteral("/status"));
        QCOMPARE(online.value(QLatin1String("state")).toString(), QStringLiteral("online"));
        QCOMPARE(online.value(QLatin1String("version")).toString(), QStringLiteral(KOVREL_VERSION));
        // In the record's format, with the zone's offset even where it is UTC ("+00:00").
        QCOMPARE(online.value(QLatin1String("started")).toString(), RecordTime::iso(T0 - 5000));
        // Parsing the text back must give the same millisecond, which fails if the offset written
        // does not belong to the local time written.
        QCOMPARE(QDateTime::fromString(online.value(QLatin1String("started")).toString(),
                                       Qt::ISODateWithMs)
                     .toMSecsSinceEpoch(),
                 T0 - 5000);

        // Gone without a clean disconnect, as when the station crashes or is killed.
        publisher.reset();
        // The second status is the last will, which the broker itself publishes when the
        // connection ends without a DISCONNECT.
        QTRY_COMPARE_WITH_TIMEOUT(watcher.count(QStringLiteral("/status")), 2, BrokerTimeout);
        // The whole document is compared: the will holds the state alone, without version or start
        // time.
        QCOMPARE(watcher.lastObject(QStringLiteral("/status")),
                 QJsonObject({{QStringLiteral("state"), QStringLiteral("offline")}}));

        Subscriber later(broker.port);
        QTRY_COMPARE_WITH_TIMEOUT(later.count(QStringLiteral("/status")), 1, BrokerTimeout);
        // A broker sets this flag on what it hands to a new subscription, so it proves that the
        // message was stored; the copy watcher received live cannot show that.
        QVERIFY(later.messages(QStringLiteral("/status")).first().retained);
        QCOMPARE(later.lastObject(QStringLiteral("/status")).value(QLatin1String("state")),
                 QStringLiteral("offline"));
    }

    void documentsArrive()
    {
        Broker broker;
        QVERIFY(broker.start());
        Subscriber watcher(broker.port);
        QTRY_VERIFY_WITH_TIMEOUT(watcher.subscribed(), BrokerTimeout);
        MqttPublisher publisher(brokerSettings(broker));
        publisher.start(T0);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), State::Connected, BrokerTimeout);

        // Ga has a null measurement, which must arrive as null and not as 0 or a missing key.
        const QJsonObject readings = QJsonDocument::fromJson(R"({
            "time": "2023-11-14T23:13:20.000+01:00", "elapsed_s": 12.5,
            "channels": {"Be": {"measured": 850.2, "set_point": 850, "ramp": false},
                         "Ga": {"measured": null, "set_point": 0, "ramp": true}},
            "shutters": "0100000", "program": {"step": 3, "repeat": 1}})")
                                         .object();
        const QJsonArray alarms = QJsonDocument::fromJson(R"([
            {"time": "2023-11-14T23:13:19.000+01:00", "kind": "no reading", "channel": "Ga",
             "text": "No reading from Ga", "active": true, "acknowledged": false}])")
                                      .array();
        publisher.publishReadings(readings);
        // Sent as 7 but expected with "seq" 1 below, because it is this publisher's first event;
        // the 7 survives only in the detail.
        publisher.publishEvent(numberedEvent(7));
        publisher.publishAlarms(alarms);

        QTRY_COMPARE_WITH_TIMEOUT(watcher.count(QStringLiteral("/readings")), 1, BrokerTimeout);
        const Subscriber::Message r = watcher.messages(QStringLiteral("/readings")).first();
        QCOMPARE(QJsonDocument::fromJson(r.payload).object(), readings);
        QCOMPARE(r.qos, 0);
        QVERIFY(!r.retained);

        QTRY_COMPARE_WITH_TIMEOUT(watcher.count(QStringLiteral("/events")), 1, BrokerTimeout);
        const Subscriber::Message e = watcher.messages(QStringLiteral("/events")).first();
        QJsonObject numbered = numberedEvent(7);
        numbered.insert(QStringLiteral("seq"), 1);
        QCOMPARE(QJsonDocument::fromJson(e.payload).object(), numbered);
        // Delivery uses the lower of the published and the subscribed QoS, so 1 here means that
        // the publisher sent with at least 1.
        QCOMPARE(e.qos, 1);

        // The empty list of the first connection, then the station's own.
        QTRY_COMPARE_WITH_TIMEOUT(watcher.count(QStringLiteral("/alarms")), 2, BrokerTimeout);
        QCOMPARE(watcher.messages(QStringLiteral("/alarms")).first().payload, QByteArray("[]"));
        QCOMPARE(QJsonDocument::fromJson(watcher.messages(QStringLiteral("/alarms")).last().payload)
                     .array(),
                 alarms);
        // An event stays queued until the broker has acknowledged it, so the count can reach 0 a
        // little after watcher has the message.
        QTRY_COMPARE_WITH_TIMEOUT(publisher.eventsQueued(), 0, BrokerTimeout);

        // Subscribes after both lists were sent and gets a single message, the later list, because
        // a topic keeps only its last retained message.
        Subscriber later(broker.port);
        QTRY_COMPARE_WITH_TIMEOUT(later.count(QStringLiteral("/alarms")), 1, BrokerTimeout);
        QVERIFY(later.messages(QStringLiteral("/alarms")).first().retained);
        QCOMPARE(QJsonDocument::fromJson(later.messages(QStringLiteral("/alarms")).first().payload)
                     .array(),
                 alarms);
        QCOMPARE(publisher.readingsDropped(), quint64(0));
        QCOMPARE(publisher.eventsDropped(), quint64(0));
    }

    void brokerAbsentAtStart()
    {
        // Constructed but not started, so nothing listens on its port and the connection is
        // refused.
        Broker broker;
        MqttPublisher publisher(brokerSettings(broker));
        publisher.start(T0);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), State::Disconnected, BrokerTimeout);
        QCOMPARE(publisher.reason(), QStringLiteral("connection refused"));
        QCOMPARE(
            publisher.stateText(),
            QStringLiteral("MQTT %1:%2: connection refused").arg(BrokerAddress).arg(broker.port));

        // Without a connection the three kinds of document fare differently: readings are dropped
        // and counted, events wait in the queue, and of the alarm lists only the latest is kept.
        publisher.publishReadings({{QStringLiteral("elapsed_s"), 1}});
        publisher.publishReadings({{QStringLiteral("elapsed_s"), 2}});
        publisher.publishEvent(numberedEvent(1));
        publisher.publishEvent(numberedEvent(2));
        publisher.publishAlarms({QJsonObject{{QStringLiteral("text"), QStringLiteral("first")}}});
        const QJsonArray latest{QJsonObject{{QStringLiteral("text"), QStringLiteral("latest")}}};
        publisher.publishAlarms(latest);
        QCOMPARE(publisher.readingsDropped(), quint64(2));
        QCOMPARE(publisher.eventsQueued(), 2);

        // Broker and subscriber must both be ready before the clock moves, since the advance sets
        // off the retry and the events follow on that connection.
        QVERIFY(broker.start());
        Subscriber watcher(broker.port);
        QTRY_VERIFY_WITH_TIMEOUT(watcher.subscribed(), BrokerTimeout);
        Clock::advance(MqttPublisher::FirstRetryMSecs);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), State::Connected, BrokerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.eventSequence(), range(1, 2), BrokerTimeout);
        // One message, not two: the list set while offline takes the place of the empty one that
        // documentsArrive() sees first. It is not awaited, so it has to arrive no later than the
        // events.
        QCOMPARE(watcher.count(QStringLiteral("/alarms")), 1);
        QCOMPARE(
            QJsonDocument::fromJson(watcher.messages(QStringLiteral("/alarms")).first().payload)
                .array(),
            latest);
        // The two readings dropped while offline must not turn up later; both events are in by
        // now.
        QCOMPARE(watcher.count(QStringLiteral("/readings")), 0);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.eventsQueued(), 0, BrokerTimeout);
    }

    // A broker restarted without persistence has lost what was retained: the status and the
    // alarm list are published again on the new connection, whether or not they changed.
    void retainedStateAfterBrokerRestart()
    {
        Broker broker;
        QVERIFY(broker.start());
        MqttPublisher publisher(brokerSettings(broker));
        publisher.start(T0);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), State::Connected, BrokerTimeout);
        const QJsonArray alarms = QJsonDocument::fromJson(R"([
            {"time": "2023-11-14T23:13:19.000+01:00", "kind": "no reading", "channel": "Ga",
             "text": "No reading from Ga", "active": true, "acknowledged": false}])")
                                      .array();
        publisher.publishAlarms(alarms);
        {
            // The block ends this subscriber before the broker is killed, after it has shown that
            // the list had reached the first broker.
            Subscriber first(broker.port);
            QTRY_COMPARE_WITH_TIMEOUT(first.lastArray(QStringLiteral("/alarms")), alarms,
                                      BrokerTimeout);
        }

        broker.kill();
        // The loss has to be noticed before the clock is advanced, or the advance would come
        // before there is a retry to set off.
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), State::Disconnected, BrokerTimeout);
        QVERIFY(broker.start());
        Subscriber watcher(broker.port);
        QTRY_VERIFY_WITH_TIMEOUT(watcher.subscribed(), BrokerTimeout);
        Clock::advance(MqttPublisher::FirstRetryMSecs);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), State::Connected, BrokerTimeout);
        // publishAlarms() is not called again after the restart, so this list can only come from
        // the publisher's own memory.
        QTRY_COMPARE_WITH_TIMEOUT(watcher.lastArray(QStringLiteral("/alarms")), alarms,
                                  BrokerTimeout);

        // Subscribes when both documents have been sent, to show that the new broker has stored
        // them and did not merely pass them on.
        Subscriber later(broker.port);
        QTRY_COMPARE_WITH_TIMEOUT(later.count(QStringLiteral("/status")), 1, BrokerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(later.count(QStringLiteral("/alarms")), 1, BrokerTimeout);
        QVERIFY(later.messages(QStringLiteral("/status")).first().retained);
        QCOMPARE(later.lastObject(QStringLiteral("/status")).value(QLatin1String("state")),
                 QStringLiteral("online"));
        QVERIFY(later.messages(QStringLiteral("/alarms")).first().retained);
        QCOMPARE(later.lastArray(QStringLiteral("/alarms")), alarms);
    }

    void brokerRestartLosesNoEvent()
    {
        Broker broker;
        QVERIFY(broker.start());
        // Held by pointer so that it can be dropped before the second broker starts; it must
        // collect from the first one only.
        auto before = std::make_unique<Subscriber>(broker.port);
        QTRY_VERIFY_WITH_TIMEOUT(before->subscribed(), BrokerTimeout);
        MqttPublisher publisher(brokerSettings(broker));
        publisher.start(T0);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), State::Connected, BrokerTimeout);

        // Killed with events on their way, then more while it is away.
        for (int i = 1; i <= 40; ++i)
            publisher.publishEvent(numberedEvent(i));
        broker.kill();
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), State::Disconnected, BrokerTimeout);
        QCOMPARE(publisher.reason(), QStringLiteral("connection lost"));
        // What the broker acknowledged is the publisher's to forget; the broker may have died
        // before passing all of it on, which no publisher can know without the broker's
        // persistence, so the test asks nothing of it.
        const int acknowledged = 40 - publisher.eventsQueued();
        // These come after the acknowledged count is taken, so that count covers the first 40
        // alone. If 25 of those were still queued, 15 were acknowledged, and the second broker
        // must receive 16 to 80.
        for (int i = 41; i <= 80; ++i)
            publisher.publishEvent(numberedEvent(i));
        // Copied before the subscriber goes, to be held against the acknowledged count below.
        const QVector<int> delivered = before->eventSequence();
        before.reset();

        QVERIFY(broker.start());
        Subscriber after(broker.port);
        QTRY_VERIFY_WITH_TIMEOUT(after.subscribed(), BrokerTimeout);
        Clock::advance(MqttPublisher::FirstRetryMSecs);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), State::Connected, BrokerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.eventsQueued(), 0, BrokerTimeout);

        // Every event the first broker had not acknowledged goes again, in order, each once.
        QTRY_COMPARE_WITH_TIMEOUT(after.eventSequence(), range(acknowledged + 1, 80),
                                  BrokerTimeout);
        // Twice only what was in flight: passed on, its acknowledgement lost with the broker.
        int twice = 0;
        // A sequence above the acknowledged count reached the first subscriber and is sent again
        // to the second. With 15 acknowledged and 1 to 18 delivered, 16, 17 and 18 come twice.
        for (int seq : delivered) {
            // Events 41 and up were published after the first broker had died, so it cannot have
            // delivered them.
            QVERIFY2(seq <= 40, qPrintable(QString::number(seq)));
            twice += seq > acknowledged;
        }
        // No more than EventsInFlight events may be out without an acknowledgement, which limits
        // how many can be repeated.
        QVERIFY2(twice <= MqttPublisher::EventsInFlight, qPrintable(QString::number(twice)));
        QCOMPARE(publisher.eventsDropped(), quint64(0));
    }

    void eventQueueDropsOldest()
    {
        Broker broker;
        MqttPublisher publisher(brokerSettings(broker));
        publisher.start(T0);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), State::Disconnected, BrokerTimeout);
        const int bound = MqttPublisher::EventQueueBound;
        // Five more than fit. Each further event pushes out the oldest, so 1 to 5 are lost and
        // counted.
        for (int i = 1; i <= bound + 5; ++i)
            publisher.publishEvent(numberedEvent(i));
        QCOMPARE(publisher.eventsQueued(), bound);
        QCOMPARE(publisher.eventsDropped(), quint64(5));

        QVERIFY(broker.start());
        Subscriber watcher(broker.port);
        QTRY_VERIFY_WITH_TIMEOUT(watcher.subscribed(), BrokerTimeout);
        Clock::advance(MqttPublisher::FirstRetryMSecs);
        // A longer limit than elsewhere, because a full queue has to pass through a few events in
        // flight at a time.
        QTRY_COMPARE_WITH_TIMEOUT(publisher.eventsQueued(), 0, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.count(QStringLiteral("/events")), bound, BrokerTimeout);
        // Numbers are given when an event is published, not when it is sent, so the loss shows as
        // a sequence that begins at 6.
        QCOMPARE(watcher.eventSequence(), range(6, bound + 5));
    }

    void password_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("reason");
        QTest::newRow("right") << "station"
                               << "s3cret-word" << State::Connected << "";
        // Mosquitto says "not authorised" to a password it does not know, under v5 as well.
        QTest::newRow("wrong") << "station"
                               << "wrong-word" << State::Disconnected
                               << "wrong user name or password, or not authorised";
        // Without a user name the reason does not speak of a wrong one; only the authorisation is
        // left to name.
        QTest::newRow("none") << ""
                              << "" << State::Disconnected << "not authorised";
    }
    void password()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(State, state);
        QFETCH(QString, reason);
        Broker broker;
        // Set before start(), so the broker asks for the password from its first connection on.
        broker.requirePassword(QStringLiteral("station"), QStringLiteral("s3cret-word"));
        QVERIFY(broker.start());

        // The password comes from a file named in the settings, as a lab would keep it.
        QTemporaryDir dir;
        const QString pwFile = dir.filePath(QStringLiteral("mqtt-password"));
        {
            QFile f(pwFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(password.toUtf8() + '\n');
        }
        const QString iniFile = dir.filePath(QStringLiteral("Kovrel.ini"));
        {
            // QSettings writes the file at the latest when it is destroyed, so the block has to
            // end before SettingsReader opens it.
            QSettings ini(iniFile, QSettings::IniFormat);
            ini.setValue(QStringLiteral("mqtt/host"),
                         QString(BrokerAddress + QLatin1Char(':') + QString::number(broker.port)));
            ini.setValue(QStringLiteral("mqtt/topic"), Topic);
            ini.setValue(QStringLiteral("mqtt/username"), username);
            ini.setValue(QStringLiteral("mqtt/passwordFile"), pwFile);
        }

        debugLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepDebugLines);
        MqttPublisher publisher(MqttSettings::fromSettings(SettingsReader(iniFile)));
        publisher.start(T0);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), state, BrokerTimeout);
        // The capture spans reading the settings, connecting and the broker's answer, the steps in
        // which the password is handled.
        qInstallMessageHandler(previous);
        QCOMPARE(publisher.reason(), reason);
        if (state == State::Disconnected) {
            QCOMPARE(
                publisher.stateText(),
                QStringLiteral("MQTT %1:%2: %3").arg(BrokerAddress).arg(broker.port).arg(reason));
        }
        // Without a captured line the search below would pass without having tested anything.
        QVERIFY(!debugLines.isEmpty());
        // Each line contains the empty string, so the row without a password has to be left out.
        if (!password.isEmpty()) {
            // The wrong password is searched for as well as the right one; neither may appear in a
            // message.
            for (const QString &line : qAsConst(debugLines))
                QVERIFY2(!line.contains(password), qPrintable(line));
        }
    }

    void refusalNamed_data()
    {
        QTest::addColumn<QByteArray>("v5Connack");
        QTest::addColumn<QByteArray>("v311Connack");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QByteArray>("levels");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("reason");
        // A v3.1.1 broker refuses the v5 CONNECT with its own code 1 and no properties.
        const QByteArray noV5 = bytes({0x20, 0x02, 0x00, 0x01});
        // The levels expected from AnsweringBroker: a refusal in v5 terms ends the attempt, while
        // the 3.1.1 style refusal is followed by a second CONNECT at level 4.
        const QByteArray v5 = bytes({5});
        const QByteArray v5ThenV311 = bytes({5, 4});
        // The v5 replies are one byte longer than the 3.1.1 ones, for the length of the
        // properties, hence 0x03 against 0x02 in second place. The empty 3.1.1 reply is not asked
        // for in these rows.
        QTest::newRow("v5: bad user name or password")
            << bytes({0x20, 0x03, 0x00, 0x86, 0x00}) << QByteArray() << "station" << v5
            << State::Disconnected << "bad user name or password";
        // This row and the next get the same reply; only the user name differs, and it alone
        // decides which reason is shown.
        QTest::newRow("v5: not authorised, with a user name")
            << bytes({0x20, 0x03, 0x00, 0x87, 0x00}) << QByteArray() << "station" << v5
            << State::Disconnected << "wrong user name or password, or not authorised";
        QTest::newRow("v5: not authorised, without")
            << bytes({0x20, 0x03, 0x00, 0x87, 0x00}) << QByteArray() << "" << v5
            << State::Disconnected << "not authorised";
        QTest::newRow("v5: banned")
            << bytes({0x20, 0x03, 0x00, 0x8a, 0x00}) << QByteArray() << "station" << v5
            << State::Disconnected << "banned by the broker";
        QTest::newRow("v5: accepted") << bytes({0x20, 0x03, 0x00, 0x00, 0x00}) << QByteArray()
                                      << "station" << v5 << State::Connected << "";
        QTest::newRow("3.1.1: accepted") << noV5 << bytes({0x20, 0x02, 0x00, 0x00}) << "station"
                                         << v5ThenV311 << State::Connected << "";
        QTest::newRow("3.1.1: code 4")
            << noV5 << bytes({0x20, 0x02, 0x00, 0x04}) << "station" << v5ThenV311
            << State::Disconnected << "bad user name or password";
        QTest::newRow("3.1.1: code 5, with a user name")
            << noV5 << bytes({0x20, 0x02, 0x00, 0x05}) << "station" << v5ThenV311
            << State::Disconnected << "wrong user name or password, or not authorised";
        QTest::newRow("3.1.1: code 5, without")
            << noV5 << bytes({0x20, 0x02, 0x00, 0x05}) << "" << v5ThenV311 << State::Disconnected
            << "not authorised";
    }
    // v5 first, 3.1.1 at once when the broker refuses v5; each refusal named for its cause.
    void refusalNamed()
    {
        QFETCH(QByteArray, v5Connack);
        QFETCH(QByteArray, v311Connack);
        QFETCH(QString, username);
        QFETCH(State, state);
        // Keyed by protocol level, so the reply depends on what the publisher offers and not on
        // the order of the connections.
        AnsweringBroker broker({{5, v5Connack}, {4, v311Connack}});
        MqttSettings settings;
        settings.host = BrokerAddress;
        settings.port = broker.port();
        settings.topic = Topic;
        settings.username = username;
        // Set in the rows without a user name too, so it is the name and not the password that
        // decides the wording.
        settings.password = QStringLiteral("s3cret-word");
        MqttPublisher publisher(settings);
        QSignalSpy states(&publisher, &MqttPublisher::stateChanged);
        publisher.start(T0);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), state, BrokerTimeout);
        QTEST(publisher.reason(), "reason");
        // The clock is not advanced in this test, so a level 4 behind the 5 also shows that the
        // second attempt did not wait for a retry delay.
        QTEST(broker.levels, "levels");
        // The refused v5 attempt is not shown.
        QCOMPARE(states.count(), 2);
        // With a count of two, the other change is the final state; a Disconnected between the v5
        // and the 3.1.1 attempt would make it more.
        QCOMPARE(states.at(0).at(0).value<State>(), State::Connecting);
    }

    // With the broker gone, attempts at 1 s, then 2, 4, 8 and 16 s apart, then every 30 s.
    void backOff()
    {
        // Each attempt is answered with a refusal, so no connection succeeds and the delay has no
        // reason to start again from its first value.
        AnsweringBroker broker({{5, bytes({0x20, 0x03, 0x00, 0x88, 0x00})}});
        MqttSettings settings;
        settings.host = BrokerAddress;
        settings.port = broker.port();
        settings.topic = Topic;
        MqttPublisher publisher(settings);
        // Installed before start(), so that the first attempt's line is counted as well.
        const DebugLines lines;
        const QString attempt = QStringLiteral("MQTT connecting with");
        publisher.start(T0);
        QTRY_COMPARE_WITH_TIMEOUT(broker.hangUps, 1, BrokerTimeout);
        QCOMPARE(publisher.reason(), QStringLiteral("broker unavailable"));
        // Sums of the delays: 1, 1+2=3, 3+4=7, 7+8=15, 15+16=31, then 30 more each time. The next
        // would be 151, just past the end of the loop.
        const QVector<int> due{1, 3, 7, 15, 31, 61, 91, 121};
        for (int second = 1; second <= 150; ++second) {
            Clock::advance(1000);
            // An attempt starts on the clock's tick, its debug line at once.
            const int attempts = 1 + int(std::count_if(due.cbegin(), due.cend(),
                                                       [&](int s) { return s <= second; }));
            // Compared at each second without waiting, so an attempt that comes too early fails as
            // well as one that comes late. At second 10 the due times 1, 3 and 7 have passed,
            // which with the attempt at start makes 4.
            QCOMPARE(DebugLines::count(attempt), attempts);
            // The publisher has taken its refusal once the broker sees it hang up.
            if (due.contains(second)) {
                // The clock stands still during this wait, so the refusal is handled in the second
                // the attempt was made and the next delay counts from there.
                QTRY_COMPARE_WITH_TIMEOUT(broker.hangUps, attempts, BrokerTimeout);
                // One CONNECT for each attempt: this refusal does not lead to a second try with
                // 3.1.1.
                QCOMPARE(broker.levels.size(), attempts);
            }
        }
    }

    // Accepts the connection and never answers, as a hung broker would.
    void silentBroker()
    {
        // The connection is taken by the listening socket, but the test does not accept or read
        // it, so the CONNECT stays unanswered.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress(BrokerAddress), 0));
        MqttSettings settings;
        settings.host = BrokerAddress;
        settings.port = silent.serverPort();
        settings.topic = Topic;
        MqttPublisher publisher(settings);
        publisher.start(T0);
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), BrokerTimeout);
        // The TCP connection alone must not count as connected; that takes the broker's answer.
        QCOMPARE(publisher.state(), State::Connecting);
        publisher.publishEvent(numberedEvent(1));
        // Just past ten seconds of clock time; as the timeout follows Clock, the test does not
        // wait that long itself.
        Clock::advance(10001);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), State::Disconnected, BrokerTimeout);
        QCOMPARE(publisher.reason(), QStringLiteral("no answer from the broker"));
        // Published while connecting, the event is neither dropped nor lost with the failed
        // attempt.
        QCOMPARE(publisher.eventsQueued(), 1);
    }

    void tls_data()
    {
        QTest::addColumn<QString>("ca");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("reason");
        // The column holds a file name without its ending: tls() adds ".crt" and looks in the
        // broker's directory.
        QTest::newRow("broker's CA") << "ca" << State::Connected << "";
        QTest::newRow("another CA") << "other" << State::Disconnected << "TLS failure";
        // No file of this name is made, and the reason must name the file rather than a general
        // TLS failure.
        QTest::newRow("no CA file") << "missing" << State::Disconnected << "CA file not readable";
    }
    void tls()
    {
        QFETCH(QString, ca);
        QFETCH(State, state);
        QFETCH(QString, reason);
        Broker broker;
        // Called before start(), so that the certificates exist when the broker comes up.
        QVERIFY2(!broker.useTls().isEmpty(), "openssl could not make the test certificates");
        QVERIFY(broker.start());
        // Makes a second CA that has not signed the broker's certificate: the file is readable,
        // but the check of the broker against it must fail.
        if (ca == QLatin1String("other"))
            QVERIFY(!broker.makeCa(ca).isEmpty());
        MqttSettings settings = brokerSettings(broker);
        settings.caFile = broker.dir.filePath(ca + QStringLiteral(".crt"));
        MqttPublisher publisher(settings);
        publisher.start(T0);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.state(), state, BrokerTimeout);
        QCOMPARE(publisher.reason(), reason);
        if (state == State::Connected) {
            publisher.publishEvent(numberedEvent(1));
            // The queue empties only on the broker's acknowledgement, so data has passed both ways
            // over TLS.
            QTRY_COMPARE_WITH_TIMEOUT(publisher.eventsQueued(), 0, BrokerTimeout);
        }
    }
};

// Runs on a QCoreApplication, which gives sockets and signals their event loop without needing a
// display.
QTEST_GUILESS_MAIN(TstMqttPublisher)
#include "tst_mqttpublisher.moc"
