#include "stationfixture.h"

#include "alarm/alarmbook.h"
#include "alarm/alarmconditions.h"
#include "core/recordtime.h"
#include "core/stationsettings.h"
#include "kovrelversion.h"
#include "monitor/mqttpublisher.h"
#include "mqttbroker.h"
#include "station/stationmodel.h"

#include <QJsonArray>
#include <QSettings>
#include <QStatusBar>

// The station publishing to a Mosquitto broker of the test's own while it runs against the
// simulated chamber: what a lab's dashboard receives, and a broker that goes and comes back
// without the poll noticing.

namespace {

const QString ChamberAddress = QStringLiteral("127.0.22.1");
const QString BrokerAddress = QStringLiteral("127.0.22.2");
const QString Topic = QStringLiteral("kovrel/station-test");

using MqttTest::BrokerTimeout;
using State = MqttPublisher::State;

QJsonObject object(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// Without the publisher's own number of an event ("seq"), what the record holds.
QVector<QJsonObject> objects(const QVector<MqttTest::MqttTestSubscriber::Message> &messages)
{
    QVector<QJsonObject> out;
    for (const auto &m : messages) {
        out.append(object(m.payload));
        out.last().remove(QStringLiteral("seq"));
    }
    return out;
}

} // namespace

class TestStationMqtt : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void noBrokerSetNoPublisher();
    void publishesStatusReadingsEventsAlarms();
    void brokerRestartLosesNoEvent();
    void wrongPasswordSaidInStatusBar();
    void japaneseTopicAsWritten();

private:
    MBEMain *w() const { return station->window.get(); }
    // Starts the station on its own chamber, publishing to broker through --mqtt.
    bool startStation(const MqttTest::MqttTestBroker &broker);
    QLabel *stateLabel() const { return station->widget<QLabel>(QStringLiteral("MqttState")); }
    QString brokerText(const MqttTest::MqttTestBroker &broker) const
    {
        return BrokerAddress + QLatin1Char(':') + QString::number(broker.port);
    }

    // Keeps count of the full poll cycles and the last one's readings.
    void watchCycles();

    QTemporaryDir config;
    std::unique_ptr<StationFixture> station;
    int cycles = 0;
    qint64 lastMSecs = 0;
    ReadingsRow lastRow;
};

void TestStationMqtt::initTestCase()
{
    QVERIFY2(!MqttTest::executable(QStringLiteral("mosquitto")).isEmpty(),
             "the mosquitto broker is not installed (scripts/install-deps)");
    QVERIFY(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    QCOMPARE(StationSettings::settingsFile(), config.filePath(QStringLiteral("Kovrel/Kovrel.ini")));
}

void TestStationMqtt::init()
{
    QFile::remove(StationSettings::settingsFile());
    QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
    file.setValue(QStringLiteral("mqtt/topic"), Topic);
}

void TestStationMqtt::cleanup()
{
    station.reset();
    QFile::remove(StationSettings::settingsFile());
}

bool TestStationMqtt::startStation(const MqttTest::MqttTestBroker &broker)
{
    station.reset(new StationFixture(ChamberAddress));
    station->baseSettings.logFolder = station->dir.filePath(QStringLiteral("logs"));
    station->baseSettings.mqttBroker =
        StationSettings::fromArguments(
            {QStringLiteral("Kovrel"), QStringLiteral("--mqtt"), brokerText(broker)})
            .mqttBroker;
    if (!station->start())
        return false;
    station->sim.setTimeConstant(1e12);
    return true;
}

void TestStationMqtt::watchCycles()
{
    cycles = 0;
    connect(w(), &MBEMain::ReadingsTaken, this, [this](qint64 msecs, const ReadingsRow &row) {
        ++cycles;
        lastMSecs = msecs;
        lastRow = row;
    });
}

void TestStationMqtt::noBrokerSetNoPublisher()
{
    // The rest of the mqtt keys without a host start nothing.
    {
        QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("mqtt/username"), QStringLiteral("station"));
        file.setValue(QStringLiteral("mqtt/password"), QStringLiteral("secret"));
    }
    station.reset(new StationFixture(ChamberAddress));
    QVERIFY(station->start());
    QVERIFY(station->pollCycles(1));
    QVERIFY(!w()->mqtt());
    QVERIFY(!stateLabel());
    QVERIFY(!w()->findChild<MqttPublisher *>());
}

