/*
 * Checks the station's MQTT side from the receiving end: a test writes the settings file, starts a
 * broker and subscribers, then starts the station and drives it with polls and button clicks. What
 * the subscribers collected is then compared with what the window, its model and its alarm book
 * hold. Settings must be in place before the station starts, and subscribers come first where the
 * opening messages matter. Network results are waited for with QTRY checks, which keep the event
 * loop running, while poll time goes by the station's own Clock. The fixture, the cycle counters
 * and the temporary settings folder are shared by the tests, with the station and file renewed
 * around each.
 */
#include "stationfixture.h"

#include "alarm/alarmbook.h"
#include "alarm/alarmconditions.h"
#include "core/recordtime.h"
#include "core/stationsettings.h"
#include "kovrelversion.h"
#include "monitor/mqttpublisher.h"
#include "mqttbroker.h"
#include "station/stationmodel.h"
#include "store/conditions.h"

#include <QJsonArray>
#include <QSettings>
#include <QStatusBar>

// The station publishing to a Mosquitto broker of the test's own while it runs against the
// simulated chamber: what a lab's dashboard receives, and a broker that goes and comes back
// without the poll noticing.

namespace {

// Chamber and broker sit on loopback addresses of their own, so the two servers cannot be mistaken
// for each other in one run.
const QString ChamberAddress = QStringLiteral("127.0.22.1");
const QString BrokerAddress = QStringLiteral("127.0.22.2");
// Node further down holds this topic with its slash turned into an underscore, so the two have to
// be changed together.
const QString Topic = QStringLiteral("kovrel/station-test");

using MqttTest::BrokerTimeout;
using State = MqttPublisher::State;

// A payload that is no JSON object gives an empty one. Looking up a key in it then yields an
// undefined value, so a comparison fails or a QTRY check goes on waiting.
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
        // The recorded events carry no such number, so whole objects could not be compared with it
        // left in. Removing a key that is absent does nothing, which lets readings documents pass
        // through here as well.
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
    void readingsAtInterval_data();
    void readingsAtInterval();
    void homeAssistantDiscovery_data();
    void homeAssistantDiscovery();

private:
    // Valid only between a successful start and station.reset(): the fixture is dereferenced
    // without a check, so a test that ends the station itself must not call this afterwards.
    MBEMain *w() const { return station->window.get(); }
    // Starts the station on its own chamber, publishing to broker through --mqtt, with the
    // state file's lines (channels out of use) when given.
    bool startStation(const MqttTest::MqttTestBroker &broker,
                      const QByteArray &stateFile = QByteArray());
    // Null when the station runs without a publisher, which noBrokerSetNoPublisher relies on.
    QLabel *stateLabel() const { return station->widget<QLabel>(QStringLiteral("MqttState")); }
    QString brokerText(const MqttTest::MqttTestBroker &broker) const
    {
        // The same host:port text is handed to --mqtt and expected back in the status bar label.
        return BrokerAddress + QLatin1Char(':') + QString::number(broker.port);
    }

    // Keeps count of the full poll cycles and the last one's readings.
    void watchCycles();

    // Lives as long as the test object, so one folder serves all tests and their settings never
    // touch those of the user who runs them.
    QTemporaryDir config;
    // Resetting it ends the station and its broker connection; two tests do so on purpose to see
    // the status go offline.
    std::unique_ptr<StationFixture> station;
    int cycles = 0;
    // This and lastRow mean something only once a cycle has been counted since watchCycles().
    qint64 lastMSecs = 0;
    ReadingsRow lastRow;
};

void TestStationMqtt::initTestCase()
{
    // A failure in initTestCase keeps Qt Test from running the test functions, so a missing broker
    // is told once, with its cause, instead of as a row of time-outs.
    QVERIFY2(!MqttTest::executable(QStringLiteral("mosquitto")).isEmpty(),
             "the mosquitto broker is not installed (scripts/install-deps)");
    QVERIFY(config.isValid());
    // On Linux QStandardPaths takes the configuration folder from this variable, but not in its
    // test mode, which has a fixed folder of its own. Hence the mode is switched off, and the path
    // is checked before a test removes or writes the file.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    QCOMPARE(StationSettings::settingsFile(), config.filePath(QStringLiteral("Kovrel/Kovrel.ini")));
}

void TestStationMqtt::init()
{
    // Starts from an empty file, so that a user name, password or Home Assistant key set by one
    // test cannot reach the next.
    QFile::remove(StationSettings::settingsFile());
    // The values reach the disk at the latest when this object is destroyed at the end of init(),
    // before the test function begins.
    QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
    file.setValue(QStringLiteral("mqtt/topic"), Topic);
    // Every cycle's readings, unless a test asks for its own interval.
    file.setValue(QStringLiteral("mqtt/readingsInterval"), 0);
}

