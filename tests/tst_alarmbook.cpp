#include "alarm/alarmbook.h"
#include "alarm/alarmconditions.h"
#include "base/clock.h"
#include "core/recordtime.h"

#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// The alarm rule: an alarm is listed while its condition lasts or until it is acknowledged,
// whichever is later.

namespace {

const qint64 T0 = 1'750'000'000'000;
const double NoSetPoint = std::nan("");
const double NoValue = std::nan("");

AlarmSettings deviationSettings(int ch, double band, double seconds)
{
    AlarmSettings s;
    s.deviationBand[ch] = band;
    s.deviationSeconds[ch] = seconds;
    return s;
}

// Nine channels out of use but ch, which reads value (or nothing when NaN) against sp.
QVector<ChannelReading> cycle(int ch, double value, double sp = 500.0, bool inUse = true)
{
    QVector<ChannelReading> channels(AlarmConditions::Channels);
    channels[ch].inUse = inUse;
    channels[ch].reading = !std::isnan(value);
    channels[ch].value = std::isnan(value) ? 0.0 : value;
    channels[ch].setPoint = sp;
    return channels;
}

// What makes each kind of alarm start and end.
enum class Trigger
{
    NoReading,
    Deviation,
    Nak,
    LinkDown,
    LogFailed,
    LinesDropped
};

void start(AlarmConditions &conditions, Trigger trigger, int ch)
{
    switch (trigger) {
    case Trigger::NoReading:
        for (int i = 0; i < AlarmConditions::NoReadingCycles; ++i)
            conditions.pollCycleEnded(cycle(ch, NoValue));
        break;
    case Trigger::Deviation:
        conditions.pollCycleEnded(cycle(ch, 520.0));
        Clock::advance(30'001);
        conditions.pollCycleEnded(cycle(ch, 520.0));
        break;
    case Trigger::Nak:
        conditions.setPointAnswered(ch, false);
        break;
    case Trigger::LinkDown:
        conditions.linkChanged(false);
        Clock::advance(10'001);
        conditions.check();
        break;
    case Trigger::LogFailed:
        conditions.readingsLogWritten(false);
        break;
    case Trigger::LinesDropped:
        conditions.recordLinesDropping(true);
        break;
    }
}

void end(AlarmConditions &conditions, Trigger trigger, int ch)
{
    switch (trigger) {
    case Trigger::NoReading:
    case Trigger::Deviation:
        conditions.pollCycleEnded(cycle(ch, 500.0));
        break;
    case Trigger::Nak:
        conditions.setPointAnswered(ch, true);
        break;
    case Trigger::LinkDown:
        conditions.linkChanged(true);
        break;
    case Trigger::LogFailed:
        conditions.readingsLogWritten(true);
        break;
    case Trigger::LinesDropped:
        conditions.recordLinesDropping(false);
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Trigger)
Q_DECLARE_METATYPE(Alarm::Kind)

class TstAlarmBook : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void raisedClearedAcknowledged_data();
    void raisedClearedAcknowledged();
    void acknowledgedWhileActiveStaysUntilCleared_data();
    void acknowledgedWhileActiveStaysUntilCleared();
    void returnsBeforeAcknowledgedIsTheSameAlarm();
    void acknowledgeAll();
    void outOfUseClearsTheChannel();
    void noReadingCycles_data();
    void noReadingCycles();
    void deviationTiming_data();
    void deviationTiming();
    void linkDownTiming_data();
    void linkDownTiming();
    void json();
    void settings_data();
    void settings();

private:
    void triggerTable();
};

void TstAlarmBook::init()
{
    Clock::setTestTime(T0);
}

void TstAlarmBook::cleanupTestCase()
{
    Clock::useSystemTime();
}

void TstAlarmBook::triggerTable()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<int>("channel");
    QTest::addColumn<Alarm::Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("no reading") << Trigger::NoReading << 1 << Alarm::Kind::NoReading
                                << "Ga: no reading";
    QTest::newRow("deviation") << Trigger::Deviation << 7 << Alarm::Kind::Deviation
                               << "Main Ch: off the set point";
    QTest::newRow("NAK") << Trigger::Nak << 0 << Alarm::Kind::SetPointRefused
                         << "Be: set point refused (NAK)";
    QTest::newRow("link down") << Trigger::LinkDown << -1 << Alarm::Kind::LinkDown
                               << "Adapter link down";
    QTest::newRow("readings log") << Trigger::LogFailed << -1 << Alarm::Kind::ReadingsLogNotWritten
                                  << "Readings log not written";
    QTest::newRow("record lines dropped")
        << Trigger::LinesDropped << -1 << Alarm::Kind::RecordLinesDropped
        << "Growth record lines dropped";
}

void TstAlarmBook::raisedClearedAcknowledged_data()
{
    triggerTable();
}

void TstAlarmBook::raisedClearedAcknowledged()
{
    QFETCH(Trigger, trigger);
    QFETCH(int, channel);
    QFETCH(Alarm::Kind, kind);
    QFETCH(QString, text);
    const int ch = channel < 0 ? 2 : channel;
    AlarmBook book;
    AlarmConditions conditions(&book, deviationSettings(ch, 10.0, 30.0));
    QSignalSpy raised(&book, &AlarmBook::raised);
    QSignalSpy cleared(&book, &AlarmBook::cleared);
    QSignalSpy acknowledged(&book, &AlarmBook::acknowledged);
    conditions.linkChanged(true);
    conditions.pollCycleEnded(cycle(ch, 500.0));
    QVERIFY(book.alarms().isEmpty());

    start(conditions, trigger, ch);
    QCOMPARE(raised.count(), 1);
    const Alarm a = raised.at(0).at(0).value<Alarm>();
    QCOMPARE(a.kind, kind);
    QCOMPARE(a.channel, channel);
    QCOMPARE(a.text, text);
    QCOMPARE(a.englishText, text);
    QCOMPARE(a.raisedMSecs, Clock::nowMSecs());
    QVERIFY(a.active);
    QVERIFY(book.isActive(kind, channel));
    QCOMPARE(book.alarms().size(), 1);

    // The condition going on raises nothing more.
    start(conditions, trigger, ch);
    QCOMPARE(raised.count(), 1);

    Clock::advance(5000);
    end(conditions, trigger, ch);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(cleared.at(0).at(0).value<Alarm>().id, a.id);
    QCOMPARE(cleared.at(0).at(0).value<Alarm>().clearedMSecs, Clock::nowMSecs());
    QVERIFY(!book.isActive(kind, channel));
    QCOMPARE(book.alarms().size(), 1);
    QVERIFY(!book.alarms().at(0).active);

    QVERIFY(book.acknowledge(a.id));
    QCOMPARE(acknowledged.count(), 1);
    QCOMPARE(acknowledged.at(0).at(0).value<Alarm>().id, a.id);
    QVERIFY(book.alarms().isEmpty());
    QVERIFY(!book.acknowledge(a.id));
}

void TstAlarmBook::acknowledgedWhileActiveStaysUntilCleared_data()
{
    triggerTable();
}

void TstAlarmBook::acknowledgedWhileActiveStaysUntilCleared()
{
    QFETCH(Trigger, trigger);
    QFETCH(int, channel);
    QFETCH(Alarm::Kind, kind);
    const int ch = channel < 0 ? 2 : channel;
    AlarmBook book;
    AlarmConditions conditions(&book, deviationSettings(ch, 10.0, 30.0));
    QSignalSpy cleared(&book, &AlarmBook::cleared);
    conditions.linkChanged(true);
    start(conditions, trigger, ch);
    const int id = book.newest().id;
    QVERIFY(book.acknowledge(id));
    QCOMPARE(book.alarms().size(), 1);
    QVERIFY(book.alarms().at(0).active);
    QVERIFY(book.alarms().at(0).acknowledged);
    QCOMPARE(book.unacknowledgedCount(), 0);

    end(conditions, trigger, ch);
    QCOMPARE(cleared.count(), 1);
    QVERIFY(book.alarms().isEmpty());

    // Once gone, the condition starting again is a new alarm.
    start(conditions, trigger, ch);
    QCOMPARE(book.alarms().size(), 1);
    QVERIFY(book.newest().id != id);
    QVERIFY(book.isActive(kind, channel));
}

void TstAlarmBook::returnsBeforeAcknowledgedIsTheSameAlarm()
{
    AlarmBook book;
    AlarmConditions conditions(&book, AlarmSettings());
    QSignalSpy raised(&book, &AlarmBook::raised);
    conditions.setPointAnswered(4, false);
    conditions.readingsLogWritten(false);
    const int nak = book.alarms().at(0).id;
    conditions.setPointAnswered(4, true);
    Clock::advance(60'000);
    conditions.setPointAnswered(4, false);

    QCOMPARE(raised.count(), 3);
    QCOMPARE(book.alarms().size(), 2);
    const Alarm again = book.newest();
    QCOMPARE(again.id, nak);
    QVERIFY(again.active);
    QCOMPARE(again.raisedMSecs, T0 + 60'000);
    QCOMPARE(again.clearedMSecs, qint64(0));
}

void TstAlarmBook::acknowledgeAll()
{
    AlarmBook book;
    QSignalSpy acknowledged(&book, &AlarmBook::acknowledged);
    QSignalSpy changed(&book, &AlarmBook::changed);
    book.raise(Alarm::Kind::NoReading, 0);
    book.raise(Alarm::Kind::NoReading, 3);
    book.raise(Alarm::Kind::LinkDown);
    book.clear(Alarm::Kind::NoReading, 3);
    book.acknowledge(book.alarms().at(0).id);
    changed.clear();

    book.acknowledgeAll();
    QCOMPARE(acknowledged.count(), 3);
    QCOMPARE(acknowledged.at(1).at(0).value<Alarm>().channel, 3);
    QCOMPARE(acknowledged.at(2).at(0).value<Alarm>().kind, Alarm::Kind::LinkDown);
    QCOMPARE(changed.count(), 1);
    // The cleared one is gone; the two active ones stay, acknowledged.
    QCOMPARE(book.alarms().size(), 2);
    QCOMPARE(book.alarms().at(0).channel, 0);
    QCOMPARE(book.alarms().at(1).kind, Alarm::Kind::LinkDown);
    QCOMPARE(book.unacknowledgedCount(), 0);

    book.acknowledgeAll();
    QCOMPARE(acknowledged.count(), 3);
    QCOMPARE(changed.count(), 1);
}

void TstAlarmBook::outOfUseClearsTheChannel()
{
    AlarmBook book;
    AlarmConditions conditions(&book, deviationSettings(5, 10.0, 0.0));
    conditions.pollCycleEnded(cycle(5, 600.0));
    Clock::advance(1);
    conditions.check();
    QVERIFY(book.isActive(Alarm::Kind::Deviation, 5));
    for (int i = 0; i < 3; ++i)
        conditions.pollCycleEnded(cycle(6, NoValue));
    QVERIFY(book.isActive(Alarm::Kind::NoReading, 6));

    conditions.pollCycleEnded(cycle(6, NoValue, 500.0, false));
    QVERIFY(!book.isActive(Alarm::Kind::Deviation, 5));
    QVERIFY(!book.isActive(Alarm::Kind::NoReading, 6));
    QCOMPARE(book.alarms().size(), 2);
}

void TstAlarmBook::noReadingCycles_data()
{
    // One character per poll cycle: n no reading, r a reading, x the channel out of use.
    QTest::addColumn<QString>("cycles");
    QTest::addColumn<bool>("active");
    QTest::newRow("two") << "nn" << false;
    QTest::newRow("three") << "nnn" << true;
    QTest::newRow("broken by a reading") << "nnrnn" << false;
    QTest::newRow("broken by out of use") << "nnxnn" << false;
    QTest::newRow("out of use alone") << "xxxx" << false;
    QTest::newRow("reading ends it") << "nnnnr" << false;
    QTest::newRow("after a reading") << "rnnn" << true;
}

void TstAlarmBook::noReadingCycles()
{
    QFETCH(QString, cycles);
    QFETCH(bool, active);
    AlarmBook book;
    AlarmConditions conditions(&book, AlarmSettings());
    for (QChar c : cycles) {
        const bool inUse = c != QLatin1Char('x');
        conditions.pollCycleEnded(
            cycle(8, c == QLatin1Char('r') ? 25.0 : NoValue, NoSetPoint, inUse));
        Clock::advance(3000);
    }
    QCOMPARE(book.isActive(Alarm::Kind::NoReading, 8), active);
}

void TstAlarmBook::deviationTiming_data()
{
    // Steps "ms:value" (value - for no reading): advance the clock by ms, then end a cycle with
    // that reading against the set point 500.
    QTest::addColumn<double>("band");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("setPoint");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("active");
    QTest::newRow("within band") << 10.0 << 30.0 << 500.0 << "0:509.9 60000:490.1" << false;
    QTest::newRow("on the band") << 10.0 << 30.0 << 500.0 << "0:510 60000:490" << false;
    QTest::newRow("off for the seconds") << 10.0 << 30.0 << 500.0 << "0:511 30000:511" << false;
    QTest::newRow("off longer") << 10.0 << 30.0 << 500.0 << "0:511 30001:511" << true;
    QTest::newRow("below") << 10.0 << 30.0 << 500.0 << "0:480 31000:480" << true;
    QTest::newRow("back within restarts")
        << 10.0 << 30.0 << 500.0 << "0:511 20000:505 1000:511 20000:511" << false;
    QTest::newRow("back within clears")
        << 10.0 << 30.0 << 500.0 << "0:511 31000:511 1000:505" << false;
    QTest::newRow("missing readings keep the time")
        << 10.0 << 30.0 << 500.0 << "0:511 10000:- 21000:-" << true;
    QTest::newRow("missing readings keep it raised")
        << 10.0 << 30.0 << 500.0 << "0:511 31000:511 1000:- 1000:-" << true;
    QTest::newRow("band not set") << NoValue << 30.0 << 500.0 << "0:600 60000:600" << false;
    QTest::newRow("seconds not set") << 10.0 << NoValue << 500.0 << "0:600 60000:600" << false;
    QTest::newRow("no set point acknowledged")
        << 10.0 << 30.0 << NoValue << "0:600 60000:600" << false;
    QTest::newRow("zero seconds") << 10.0 << 0.0 << 500.0 << "0:511 1:511" << true;
}

void TstAlarmBook::deviationTiming()
{
    QFETCH(double, band);
    QFETCH(double, seconds);
    QFETCH(double, setPoint);
    QFETCH(QString, steps);
    QFETCH(bool, active);
    AlarmBook book;
    AlarmConditions conditions(&book, deviationSettings(2, band, seconds));
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        const QStringList parts = step.split(QLatin1Char(':'));
        Clock::advance(parts[0].toLongLong());
        const double value = parts[1] == QLatin1String("-") ? NoValue : parts[1].toDouble();
        conditions.pollCycleEnded(cycle(2, value, setPoint));
    }
    QCOMPARE(book.isActive(Alarm::Kind::Deviation, 2), active);
}

void TstAlarmBook::linkDownTiming_data()
{
    // Steps "ms:d", "ms:u" or "ms:-": advance the clock by ms, then tell the link went down,
    // came up, or nothing (the timed check only).
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("active");
    QTest::newRow("never told") << "20000:-" << false;
    QTest::newRow("down ten seconds") << "0:d 10000:-" << false;
    QTest::newRow("down longer") << "0:d 10001:-" << true;
    QTest::newRow("told down again keeps the time") << "0:d 6000:d 4001:-" << true;
    QTest::newRow("up between") << "0:d 9000:u 0:d 9000:-" << false;
    QTest::newRow("up ends it") << "0:d 11000:- 1:u" << false;
    QTest::newRow("up from the start") << "0:u 60000:-" << false;
}

void TstAlarmBook::linkDownTiming()
{
    QFETCH(QString, steps);
    QFETCH(bool, active);
    AlarmBook book;
    AlarmConditions conditions(&book, AlarmSettings());
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        const QStringList parts = step.split(QLatin1Char(':'));
        Clock::advance(parts[0].toLongLong());
        if (parts[1] == QLatin1String("-"))
            conditions.check();
        else
            conditions.linkChanged(parts[1] == QLatin1String("u"));
    }
    QCOMPARE(book.isActive(Alarm::Kind::LinkDown), active);
}

void TstAlarmBook::json()
{
    AlarmBook book;
    book.raise(Alarm::Kind::NoReading, 7);
    Clock::advance(1500);
    book.raise(Alarm::Kind::ReadingsLogNotWritten);
    book.clear(Alarm::Kind::ReadingsLogNotWritten);
    const QJsonArray list = book.toJson();
    QCOMPARE(list.size(), 2);
    const QJsonObject first = list.at(0).toObject();
    QCOMPARE(first.value(QLatin1String("id")).toInt(), 1);
    QCOMPARE(first.value(QLatin1String("kind")).toString(), QStringLiteral("no reading"));
    QCOMPARE(first.value(QLatin1String("channel")).toString(), QStringLiteral("Main Ch"));
    QCOMPARE(first.value(QLatin1String("text")).toString(), QStringLiteral("Main Ch: no reading"));
    QCOMPARE(first.value(QLatin1String("raised")).toString(), RecordTime::iso(T0));
    QVERIFY(first.value(QLatin1String("cleared")).isNull());
    QCOMPARE(first.value(QLatin1String("acknowledged")).toBool(), false);
    QCOMPARE(first.value(QLatin1String("active")).toBool(), true);
    const QJsonObject second = list.at(1).toObject();
    QCOMPARE(second.value(QLatin1String("kind")).toString(),
             QStringLiteral("readings log not written"));
    QVERIFY(second.value(QLatin1String("channel")).isNull());
    QCOMPARE(second.value(QLatin1String("cleared")).toString(), RecordTime::iso(T0 + 1500));
    QCOMPARE(second.value(QLatin1String("active")).toBool(), false);
    QVERIFY(RecordTime::iso(T0 + 1500).contains(QLatin1String(".500")));
}

void TstAlarmBook::settings_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<double>("band3");
    QTest::addColumn<double>("seconds3");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("pauseProgram");
    QTest::newRow("none") << "" << NoValue << NoValue << true << false;
    QTest::newRow("deviation") << "[channel3]\ndeviationBand=5\ndeviationSeconds=120\n"
                               << 5.0 << 120.0 << true << false;
    QTest::newRow("unusable") << "[channel3]\ndeviationBand=-5\ndeviationSeconds=soon\n"
                              << NoValue << NoValue << true << false;
    QTest::newRow("zero band") << "[channel3]\ndeviationBand=0\ndeviationSeconds=0\n"
                               << NoValue << 0.0 << true << false;
    QTest::newRow("alarm group") << "[alarm]\nsound=false\npauseProgram=true\n"
                                 << NoValue << NoValue << false << true;
    QTest::newRow("unusable switches") << "[alarm]\nsound=maybe\npauseProgram=2\n"
                                       << NoValue << NoValue << true << false;
}

void TstAlarmBook::settings()
{
    QFETCH(QString, ini);
    QFETCH(double, band3);
    QFETCH(double, seconds3);
    QFETCH(bool, sound);
    QFETCH(bool, pauseProgram);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Kovrel.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini.toUtf8());
    file.close();
    const AlarmSettings s = AlarmSettings::fromSettings(QSettings(path, QSettings::IniFormat));
    const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    QVERIFY2(same(s.deviationBand[2], band3), qPrintable(QString::number(s.deviationBand[2])));
    QVERIFY2(same(s.deviationSeconds[2], seconds3),
             qPrintable(QString::number(s.deviationSeconds[2])));
    QCOMPARE(s.deviationOn(2), !std::isnan(band3) && !std::isnan(seconds3));
    for (int ch = 0; ch < AlarmSettings::Channels; ++ch) {
        if (ch != 2)
            QVERIFY(!s.deviationOn(ch));
    }
    QCOMPARE(s.sound, sound);
    QCOMPARE(s.pauseProgram, pauseProgram);
}

QTEST_GUILESS_MAIN(TstAlarmBook)
#include "tst_alarmbook.moc"