void TestStationMqtt::publishesStatusReadingsEventsAlarms()
{
    MqttTest::MqttTestBroker broker(BrokerAddress);
    QVERIFY(broker.start());
    MqttTest::MqttTestSubscriber dashboard(BrokerAddress, broker.port, Topic);
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.subscribed(), BrokerTimeout);

    QVERIFY(startStation(broker));
    QVERIFY(w()->mqtt());
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->state(), State::Connected, BrokerTimeout);
    QCOMPARE(stateLabel()->text(), QStringLiteral("MQTT %1: connected").arg(brokerText(broker)));
    QCOMPARE(stateLabel()->parentWidget(), w()->statusbar);

    QTRY_VERIFY_WITH_TIMEOUT(dashboard.count(QStringLiteral("/status")) == 1, BrokerTimeout);
    const auto status = dashboard.messages(QStringLiteral("/status"))[0];
    QVERIFY(status.retained || status.qos == 1);
    QCOMPARE(object(status.payload).value(QLatin1String("state")).toString(),
             QStringLiteral("online"));
    QCOMPARE(object(status.payload).value(QLatin1String("version")).toString(),
             QStringLiteral(KOVREL_VERSION));
    QVERIFY(object(status.payload)
                .value(QLatin1String("started"))
                .toString()
                .startsWith(QDateTime::fromMSecsSinceEpoch(StationFixture::T0)
                                .toString(QStringLiteral("yyyy-MM-dd"))));

    // The dashboard learns of the start as the event file does: the start, then the shutters
    // closed at start.
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.count(QStringLiteral("/events")) >= 2, BrokerTimeout);
    const QVector<QJsonObject> opening = objects(dashboard.messages(QStringLiteral("/events")));
    QCOMPARE(opening[0].value(QLatin1String("kind")).toString(), QStringLiteral("station start"));
    QCOMPARE(opening[1].value(QLatin1String("kind")).toString(), QStringLiteral("shutter"));
    QCOMPARE(opening[1].value(QLatin1String("value")).toString(), QStringLiteral("0000000"));
    QCOMPARE(dashboard.eventSequence().mid(0, 2), (QVector<int>{1, 2}));

    // The readings of a poll cycle, as the panel shows them.
    station->sim.setValue(1, 612.5);
    watchCycles();
    QVERIFY(station->pollCycles(2));
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.count(QStringLiteral("/readings")) >= 2, BrokerTimeout);
    const QJsonObject readings = dashboard.lastObject(QStringLiteral("/readings"));
    QCOMPARE(readings, lastRow.toJson(lastMSecs, w()->StartMSecs));
    const QJsonObject channels = readings.value(QLatin1String("channels")).toObject();
    QCOMPARE(channels.size(), 9);
    QCOMPARE(channels.value(QLatin1String("Be")).toObject(),
             (QJsonObject{{QStringLiteral("measured"), 612.5},
                          {QStringLiteral("set_point"), QJsonValue()},
                          {QStringLiteral("ramp"), false}}));
    QCOMPARE(channels.value(QLatin1String("Pre Ch")).toObject().value(QLatin1String("measured")),
             QJsonValue(25.0));
    QCOMPARE(readings.value(QLatin1String("shutters")).toString(), QStringLiteral("0000000"));
    QVERIFY(readings.value(QLatin1String("program")).isNull());
    QVERIFY(readings.value(QLatin1String("elapsed_s")).isDouble());
    QCOMPARE(readings.value(QLatin1String("time")).toString(), RecordTime::iso(lastMSecs));
    QCOMPARE(readings.value(QLatin1String("elapsed_s")).toDouble(),
             double(lastMSecs - w()->StartMSecs) / 1000.0);

    // The operator opens Ga's shutter.
    QSignalSpy events(w()->model(), &StationModel::eventRecorded);
    const int eventsBefore = dashboard.count(QStringLiteral("/events"));
    station->click(QStringLiteral("CS02"));
    QVERIFY(
        station->receivedEndsWith(StationWire::ShutterPrefix + StationWire::shutterCommand(0x02)));
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.count(QStringLiteral("/events")) > eventsBefore,
                             BrokerTimeout);
    const QVector<QJsonObject> published = objects(dashboard.messages(QStringLiteral("/events")));
    QCOMPARE(published.last().value(QLatin1String("kind")).toString(), QStringLiteral("shutter"));
    QCOMPARE(published.last().value(QLatin1String("value")).toString(), QStringLiteral("0100000"));
    QCOMPARE(published.last().value(QLatin1String("source")).toString(),
             QStringLiteral("operator"));
    QCOMPARE(published.last(), events.last()[0].value<RecordEvent>().toJson());

    // Si's controller answers with errors: an alarm, as an event and in the retained list.
    station->sim.setErrorUnit(3, true);
    QVERIFY(
        station->pollUntil([&] { return w()->alarmBook()->isActive(Alarm::Kind::NoReading, 2); }));
    QTRY_VERIFY_WITH_TIMEOUT(
        dashboard.lastObject(QStringLiteral("/events")).value(QLatin1String("kind")) ==
            QStringLiteral("alarm raised"),
        BrokerTimeout);
    QCOMPARE(dashboard.lastObject(QStringLiteral("/events")).value(QLatin1String("channel")),
             QJsonValue(QStringLiteral("Si")));
    QTRY_VERIFY_WITH_TIMEOUT(
        !dashboard.messages(QStringLiteral("/alarms")).isEmpty() &&
            QJsonDocument::fromJson(dashboard.messages(QStringLiteral("/alarms")).last().payload)
                    .array()
                    .size() == 1,
        BrokerTimeout);
    const QJsonArray alarms =
        QJsonDocument::fromJson(dashboard.messages(QStringLiteral("/alarms")).last().payload)
            .array();
    QCOMPARE(alarms, w()->alarmBook()->toJson());
    QCOMPARE(alarms[0].toObject().value(QLatin1String("kind")).toString(),
             QStringLiteral("no reading"));

    // The station goes without a word: the broker says it is offline.
    station.reset();
    QTRY_VERIFY_WITH_TIMEOUT(
        dashboard.lastObject(QStringLiteral("/status")).value(QLatin1String("state")).toString() ==
            QStringLiteral("offline"),
        BrokerTimeout);
}