// Runs after a failed check too, which returns early from the test function. The test's local
// broker and subscribers are already gone by then, so a station still running here has outlived
// its broker.
void TestStationMqtt::cleanup()
{
    station.reset();
    QFile::remove(StationSettings::settingsFile());
}

// Call it after the settings file is written and the broker has its port. False means that the
// state file could not be written in full or that the fixture did not start; callers wrap it in
// QVERIFY, since w() may not be usable then.
bool TestStationMqtt::startStation(const MqttTest::MqttTestBroker &broker,
                                   const QByteArray &stateFile)
{
    station.reset(new StationFixture(ChamberAddress));
    if (!stateFile.isEmpty()) {
        // The file goes into the fixture's folder before start(), because the channels in use are
        // taken from it as the station starts.
        QFile file(station->dir.filePath(QString::fromLatin1(Conditions::DefaultFile)));
        if (!file.open(QIODevice::WriteOnly) || file.write(stateFile) != stateFile.size())
            return false;
    }
    station->baseSettings.logFolder = station->dir.filePath(QStringLiteral("logs"));
    // Going through the argument parser, with the program's name as first argument, tests the
    // reading of host and port as well; only the broker is taken from the result.
    station->baseSettings.mqttBroker =
        StationSettings::fromArguments(
            {QStringLiteral("Kovrel"), QStringLiteral("--mqtt"), brokerText(broker)})
            .mqttBroker;
    if (!station->start())
        return false;
    // With so long a time constant a simulated temperature practically stands still, so that
    // values set by a test can be compared exactly even after a set point has been sent.
    station->sim.setTimeConstant(1e12);
    return true;
}

// Call once per station: a second call would add a second connection and count each cycle twice.
// The connection ends with the window, so a new station needs a new call.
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
        // The inner block destroys the QSettings object, and so writes the keys out, before the
        // station starts.
        QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("mqtt/username"), QStringLiteral("station"));
        file.setValue(QStringLiteral("mqtt/password"), QStringLiteral("secret"));
    }
    // Uses the fixture directly, since startStation() would name a broker through --mqtt.
    station.reset(new StationFixture(ChamberAddress));
    QVERIFY(station->start());
    QVERIFY(station->pollCycles(1));
    // Looks for a publisher in three places: the window's accessor, the status bar label and the
    // window's child objects, where one would show even if the accessor did not know it.
    QVERIFY(!w()->mqtt());
    QVERIFY(!stateLabel());
    QVERIFY(!w()->findChild<MqttPublisher *>());
}

void TestStationMqtt::publishesStatusReadingsEventsAlarms()
{
    MqttTest::MqttTestBroker broker(BrokerAddress);
    QVERIFY(broker.start());
    // Subscribed before the station starts, so the opening events are caught as they are
    // published.
    MqttTest::MqttTestSubscriber dashboard(BrokerAddress, broker.port, Topic);
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.subscribed(), BrokerTimeout);

    QVERIFY(startStation(broker));
    QVERIFY(w()->mqtt());
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->state(), State::Connected, BrokerTimeout);
    QCOMPARE(stateLabel()->text(), QStringLiteral("MQTT %1: connected").arg(brokerText(broker)));
    QCOMPARE(stateLabel()->parentWidget(), w()->statusbar);

    QTRY_VERIFY_WITH_TIMEOUT(dashboard.count(QStringLiteral("/status")) == 1, BrokerTimeout);
    const auto status = dashboard.messages(QStringLiteral("/status"))[0];
    // A broker clears the retain flag when it forwards a message to a subscription that already
    // exists. This subscriber was there first, so delivery with QoS 1 is accepted in place of the
    // flag.
    QVERIFY(status.retained || status.qos == 1);
    QCOMPARE(object(status.payload).value(QLatin1String("state")).toString(),
             QStringLiteral("online"));
    QCOMPARE(object(status.payload).value(QLatin1String("version")).toString(),
             QStringLiteral(KOVREL_VERSION));
    // In the record's format, as every other time is.
    QCOMPARE(object(status.payload).value(QLatin1String("started")).toString(),
             RecordTime::iso(w()->StartMSecs));

    // The dashboard learns of the start as the event file does: the start, then the shutters
    // closed at start.
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.count(QStringLiteral("/events")) >= 2, BrokerTimeout);
    const QVector<QJsonObject> opening = objects(dashboard.messages(QStringLiteral("/events")));
    QCOMPARE(opening[0].value(QLatin1String("kind")).toString(), QStringLiteral("station start"));
    QCOMPARE(opening[1].value(QLatin1String("kind")).toString(), QStringLiteral("shutter"));
    // One digit per shutter, counted from the left, with 0 for closed.
    QCOMPARE(opening[1].value(QLatin1String("value")).toString(), QStringLiteral("0000000"));
    // The publisher numbers its events from 1 without a gap; objects() has taken that number out,
    // so it is read here from the messages themselves.
    QCOMPARE(dashboard.eventSequence().mid(0, 2), (QVector<int>{1, 2}));

    // The readings of a poll cycle, as the panel shows them.
    station->sim.setValue(1, 612.5);
    // Watching starts before the polls, so lastRow and lastMSecs belong to the cycle whose
    // document arrives last. With the interval of 0 from init() the two cycles give two documents.
    watchCycles();
    QVERIFY(station->pollCycles(2));
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.count(QStringLiteral("/readings")) >= 2, BrokerTimeout);
    const QJsonObject readings = dashboard.lastObject(QStringLiteral("/readings"));
    QCOMPARE(readings, lastRow.toJson(lastMSecs, w()->StartMSecs));
    const QJsonObject channels = readings.value(QLatin1String("channels")).toObject();
    // QJsonObject returns its keys sorted, so this is alphabetical order and not the channel order
    // of ChannelIds.
    QCOMPARE(channels.keys(),
             (QStringList{"al", "as4", "as7", "be", "ga", "in", "main", "prep", "si"}));
    // Comparing the whole object also catches a key too many or too few. QJsonValue() is null:
    // with no set point acknowledged yet the key is still there, without a number.
    QCOMPARE(channels.value(QLatin1String("be")).toObject(),
             (QJsonObject{{QStringLiteral("id"), QStringLiteral("be")},
                          {QStringLiteral("name"), QStringLiteral("Be")},
                          {QStringLiteral("unit"), QStringLiteral("degC")},
                          {QStringLiteral("measured"), 612.5},
                          {QStringLiteral("set_point"), QJsonValue()},
                          {QStringLiteral("ramp"), false}}));
    const QJsonObject prep = channels.value(QLatin1String("prep")).toObject();
    QCOMPARE(prep.value(QLatin1String("name")), QJsonValue(QStringLiteral("Pre Ch")));
    QCOMPARE(prep.value(QLatin1String("measured")), QJsonValue(25.0));
    QCOMPARE(readings.value(QLatin1String("shutters")).toString(), QStringLiteral("0000000"));
    // A missing key would give an undefined value, for which isNull() is false, so this also
    // proves that the key is present.
    QVERIFY(readings.value(QLatin1String("program")).isNull());
    QVERIFY(readings.value(QLatin1String("elapsed_s")).isDouble());
    QCOMPARE(readings.value(QLatin1String("time")).toString(), RecordTime::iso(lastMSecs));
    // Milliseconds since the start divided by 1000, so 2500 ms is published as 2.5.
    QCOMPARE(readings.value(QLatin1String("elapsed_s")).toDouble(),
             double(lastMSecs - w()->StartMSecs) / 1000.0);

    // The operator opens Ga's shutter.
    QSignalSpy events(w()->model(), &StationModel::eventRecorded);
    const int eventsBefore = dashboard.count(QStringLiteral("/events"));
    station->click(QStringLiteral("CS02"));
    // Checks the chamber's side first: the second shutter goes out as 0x02, while the event below
    // shows it as the second digit from the left, "0100000".
    QVERIFY(
        station->receivedEndsWith(StationWire::ShutterPrefix + StationWire::shutterCommand(0x02)));
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.count(QStringLiteral("/events")) > eventsBefore,
                             BrokerTimeout);
    const QVector<QJsonObject> published = objects(dashboard.messages(QStringLiteral("/events")));
    QCOMPARE(published.last().value(QLatin1String("kind")).toString(), QStringLiteral("shutter"));
    QCOMPARE(published.last().value(QLatin1String("value")).toString(), QStringLiteral("0100000"));
    QCOMPARE(published.last().value(QLatin1String("source")).toString(),
             QStringLiteral("operator"));
    // The spy sits on the model, so this compares what arrived with the very event the model
    // announced, field by field.
    QCOMPARE(published.last(), events.last()[0].value<RecordEvent>().toJson());
    QVERIFY(published.last().value(QLatin1String("channel_id")).isNull());

    // Si's controller answers with errors: an alarm, as an event and in the retained list.
    station->sim.setErrorUnit(3, true);
    // The simulator counts its units from 1 and the station its channels from 0, so unit 3 is
    // channel 2, Si. Polling goes on until the alarm is active, so the test does not depend on how
    // many failed answers that takes.
    QVERIFY(
        station->pollUntil([&] { return w()->alarmBook()->isActive(Alarm::Kind::NoReading, 2); }));
    QTRY_VERIFY_WITH_TIMEOUT(
        dashboard.lastObject(QStringLiteral("/events")).value(QLatin1String("kind")) ==
            QStringLiteral("alarm raised"),
        BrokerTimeout);
    QCOMPARE(dashboard.lastObject(QStringLiteral("/events")).value(QLatin1String("channel")),
             QJsonValue(QStringLiteral("Si")));
    QCOMPARE(dashboard.lastObject(QStringLiteral("/events")).value(QLatin1String("channel_id")),
             QJsonValue(QStringLiteral("si")));
    // The topic may have carried other lists before, so the wait is for a last list with one entry
    // and not merely for some message.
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
    QCOMPARE(alarms[0].toObject().value(QLatin1String("channel_id")),
             QJsonValue(QStringLiteral("si")));

    // The operator ramps Be from 612.5 to 700 over 10 min: the target and the first set point
    // as numbers, in degrees Celsius.
    w()->TDegEdits[0]->setText(QStringLiteral("700"));
    w()->DTimeEdits[0]->setText(QStringLiteral("10"));
    station->click(QStringLiteral("RunT01"));
    // The climb is 700 - 612.5 = 87.5 degrees in 10 min, or 8.75 a minute, so the first set point
    // is 612.5 + 8.75 = 621.25. Binary floating point holds these numbers exactly, which makes the
    // comparison with == sound.
    QVERIFY(station->pollUntil([&] { return w()->model()->acknowledgedSetPoint(0) == 621.25; }));
    const auto lastOfKind = [&](const QString &kind) {
        const QVector<QJsonObject> all = objects(dashboard.messages(QStringLiteral("/events")));
        // Searched from the newest event back, since a kind can occur more than once.
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->value(QLatin1String("kind")).toString() == kind)
                return *it;
        }
        // An empty object stands for "not received yet", which the QTRY check below waits on.
        return QJsonObject();
    };
    // The answer comes after the ramp's start and the sending of the set point. Events arrive in
    // order, so once it is here the other two can be looked up without waiting.
    QTRY_VERIFY_WITH_TIMEOUT(!lastOfKind(QStringLiteral("set point answer")).isEmpty(),
                             BrokerTimeout);
    const QJsonObject started = lastOfKind(QStringLiteral("ramp started"));
    QCOMPARE(started.value(QLatin1String("value")), QJsonValue(700.0));
    QCOMPARE(started.value(QLatin1String("unit")), QJsonValue(QStringLiteral("degC")));
    QCOMPARE(started.value(QLatin1String("channel")), QJsonValue(QStringLiteral("Be")));
    QCOMPARE(started.value(QLatin1String("channel_id")), QJsonValue(QStringLiteral("be")));
    QCOMPARE(lastOfKind(QStringLiteral("set point sent")).value(QLatin1String("value")),
             QJsonValue(621.25));
    QCOMPARE(lastOfKind(QStringLiteral("set point answer")).value(QLatin1String("value")),
             QJsonValue(QStringLiteral("ACK")));
    // The acknowledged set point shows in the readings only with a cycle finished after it.
    QVERIFY(station->pollCycles(1));
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.lastObject(QStringLiteral("/readings"))
                                  .value(QLatin1String("channels"))
                                  .toObject()
                                  .value(QLatin1String("be"))
                                  .toObject()
                                  .value(QLatin1String("set_point")),
                              QJsonValue(621.25), BrokerTimeout);

    // The station goes without a word: the broker says it is offline.
    station.reset();
    // The text comes from the last will that the broker holds for the station's connection and
    // publishes when that breaks off. Nothing below may use w(), as the window is gone.
    QTRY_VERIFY_WITH_TIMEOUT(
        dashboard.lastObject(QStringLiteral("/status")).value(QLatin1String("state")).toString() ==
            QStringLiteral("offline"),
        BrokerTimeout);
}