void TestStationMqtt::brokerRestartLosesNoEvent()
{
    MqttTest::MqttTestBroker broker(BrokerAddress);
    QVERIFY(broker.start());
    auto before = std::make_unique<MqttTest::MqttTestSubscriber>(BrokerAddress, broker.port, Topic);
    QTRY_VERIFY_WITH_TIMEOUT(before->subscribed(), BrokerTimeout);
    QVERIFY(startStation(broker));
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->state(), State::Connected, BrokerTimeout);
    // What the start recorded has reached the broker.
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->eventsQueued(), 0, BrokerTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(before->count(QStringLiteral("/events")) > 0, BrokerTimeout);
    const int startEvents = before->count(QStringLiteral("/events"));
    QSignalSpy events(w()->model(), &StationModel::eventRecorded);
    watchCycles();

    // Shutter commands before, while and after the broker is away; the poll goes on.
    const QStringList buttons = {QStringLiteral("CS01"), QStringLiteral("CS02"),
                                 QStringLiteral("CS03"), QStringLiteral("CS04")};
    for (const QString &b : buttons)
        station->click(b);
    QVERIFY(station->pollCycles(1));
    // The broker takes an event before it passes it on: the first subscriber has them all
    // before the broker goes.
    QTRY_VERIFY_WITH_TIMEOUT(
        before->count(QStringLiteral("/events")) >= startEvents + buttons.size(), BrokerTimeout);
    broker.kill();
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->state(), State::Disconnected, BrokerTimeout);
    QCOMPARE(stateLabel()->text(),
             QStringLiteral("MQTT %1: connection lost").arg(brokerText(broker)));
    const quint64 droppedBefore = w()->mqtt()->readingsDropped();
    for (const QString &b : buttons) {
        station->click(b);
        QVERIFY(station->pollCycles(2));
    }
    QCOMPARE(cycles, 1 + 2 * buttons.size());
    QVERIFY(w()->mqtt()->readingsDropped() >= droppedBefore + 2 * buttons.size());
    QVERIFY(w()->mqtt()->eventsQueued() >= buttons.size());
    const QVector<QJsonObject> delivered =
        objects(before->messages(QStringLiteral("/events"))).mid(startEvents);
    before.reset();

    QVERIFY(broker.start());
    MqttTest::MqttTestSubscriber after(BrokerAddress, broker.port, Topic);
    QTRY_VERIFY_WITH_TIMEOUT(after.subscribed(), BrokerTimeout);
    Clock::advance(MqttPublisher::LastRetryMSecs);
    QVERIFY(station->pollCycles(1));
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->state(), State::Connected, BrokerTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->eventsQueued(), 0, BrokerTimeout);
    station->click(QStringLiteral("CS05"));
    QVERIFY(station->pollCycles(1));
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->eventsQueued(), 0, BrokerTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!after.messages(QStringLiteral("/events")).isEmpty() &&
                                 object(after.messages(QStringLiteral("/events")).last().payload)
                                         .value(QLatin1String("value")) ==
                                     QStringLiteral("0000100"),
                             BrokerTimeout);

    // At least once and in order: what the first broker passed on, then the rest from the
    // first event it had not acknowledged.
    QVector<QJsonObject> recorded;
    for (const QList<QVariant> &args : events)
        recorded.append(args[0].value<RecordEvent>().toJson());
    const QVector<QJsonObject> resent = objects(after.messages(QStringLiteral("/events")));
    QVERIFY(!resent.isEmpty());
    // The broker acknowledges an event before it passes it on, so the start's last events may
    // reach the first subscriber after the spy began; from the spy's first event on, the
    // subscriber got what was recorded, in order.
    const int firstSeen = delivered.indexOf(recorded.first());
    const QVector<QJsonObject> deliveredSince =
        firstSeen < 0 ? QVector<QJsonObject>() : delivered.mid(firstSeen);
    QCOMPARE(deliveredSince, recorded.mid(0, deliveredSince.size()));
    const int from = recorded.indexOf(resent.first());
    QVERIFY(from >= 0 && from <= deliveredSince.size());
    QCOMPARE(resent, recorded.mid(from));
    QCOMPARE(w()->mqtt()->eventsDropped(), quint64(0));
}