void TestStationMqtt::brokerRestartLosesNoEvent()
{
    MqttTest::MqttTestBroker broker(BrokerAddress);
    QVERIFY(broker.start());
    // Held by pointer so that it can be dropped before the broker returns; what the two brokers
    // passed on then stays in two separate lists.
    auto before = std::make_unique<MqttTest::MqttTestSubscriber>(BrokerAddress, broker.port, Topic);
    QTRY_VERIFY_WITH_TIMEOUT(before->subscribed(), BrokerTimeout);
    QVERIFY(startStation(broker));
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->state(), State::Connected, BrokerTimeout);
    // What the start recorded has reached the broker.
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->eventsQueued(), 0, BrokerTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(before->count(QStringLiteral("/events")) > 0, BrokerTimeout);
    // Marks where the start's events end in the subscriber's list; the spy begins after them.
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
    // Taken after the loss is noticed, so that the rise below counts cycles finished while
    // disconnected.
    const quint64 droppedBefore = w()->mqtt()->readingsDropped();
    for (const QString &b : buttons) {
        station->click(b);
        QVERIFY(station->pollCycles(2));
    }
    // One cycle before the loss and two for each of the four buttons during it: 1 + 2 * 4 = 9. A
    // poll held up by the missing broker would fall short.
    QCOMPARE(cycles, 1 + 2 * buttons.size());
    // Readings and events are treated differently while the broker is away: at least 8 readings
    // are let go, as newer ones replace them, but the 4 shutter events must stay queued.
    QVERIFY(w()->mqtt()->readingsDropped() >= droppedBefore + 2 * buttons.size());
    QVERIFY(w()->mqtt()->eventsQueued() >= buttons.size());
    // Copied out before the subscriber is destroyed. Events from the start that arrived late may
    // still stand at its head; firstSeen below skips them.
    const QVector<QJsonObject> delivered =
        objects(before->messages(QStringLiteral("/events"))).mid(startEvents);
    before.reset();

    QVERIFY(broker.start());
    // Subscribes before the publisher is led to reconnect, so that no resent event goes by unseen.
    MqttTest::MqttTestSubscriber after(BrokerAddress, broker.port, Topic);
    QTRY_VERIFY_WITH_TIMEOUT(after.subscribed(), BrokerTimeout);
    // The wait between attempts goes by Clock, so the test jumps over it instead of sitting it
    // out; the poll cycle after it lets the station act on the new time.
    Clock::advance(MqttPublisher::LastRetryMSecs);
    QVERIFY(station->pollCycles(1));
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->state(), State::Connected, BrokerTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->eventsQueued(), 0, BrokerTimeout);
    // The first four shutters were opened before the loss and closed again during it, so the fifth
    // alone is open now and the event reads "0000100".
    station->click(QStringLiteral("CS05"));
    QVERIFY(station->pollCycles(1));
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->eventsQueued(), 0, BrokerTimeout);
    // An empty queue says only that the broker has acknowledged the events. Seeing the last one at
    // the subscriber shows that the whole list is in.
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
    // Not found is handled apart, because mid() with -1 would give the whole list and not an empty
    // one.
    const QVector<QJsonObject> deliveredSince =
        firstSeen < 0 ? QVector<QJsonObject>() : delivered.mid(firstSeen);
    QCOMPARE(deliveredSince, recorded.mid(0, deliveredSince.size()));
    const int from = recorded.indexOf(resent.first());
    // An overlap is allowed, a gap is not. With 4 events delivered before the loss, resending may
    // start at index 0 to 4; a start at 5 would mean that the event at index 4 reached neither
    // subscriber.
    QVERIFY(from >= 0 && from <= deliveredSince.size());
    // From that first event on, the rest must be there once each and in the recorded order.
    QCOMPARE(resent, recorded.mid(from));
    QCOMPARE(w()->mqtt()->eventsDropped(), quint64(0));
}

void TestStationMqtt::wrongPasswordSaidInStatusBar()
{
    MqttTest::MqttTestBroker broker(BrokerAddress);
    // Set before start(), so that the broker demands the password from its first connection.
    broker.requirePassword(QStringLiteral("station"), QStringLiteral("s3cret-word"));
    QVERIFY(broker.start());
    {
        QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("mqtt/username"), QStringLiteral("station"));
        file.setValue(QStringLiteral("mqtt/password"), QStringLiteral("wrong-word"));
    }
    QVERIFY(startStation(broker));
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->state(), State::Disconnected, BrokerTimeout);
    // The state is the same Disconnected as after a lost connection; only the label's text tells a
    // refusal from a broker that went away.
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
        // Written as raw bytes, since QSettings would put its own escapes in place of the Japanese
        // characters. Truncating also drops the keys from init(), which is why the interval is
        // written again.
        QFile file(StationSettings::settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[mqtt]\n; the chamber's own topic\ntopic=" + topic.toUtf8() +
                   "\nreadingsInterval=0\n");
    }
    MqttTest::MqttTestBroker broker(BrokerAddress);
    QVERIFY(broker.start());
    // Subscribes to the topic as spelled here, so a station that read the file in another encoding
    // would publish where this subscriber hears nothing.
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

void TestStationMqtt::readingsAtInterval_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("seconds");
    QTest::newRow("every cycle") << "0" << 0;
    QTest::newRow("default, a second") << "" << 1;
    QTest::newRow("3 s") << "3" << 3;
}