void TestStationMqtt::wrongPasswordSaidInStatusBar()
{
    MqttTest::MqttTestBroker broker(BrokerAddress);
    broker.requirePassword(QStringLiteral("station"), QStringLiteral("s3cret-word"));
    QVERIFY(broker.start());
    {
        QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("mqtt/username"), QStringLiteral("station"));
        file.setValue(QStringLiteral("mqtt/password"), QStringLiteral("wrong-word"));
    }
    QVERIFY(startStation(broker));
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->state(), State::Disconnected, BrokerTimeout);
    QCOMPARE(stateLabel()->text(),
             QStringLiteral("MQTT %1: wrong user name or password, or not authorised")
                 .arg(brokerText(broker)));
    QCOMPARE(stateLabel()->styleSheet(), QStringLiteral("color: rgb(200, 0, 0);"));
    // The poll is not held up by the refusal.
    watchCycles();
    QVERIFY(station->pollCycles(2));
    QCOMPARE(cycles, 2);
}

// The topic as the operator's editor wrote it into the settings file, in UTF-8: the lab's
// dashboard receives on it, and the state says connected only because it does.
void TestStationMqtt::japaneseTopicAsWritten()
{
    const QString topic = QStringLiteral("lab/チャンバー");
    {
        QFile file(StationSettings::settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[mqtt]\n; the chamber's own topic\ntopic=" + topic.toUtf8() + '\n');
    }
    MqttTest::MqttTestBroker broker(BrokerAddress);
    QVERIFY(broker.start());
    MqttTest::MqttTestSubscriber dashboard(BrokerAddress, broker.port, topic);
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.subscribed(), BrokerTimeout);
    QVERIFY(startStation(broker));
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->state(), State::Connected, BrokerTimeout);
    QCOMPARE(w()->mqtt()->topic(), topic);
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.count(QStringLiteral("/status")), 1, BrokerTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->eventsQueued(), 0, BrokerTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.count(QStringLiteral("/events")) >= 2, BrokerTimeout);
    QVERIFY(station->pollCycles(2));
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.count(QStringLiteral("/readings")) >= 2, BrokerTimeout);
}

QTEST_MAIN(TestStationMqtt)
#include "tst_stationmqtt.moc"