// At most one readings document per interval, the first cycle of each, the intervals counted
// from the station's start on its clock: the documents keep their spacing whatever a poll
// cycle takes.
void TestStationMqtt::readingsAtInterval()
{
    QFETCH(QString, setting);
    QFETCH(int, seconds);
    {
        QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
        // init() has set the interval to 0, so the key has to be removed for the default of one
        // second to apply.
        if (setting.isEmpty())
            file.remove(QStringLiteral("mqtt/readingsInterval"));
        else
            file.setValue(QStringLiteral("mqtt/readingsInterval"), setting);
    }
    MqttTest::MqttTestBroker broker(BrokerAddress);
    QVERIFY(broker.start());
    MqttTest::MqttTestSubscriber dashboard(BrokerAddress, broker.port, Topic);
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.subscribed(), BrokerTimeout);
    QVERIFY(startStation(broker));
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->state(), State::Connected, BrokerTimeout);
    QCOMPARE(w()->mqtt()->settings().readingsInterval, seconds);

    QVector<qint64> cycleTimes;
    connect(w(), &MBEMain::ReadingsTaken, this,
            [&](qint64 msecs, const ReadingsRow &) { cycleTimes.append(msecs); });
    const qint64 until = Clock::nowMSecs() + 8000;
    QVERIFY(station->pollUntil([&] { return Clock::nowMSecs() >= until; }, 20000));
    // More than 8 cycles in 8 s means that cycles are on average shorter than a second, so the
    // one-second row really has cycles to leave out.
    QVERIFY(cycleTimes.size() > 8);

    const qint64 start = w()->StartMSecs;
    // Numbers the interval a cycle falls into by whole division. At 3 s, cycles 2900 and 3100 ms
    // after the start are in intervals 0 and 1. With 0 seconds each time is its own number, so
    // each cycle counts as a new interval.
    const auto interval = [&](qint64 msecs) {
        return seconds == 0 ? msecs : (msecs - start) / (seconds * 1000);
    };
    // Whether the first cycle watched was the first of its interval is not known here.
    QVector<qint64> due;
    // A cycle is due when its interval differs from that of the cycle before. At 3 s, cycles at
    // 2900, 3100 and 3900 ms make only the one at 3100 due.
    for (int i = 1; i < cycleTimes.size(); ++i) {
        if (interval(cycleTimes[i]) != interval(cycleTimes[i - 1]))
            due.append(cycleTimes[i]);
    }
    const auto received = [&] {
        QVector<qint64> times;
        for (const QJsonObject &r : objects(dashboard.messages(QStringLiteral("/readings")))) {
            // Turns the published seconds back into a time on the station's clock; rounding undoes
            // the inexact decimal fraction, so 3.1 gives 3100 ms again. Documents up to the first
            // watched cycle are left out, as due has no entry for them.
            const qint64 msecs =
                start + qRound64(r.value(QLatin1String("elapsed_s")).toDouble() * 1000);
            if (msecs > cycleTimes.first())
                times.append(msecs);
        }
        return times;
    };
    QTRY_COMPARE_WITH_TIMEOUT(received().size(), due.size(), BrokerTimeout);
    QCOMPARE(received(), due);
    if (seconds > 0) {
        // Whole division, less one for the first interval, which may have begun before the
        // watching: at least 7 documents at 1 s and 8 / 3 - 1 = 1 at 3 s.
        QVERIFY(due.size() >= 8 / seconds - 1);
        // Neighbouring documents lie exactly one interval apart, so none was skipped either.
        for (int i = 1; i < due.size(); ++i)
            QCOMPARE(interval(due[i]), interval(due[i - 1]) + 1);
    } else {
        QCOMPARE(due.size(), cycleTimes.size() - 1);
    }
    QCOMPARE(w()->mqtt()->readingsDropped(), quint64(0));
}

namespace {

// What a value template of the form "{{ value_json.a.b }}" gives for a document; null for
// another template or a path the document lacks.
QJsonValue templateValue(const QString &valueTemplate, const QJsonObject &document)
{
    QString path = valueTemplate.trimmed();
    if (!path.startsWith(QLatin1String("{{")) || !path.endsWith(QLatin1String("}}")))
        return QJsonValue();
    // Cuts two braces off each end: "{{ value_json.channels.be.measured }}" leaves value_json,
    // channels, be and measured as the steps.
    path = path.mid(2, path.size() - 4).trimmed();
    QStringList steps = path.split(QLatin1Char('.'));
    if (steps.takeFirst() != QLatin1String("value_json"))
        return QJsonValue();
    QJsonValue at = document;
    // A step that is missing gives an undefined value, whose toObject() is empty, so the rest of
    // the path needs no special case.
    for (const QString &step : qAsConst(steps))
        at = at.toObject().value(step);
    return at;
}

// In the station's channel order, not sorted: the test below finds a channel's id by index, and
// index 6 has to be As7, the channel it switches.
const QStringList ChannelIds = {"be", "ga", "si", "as4", "al", "in", "as7", "main", "prep"};
// Home Assistant's topics below "homeassistant", for the station's topic prefix.
const QString Node = QStringLiteral("/sensor/kovrel_station-test_");

} // namespace

void TestStationMqtt::homeAssistantDiscovery_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("as7AtStart");
    QTest::newRow("off by default") << "" << false << true;
    QTest::newRow("on") << "true" << true << true;
    QTest::newRow("on, As7 out of use at start") << "true" << true << false;
}

// With mqtt/homeAssistant set, retained documents of Home Assistant's discovery tell of a
// measured and a set point sensor per channel in use and of the active alarms, read from the
// readings and the alarm list, available while the station's status says "online". A channel
// taken out of use has its two documents removed.
void TestStationMqtt::homeAssistantDiscovery()
{
    QFETCH(QString, setting);
    QFETCH(bool, on);
    QFETCH(bool, as7AtStart);
    if (!setting.isEmpty()) {
        QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("mqtt/homeAssistant"), setting);
    }
    MqttTest::MqttTestBroker broker(BrokerAddress);
    QVERIFY(broker.start());
    MqttTest::MqttTestSubscriber dashboard(BrokerAddress, broker.port, Topic);
    MqttTest::MqttTestSubscriber home(BrokerAddress, broker.port, QStringLiteral("homeassistant"));
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.subscribed() && home.subscribed(), BrokerTimeout);
    // The state file counts channels from 0, so F6 is As7, which the button TCActive07 switches
    // below. The check after it makes sure that the line was understood.
    QVERIFY(startStation(broker, as7AtStart ? QByteArray() : QByteArray("ActiveF6\tInActive\n")));
    QCOMPARE(w()->model()->inUse(6), as7AtStart);
    QTRY_COMPARE_WITH_TIMEOUT(w()->mqtt()->state(), State::Connected, BrokerTimeout);
    QVERIFY(station->pollCycles(2));
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.count(QStringLiteral("/readings")) >= 2, BrokerTimeout);

    // The order carries meaning for the loop below: a measured and a set point topic per channel,
    // the alarms last, 9 * 2 + 1 = 19 in all. Index 13 is thus channel 13 / 2 = 6, As7, and being
    // odd its set point.
    QStringList topics;
    for (const QString &id : ChannelIds)
        topics << Node + id + QLatin1String("_measured/config")
               << Node + id + QLatin1String("_set_point/config");
    topics << Node + QLatin1String("alarms/config");
    if (!on) {
        // They would have gone before the readings that have arrived.
        for (const QString &topic : qAsConst(topics))
            QCOMPARE(home.count(topic), 0);
        return;
    }

    const QJsonObject status = dashboard.lastObject(QStringLiteral("/status"));
    const QJsonObject readings = dashboard.lastObject(QStringLiteral("/readings"));
    QSet<QString> uniqueIds;
    for (int i = 0; i < topics.size(); ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(home.count(topics[i]), 1, BrokerTimeout);
        const auto message = home.messages(topics[i]).first();
        // Out of use at start: removed, in case an earlier run left it.
        if (!as7AtStart && topics[i].contains(QLatin1String("_as7_"))) {
            // An empty retained payload makes the broker forget the topic, yet subscribers already
            // connected still receive it, which is why the count is 1 here too.
            QVERIFY(message.payload.isEmpty());
            continue;
        }
        QJsonParseError error;
        const QJsonObject config = QJsonDocument::fromJson(message.payload, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        const bool alarms = i == topics.size() - 1;
        QCOMPARE(config.value(QLatin1String("state_topic")).toString(),
                 Topic + (alarms ? QLatin1String("/alarms") : QLatin1String("/readings")));
        QCOMPARE(config.value(QLatin1String("unit_of_measurement")).toString(),
                 alarms ? QStringLiteral("alarms") : QStringLiteral("°C"));
        QCOMPARE(config.value(QLatin1String("availability_topic")).toString(),
                 Topic + QLatin1String("/status"));
        // Runs the published template on the status document that really arrived, so the two
        // cannot drift apart unnoticed.
        QCOMPARE(
            templateValue(config.value(QLatin1String("availability_template")).toString(), status),
            config.value(QLatin1String("payload_available")));
        QCOMPARE(config.value(QLatin1String("payload_not_available")).toString(),
                 QStringLiteral("offline"));
        const QString unique = config.value(QLatin1String("unique_id")).toString();
        QCOMPARE(QStringLiteral("/sensor/") + unique + QLatin1String("/config"), topics[i]);
        uniqueIds.insert(unique);
        if (alarms) {
            // This template filters a list, which templateValue() cannot work out, so only its
            // text is looked at.
            QVERIFY(config.value(QLatin1String("value_template"))
                        .toString()
                        .contains(QLatin1String("selectattr('active')")));
            continue;
        }
        QCOMPARE(config.value(QLatin1String("device_class")).toString(),
                 QStringLiteral("temperature"));
        // The template finds the channel's value in the readings.
        const QString id = ChannelIds[i / 2];
        const QJsonObject channel =
            readings.value(QLatin1String("channels")).toObject().value(id).toObject();
        QVERIFY(channel.value(QLatin1String("measured")).isDouble());
        // Before a set point is acknowledged both sides are null. A wrong path would give an
        // undefined value, which does not equal null, so the check still bites.
        QCOMPARE(
            templateValue(config.value(QLatin1String("value_template")).toString(), readings),
            channel.value(i % 2 == 0 ? QLatin1String("measured") : QLatin1String("set_point")));
    }
    // Repeated ids would shrink the set: 19 are expected, or 17 when the two As7 documents were
    // skipped as empty.
    QCOMPARE(uniqueIds.size(), topics.size() - (as7AtStart ? 0 : 2));

    // As7 taken out of use: its two documents go, retained empty; into use, they come.
    const QString as7Measured = Node + QLatin1String("as7_measured/config");
    const QString as7SetPoint = Node + QLatin1String("as7_set_point/config");
    bool as7InUse = as7AtStart;
    // Two clicks take As7 to the other state and back, so both directions are tested whichever way
    // it started. Each click sends one more message per topic, hence 1 + click.
    for (int click = 1; click <= 2; ++click) {
        station->click(QStringLiteral("TCActive07"));
        as7InUse = !as7InUse;
        QCOMPARE(w()->model()->inUse(6), as7InUse);
        QTRY_COMPARE_WITH_TIMEOUT(home.count(as7Measured), 1 + click, BrokerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(home.count(as7SetPoint), 1 + click, BrokerTimeout);
        for (const QString &topic : {as7Measured, as7SetPoint}) {
            const QByteArray payload = home.messages(topic).last().payload;
            QCOMPARE(payload.isEmpty(), !as7InUse);
            if (as7InUse) {
                QCOMPARE(QJsonDocument::fromJson(payload)
                             .object()
                             .value(QLatin1String("state_topic"))
                             .toString(),
                         Topic + QLatin1String("/readings"));
            }
        }
        // A fresh subscriber for each round receives just what the broker has kept, which the
        // long-standing one cannot tell from messages passed on live.
        MqttTest::MqttTestSubscriber later(BrokerAddress, broker.port,
                                           QStringLiteral("homeassistant"));
        QTRY_COMPARE_WITH_TIMEOUT(later.count(topics.last()), 1, BrokerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(later.count(topics.first()), 1, BrokerTimeout);
        QVERIFY(later.messages(topics.last()).first().retained);
        QVERIFY(later.messages(topics.first()).first().retained);
        // A count of 0 would hold at once for a subscriber that has received nothing yet; the
        // waits for two other retained documents come first to give it weight.
        QTRY_COMPARE_WITH_TIMEOUT(later.count(as7Measured), as7InUse ? 1 : 0, BrokerTimeout);
        QCOMPARE(later.count(as7SetPoint), as7InUse ? 1 : 0);
    }

    // The station publishes and never subscribes: the broker has had the test's own
    // subscriptions only.
    QCoreApplication::processEvents();
    // One entry is the dashboard's, one is home's and two come from the later subscriber of each
    // click; an extra one would be the station's.
    QCOMPARE(broker.subscriptions(),
             (QStringList{Topic + QLatin1String("/#"), QStringLiteral("homeassistant/#"),
                          QStringLiteral("homeassistant/#"), QStringLiteral("homeassistant/#")}));

    // Gone without a word: the last will on the status topic makes every sensor unavailable.
    const QJsonObject config =
        QJsonDocument::fromJson(home.messages(topics[0]).first().payload).object();
    station.reset();
    // The template that gave payload_available for the "online" document must give
    // payload_not_available for the broker's one. The subscribers are locals of the test and
    // outlive the station, so they still receive it.
    QTRY_COMPARE_WITH_TIMEOUT(
        templateValue(config.value(QLatin1String("availability_template")).toString(),
                      dashboard.lastObject(QStringLiteral("/status"))),
        config.value(QLatin1String("payload_not_available")), BrokerTimeout);
}

QTEST_MAIN(TestStationMqtt)
#include "tst_stationmqtt.moc"
