/*
 * Drives AlarmConditions with polls, link changes and log outcomes, and checks what it raises,
 * clears and notes in an AlarmBook. Time is the test clock's, moved by hand, so limits of many
 * seconds are tested to the millisecond without waiting. Many tests are tables whose rows hold a
 * small script of steps; the test function plays the script and compares the alarms left at the
 * end. Some tests call the book directly, where only its listing, order or JSON matters.
 * Conditions with a time limit are seen only when a call such as check() or pollCycleEnded()
 * follows the clock's advance.
 */
#include "alarm/alarmbook.h"
#include "alarm/alarmconditions.h"
#include "base/clock.h"
#include "core/recordtime.h"
#include "core/settingsreader.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// The alarm rule: an alarm is listed while its condition lasts or until it is acknowledged,
// whichever is later.

namespace {

// A whole second, so the milliseconds of a later time show in its ISO text: T0 + 1500 ends in
// ".500", as json() checks.
const qint64 T0 = 1'750'000'000'000;
// NaN stands for a set point that was never acknowledged; no deviation can be measured against it.
const double NoSetPoint = std::nan("");
const double NoValue = std::nan("");

// Gives only channel ch a band, in the reading's unit, and a time in seconds; the rest keeps the
// defaults of AlarmSettings.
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
    // The other channels keep the defaults of ChannelReading, so ending a cycle with this also
    // tells the conditions that they are out of use.
    QVector<ChannelReading> channels(AlarmConditions::Channels);
    channels[ch].inUse = inUse;
    channels[ch].reading = !std::isnan(value);
    // A missing reading is told by the flag alone; the value is set to 0 so that no NaN gets into
    // it.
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

// Brings the condition about and, where it has a time limit, lets it last 1 ms beyond: 15 s
// without a reading, 30 s off the set point, 10 s without the link. The clock has moved by that
// much on return. The link and log triggers ignore ch.
void start(AlarmConditions &conditions, Trigger trigger, int ch)
{
    switch (trigger) {
    case Trigger::NoReading:
        conditions.channelPolled(ch, true, false);
        Clock::advance(15'001);
        conditions.check();
        break;
    case Trigger::Deviation:
        // 520 is 20 off the set point of 500, so the settings need a band below 20 and a time of
        // 30 s at most. The first cycle starts the time, the second finds it exceeded.
        conditions.pollCycleEnded(cycle(ch, 520.0));
        Clock::advance(30'001);
        conditions.pollCycleEnded(cycle(ch, 520.0));
        break;
    case Trigger::Nak:
        // This and the two log triggers have no time limit; the call itself raises the alarm.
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

// Undoes what start() did with a single call and leaves the clock alone, so the time of clearing
// is the time of the call.
void end(AlarmConditions &conditions, Trigger trigger, int ch)
{
    switch (trigger) {
    case Trigger::NoReading:
        conditions.channelPolled(ch, true, true);
        break;
    case Trigger::Deviation:
        // Exactly on the set point: a raised deviation needs more than a return just inside the
        // band, as hoveringReadingRaisesOnce() shows.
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

// Needed for these enums to be columns of a test table and to be fetched from it.
Q_DECLARE_METATYPE(Trigger)
Q_DECLARE_METATYPE(Alarm::Kind)

class TstAlarmBook : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    // Qt Test calls a slot ending in _data first and then runs the test of the same name once for
    // each row it added.
    void raisedClearedAcknowledged_data();
    void raisedClearedAcknowledged();
    void acknowledgedWhileActiveStaysUntilCleared_data();
    void acknowledgedWhileActiveStaysUntilCleared();
    void returnsBeforeAcknowledgedIsTheSameAlarm();
    void acknowledgeAll();
    void outOfUseClearsTheChannel();
    void noReadingTiming_data();
    void noReadingTiming();
    void noReadingSettingTakesEffect();
    void hoveringReadingRaisesOnce();
    void refusedRampIsANotice();
    void headlineOrder_data();
    void headlineOrder();
    void deviationTiming_data();
    void deviationTiming();
    void linkDownTiming_data();
    void linkDownTiming();
    void json();
    void settings_data();
    void settings();

private:
    // Not a slot, or Qt Test would run it as a test of its own.
    void triggerTable();
};

void TstAlarmBook::init()
{
    // Qt Test calls this before every test function and every table row, so no row sees the clock
    // another one moved.
    Clock::setTestTime(T0);
}

void TstAlarmBook::cleanupTestCase()
{
    Clock::useSystemTime();
}

// The rows shared by the two life cycle tests. Channel -1 marks an alarm that belongs to the
// station and not to a channel; the others begin their text with the channel's name, such as "Ga"
// for channel 1.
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

// Follows an alarm through the usual order: raised, cleared, then acknowledged, which removes it.
void TstAlarmBook::raisedClearedAcknowledged()
{
    QFETCH(Trigger, trigger);
    QFETCH(int, channel);
    QFETCH(Alarm::Kind, kind);
    QFETCH(QString, text);
    // The helpers index arrays with the channel, so rows with -1 borrow channel 2. The alarm
    // itself is still compared with -1.
    const int ch = channel < 0 ? 2 : channel;
    AlarmBook book;
    AlarmConditions conditions(&book, deviationSettings(ch, 10.0, 30.0));
    QSignalSpy raised(&book, &AlarmBook::raised);
    QSignalSpy cleared(&book, &AlarmBook::cleared);
    QSignalSpy acknowledged(&book, &AlarmBook::acknowledged);
    // Begins with the link up and the reading on its set point, to show that a healthy station
    // raises nothing.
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
    // start() moves the clock before the call that raises, so the alarm's time is the present one
    // and not the moment the trouble began.
    QCOMPARE(a.raisedMSecs, Clock::nowMSecs());
    QVERIFY(a.active);
    QVERIFY(book.isActive(kind, channel));
    QCOMPARE(book.alarms().size(), 1);

    // The condition going on raises nothing more.
    start(conditions, trigger, ch);
    // For the timed triggers the clock has passed the whole limit a second time, and still the
    // count stays at 1.
    QCOMPARE(raised.count(), 1);

    // Sets the time of clearing apart from the time of raising, so a mix-up of the two would show.
    Clock::advance(5000);
    end(conditions, trigger, ch);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(cleared.at(0).at(0).value<Alarm>().id, a.id);
    QCOMPARE(cleared.at(0).at(0).value<Alarm>().clearedMSecs, Clock::nowMSecs());
    QVERIFY(!book.isActive(kind, channel));
    // Cleared but not acknowledged: it stays listed, no longer active, so that an operator can
    // still see what happened.
    QCOMPARE(book.alarms().size(), 1);
    QVERIFY(!book.alarms().at(0).active);

    // With the condition over, acknowledging is the last thing the alarm waited for, and it leaves
    // the list. Its id is then unknown, so a second try returns false.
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

// The other order: acknowledged first, cleared after. The alarm must outlive the acknowledgement,
// and go by itself when the condition ends.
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
    // Still listed and active, but it no longer counts as waiting for anyone.
    QCOMPARE(book.unacknowledgedCount(), 0);

    end(conditions, trigger, ch);
    // Clearing is signalled for an acknowledged alarm too, though the same step takes it off the
    // list.
    QCOMPARE(cleared.count(), 1);
    QVERIFY(book.alarms().isEmpty());

    // Once gone, the condition starting again is a new alarm.
    start(conditions, trigger, ch);
    QCOMPARE(book.alarms().size(), 1);
    // The old entry is gone, so nothing is left to take up again and the alarm gets a new id.
    QVERIFY(book.newest().id != id);
    QVERIFY(book.isActive(kind, channel));
}

// A condition that returns while its cleared alarm still waits for acknowledgement takes up the
// old entry instead of adding another.
void TstAlarmBook::returnsBeforeAcknowledgedIsTheSameAlarm()
{
    AlarmBook book;
    AlarmConditions conditions(&book, AlarmSettings());
    QSignalSpy raised(&book, &AlarmBook::raised);
    conditions.setPointAnswered(4, false);
    // A second alarm, raised later, so that the test can see the first one become the newest
    // again.
    conditions.readingsLogWritten(false);
    const int nak = book.alarms().at(0).id;
    conditions.setPointAnswered(4, true);
    Clock::advance(60'000);
    conditions.setPointAnswered(4, false);

    // Refusal, log failure, refusal again: each return is signalled as raised, while the list
    // keeps two entries.
    QCOMPARE(raised.count(), 3);
    QCOMPARE(book.alarms().size(), 2);
    const Alarm again = book.newest();
    QCOMPARE(again.id, nak);
    QVERIFY(again.active);
    // The entry carries the time of the return, and its time of clearing is back to 0.
    QCOMPARE(again.raisedMSecs, T0 + 60'000);
    QCOMPARE(again.clearedMSecs, qint64(0));
}

// Starts with one alarm of each state: channel 0 acknowledged and active, channel 3 cleared but
// not acknowledged, the link active and not acknowledged.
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
    // Forgets the changes made while setting up, so that only those of acknowledgeAll() are
    // counted.
    changed.clear();

    book.acknowledgeAll();
    // One acknowledgement from before and two now; the alarm already acknowledged is not signalled
    // again. The two come in the order they were raised, with a single changed() for both.
    QCOMPARE(acknowledged.count(), 3);
    QCOMPARE(acknowledged.at(1).at(0).value<Alarm>().channel, 3);
    QCOMPARE(acknowledged.at(2).at(0).value<Alarm>().kind, Alarm::Kind::LinkDown);
    QCOMPARE(changed.count(), 1);
    // The cleared one is gone; the two active ones stay, acknowledged.
    QCOMPARE(book.alarms().size(), 2);
    QCOMPARE(book.alarms().at(0).channel, 0);
    QCOMPARE(book.alarms().at(1).kind, Alarm::Kind::LinkDown);
    QCOMPARE(book.unacknowledgedCount(), 0);

    // With nothing left to acknowledge, neither signal is sent, so listeners are not woken for
    // nothing.
    book.acknowledgeAll();
    QCOMPARE(acknowledged.count(), 3);
    QCOMPARE(changed.count(), 1);
}

void TstAlarmBook::outOfUseClearsTheChannel()
{
    AlarmBook book;
    // A time of 0 s still needs the deviation to last longer than that, hence the 1 ms below.
    AlarmConditions conditions(&book, deviationSettings(5, 10.0, 0.0));
    conditions.pollCycleEnded(cycle(5, 600.0));
    Clock::advance(1);
    // The timed check raises the deviation from the last cycle's readings, with no new cycle.
    conditions.check();
    QVERIFY(book.isActive(Alarm::Kind::Deviation, 5));
    conditions.channelPolled(6, true, false);
    Clock::advance(15'001);
    conditions.check();
    QVERIFY(book.isActive(Alarm::Kind::NoReading, 6));

    // Channel 6 is passed as out of use and cycle() leaves the others so, which takes channel 5
    // out as well. Both alarms clear, but stay listed since nobody has acknowledged them.
    conditions.pollCycleEnded(cycle(6, NoValue, 500.0, false));
    QVERIFY(!book.isActive(Alarm::Kind::Deviation, 5));
    QVERIFY(!book.isActive(Alarm::Kind::NoReading, 6));
    QCOMPARE(book.alarms().size(), 2);
}

void TstAlarmBook::noReadingTiming_data()
{
    // Steps "ms:x": advance the clock by ms, then x: a poll of Pre Ch with a reading (r) or
    // without (n), it out of use (o); why a poll gave none: no answer (a), an error reply (e),
    // passed by (p); the link down (d) or up (u); a poll cycle's end (c); the timed check (-).
    // The text is that of Pre Ch's active alarm or notice, empty for none.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("text");
    QTest::newRow("never polled") << "0:- 60000:-"
                                  << "";
    // The limit is 15 s and must be exceeded: 15,000 ms raises nothing, 15,001 ms does.
    QTest::newRow("for the seconds") << "0:n 15000:-"
                                     << "";
    QTest::newRow("longer") << "0:n 15001:-"
                            << "Pre Ch: no reading";
    // The time runs from the last reading, not from the first poll without one: 10,000 + 5,001 =
    // 15,001 ms.
    QTest::newRow("from the last reading") << "0:r 10000:n 5001:-"
                                           << "Pre Ch: no reading";
    QTest::newRow("whatever the cycle") << "0:r 1:n 44999:c"
                                        << "Pre Ch: no reading";
    QTest::newRow("a reading ends it") << "0:n 15001:- 1:r"
                                       << "";
    QTest::newRow("out of use ends it") << "0:n 15001:- 1:o"
                                        << "";
    // 20,001 ms have passed since the first poll without a reading, but going out of use starts
    // the time anew, and only 10,000 ms follow it.
    QTest::newRow("out of use breaks it") << "0:n 10000:o 1:n 10000:-"
                                          << "";
    QTest::newRow("no answer") << "0:a 0:n 15001:-"
                               << "Pre Ch: no reading: no answer";
    QTest::newRow("error reply") << "0:e 0:n 15001:-"
                                 << "Pre Ch: no reading: error reply (ER)";
    // The alarm already raised takes the new reason in its text; there is still only one active.
    QTest::newRow("from no answer to an error reply") << "0:a 0:n 15001:- 1000:e 0:n"
                                                      << "Pre Ch: no reading: error reply (ER)";
    // A channel the poll merely passed by has not failed to answer, so this gives the milder
    // notice and not the alarm.
    QTest::newRow("passed by") << "0:p 15001:-"
                               << "Pre Ch: not read";
    // A real failure to answer outweighs being passed by, whichever came first. The time spans
    // both: 5,000 + 10,001 ms.
    QTest::newRow("passed by after no answer") << "0:a 0:n 5000:p 10001:-"
                                               << "Pre Ch: no reading: no answer";
    QTest::newRow("no answer after passed by") << "0:p 5000:a 10001:-"
                                               << "Pre Ch: no reading: no answer";
    // The time is already up, so the first failure to answer turns the notice into an alarm at
    // once.
    QTest::newRow("from passed by to no answer") << "0:p 15001:- 0:a"
                                                 << "Pre Ch: no reading: no answer";
    QTest::newRow("reading after passed by") << "0:p 15001:- 1:r"
                                             << "";
    // While the link is down no channel can answer, so the channel raises nothing of its own; the
    // link has its own alarm.
    QTest::newRow("link down") << "0:n 1000:d 60000:n"
                               << "";
    // After the link returns, missing readings count only once two poll cycles have ended, as the
    // first to end may have begun without the link. This row and the next two have none, one and
    // two ends.
    QTest::newRow("link back, no cycle yet") << "0:u 0:d 1:u 0:n 15001:-"
                                             << "";
    QTest::newRow("link back, one cycle end") << "0:u 0:d 1:u 0:n 0:c 15001:-"
                                              << "";
    QTest::newRow("link back, a full cycle") << "0:u 0:d 1:u 0:n 0:c 0:c 15001:-"
                                             << "Pre Ch: no reading";
    // 26,000 ms after the first poll without a reading, but only 14,000 ms after the link came
    // back, which is what counts.
    QTest::newRow("counted from the link's return") << "0:u 0:n 10000:d 2000:u 0:n 0:c 0:c 14000:-"
                                                    << "";
    // Coming up for the first time is not a return, so no cycles have to end first.
    QTest::newRow("first link up is no return") << "0:d 5000:u 1:n 15001:-"
                                                << "Pre Ch: no reading";
}

void TstAlarmBook::noReadingTiming()
{
    QFETCH(QString, steps);
    QFETCH(QString, text);
    AlarmBook book;
    AlarmConditions conditions(&book, AlarmSettings());
    // Channel 8 is the "Pre Ch" of the expected texts.
    const int ch = 8;
    // Without a reading or a set point the cycle can raise no deviation, so only the rule under
    // test can act.
    const auto cycleOf = [&](bool inUse) {
        conditions.pollCycleEnded(cycle(ch, NoValue, NoSetPoint, inUse));
    };
    // "15001:-" moves the clock by 15,001 ms and then runs the timed check; the wait always comes
    // before the action.
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        const QStringList parts = step.split(QLatin1Char(':'));
        Clock::advance(parts[0].toLongLong());
        switch (parts[1].at(0).toLatin1()) {
        case 'r':
            conditions.channelPolled(ch, true, true);
            break;
        case 'n':
            conditions.channelPolled(ch, true, false);
            break;
        case 'o':
            // Out of use is told both ways the station has, by the poll of the channel and by the
            // cycle's end.
            conditions.channelPolled(ch, false, false);
            cycleOf(false);
            break;
        case 'a':
            conditions.readingMissed(ch, AlarmConditions::Miss::NoAnswer);
            break;
        case 'e':
            conditions.readingMissed(ch, AlarmConditions::Miss::ErrorReply);
            break;
        case 'p':
            conditions.readingMissed(ch, AlarmConditions::Miss::NotRead);
            break;
        case 'd':
        case 'u':
            conditions.linkChanged(parts[1] == QLatin1String("u"));
            break;
        case 'c':
            cycleOf(true);
            break;
        default:
            conditions.check();
            break;
        }
    }
    // Leaves out cleared alarms, which stay listed until acknowledged, and the link's alarm, which
    // has no channel.
    QStringList active;
    for (const Alarm &a : book.alarms()) {
        if (a.channel == ch && a.active)
            active.append(a.text);
    }
    // Comparing whole lists also fails when an alarm and a notice are active for the channel
    // together.
    QCOMPARE(active, text.isEmpty() ? QStringList() : QStringList{text});
    const bool notRead = book.isActive(Alarm::Kind::NotRead, ch);
    QCOMPARE(notRead, text.endsWith(QLatin1String("not read")));
    if (notRead)
        QVERIFY(book.alarms().last().notice());
}

// The limit from the settings replaces the 15 s and is exceeded in the same way: not at 40,000 ms,
// but at 40,001 ms.
void TstAlarmBook::noReadingSettingTakesEffect()
{
    AlarmSettings settings;
    settings.noReadingSeconds = 40;
    AlarmBook book;
    AlarmConditions conditions(&book, settings);
    conditions.channelPolled(3, true, false);
    Clock::advance(40'000);
    conditions.check();
    QVERIFY(book.alarms().isEmpty());
    Clock::advance(1);
    conditions.check();
    QVERIFY(book.isActive(Alarm::Kind::NoReading, 3));
}

void TstAlarmBook::hoveringReadingRaisesOnce()
{
    // A reading at the band's edge, a little in and a little out, two readings a second for
    // three minutes.
    AlarmBook book;
    // A raised deviation clears only within 80 % of the band, here 8 off the set point. The
    // readings swing between 508.5 and 511.5, so they often re-enter the band of 10 but never come
    // near enough to clear it.
    AlarmConditions conditions(&book, deviationSettings(4, 10.0, 1.0));
    QSignalSpy raised(&book, &AlarmBook::raised);
    QSignalSpy cleared(&book, &AlarmBook::cleared);
    for (int i = 0; i < 360; ++i) {
        // The sine has a period of about nine readings. Readings 1 to 4 lie above 510 and span
        // 1,500 ms, longer than the 1 s allowed, so the alarm comes in the first swing.
        conditions.pollCycleEnded(cycle(4, 510.0 + 1.5 * std::sin(i * 0.7)));
        Clock::advance(500);
    }
    QCOMPARE(raised.count(), 1);
    QCOMPARE(cleared.count(), 0);
    QVERIFY(book.isActive(Alarm::Kind::Deviation, 4));
    // Back well within the band it clears.
    conditions.pollCycleEnded(cycle(4, 507.9));
    // 507.9 is 7.9 off, just inside the 8 that clearing needs.
    QCOMPARE(cleared.count(), 1);
}

// A refused ramp is an event and not a lasting condition: it is never active and nothing clears
// it, so only acknowledging removes it.
void TstAlarmBook::refusedRampIsANotice()
{
    AlarmBook book;
    AlarmConditions conditions(&book, AlarmSettings());
    QSignalSpy raised(&book, &AlarmBook::raised);
    conditions.rampRefused(1, QStringLiteral("above its limit of 1200 deg C"));
    QCOMPARE(book.alarms().size(), 1);
    const Alarm refused = book.alarms().at(0);
    QCOMPARE(refused.kind, Alarm::Kind::RampRefused);
    QCOMPARE(refused.channel, 1);
    QCOMPARE(refused.text, QStringLiteral("Ga: ramp refused: above its limit of 1200 deg C"));
    QCOMPARE(refused.englishText, refused.text);
    QVERIFY(refused.notice());
    QVERIFY(!refused.active);
    QCOMPARE(refused.raisedMSecs, T0);
    QCOMPARE(raised.count(), 1);
    // It waits for acknowledgement like an alarm, but the count of alarms alone leaves it out.
    QCOMPARE(book.unacknowledgedCount(), 1);
    QCOMPARE(book.unacknowledgedAlarmCount(), 0);
    QCOMPARE(refused.toJson().value(QLatin1String("notice")).toBool(), true);

    // It stays until acknowledged, whatever the time.
    Clock::advance(10'000);
    conditions.check();
    QCOMPARE(book.alarms().size(), 1);

    // The same refusal again is the same notice, the newest; another is another.
    conditions.rampRefused(1, QStringLiteral("above its limit of 1200 deg C"));
    // The reason is part of what makes two refusals the same. A repeat with the same text keeps
    // the id and gets the new time; another reason for the same channel makes a second entry.
    QCOMPARE(book.alarms().size(), 1);
    QCOMPARE(book.alarms().at(0).id, refused.id);
    QCOMPARE(book.alarms().at(0).raisedMSecs, T0 + 10'000);
    QVERIFY(book.alarms().at(0).raisedAgain);
    conditions.rampRefused(1, QStringLiteral("the rate is above 50 deg C/min"));
    QCOMPARE(book.alarms().size(), 2);
    // The first refusal, its repeat and the one with another reason are each signalled.
    QCOMPARE(raised.count(), 3);

    QVERIFY(book.acknowledge(refused.id));
    QCOMPARE(book.alarms().size(), 1);
    QCOMPARE(book.alarms().at(0).text,
             QStringLiteral("Ga: ramp refused: the rate is above 50 deg C/min"));
}

void TstAlarmBook::headlineOrder_data()
{
    // Script steps as the alarm window's tests write them: + raise, - clear, ! acknowledge,
    // then n no reading, d deviation, s set point refused, l link down, w readings log, r a
    // refused ramp (noted), p not read, with the channel's digit; each a second after the one
    // before.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("order");
    // Among active channel alarms only the time decides, whatever their kind.
    QTest::newRow("newest first") << "+n1 +n2 +s0"
                                  << "Be: set point refused (NAK)|Si: no reading|Ga: no reading";
    QTest::newRow("active before cleared") << "+n1 +n2 -n2"
                                           << "Ga: no reading|Si: no reading";
    // Alarms of the station come before those of a channel, even when the channel's is newer than
    // the link's.
    QTest::newRow("link before channel")
        << "+l +n1 +w"
        << "Adapter link down|Readings log not written|Ga: no reading";
    // Being active counts for more than belonging to the station.
    QTest::newRow("cleared link after active channel") << "+l +n1 -l"
                                                       << "Ga: no reading|Adapter link down";
    // Once the alarm is cleared neither entry is active, and the newer one, the notice, leads.
    QTest::newRow("a notice is never active") << "+n1 +r2 -n1"
                                              << "Si: ramp refused: why|Ga: no reading";
    // The notice is newer than Ga's alarm but comes after both alarms. "Not read" lasts like a
    // condition, which is why the next row has it ahead of a cleared alarm.
    QTest::newRow("an alarm before a newer notice")
        << "+n1 +p2 +n3"
        << "As4: no reading|Ga: no reading|Si: not read";
    QTest::newRow("a lasting notice before cleared alarms") << "+n1 +p2 -n1"
                                                            << "Si: not read|Ga: no reading";
    QTest::newRow("raised again is newest") << "+n1 +n2 -n1 +n1"
                                            << "Ga: no reading|Si: no reading";
}

void TstAlarmBook::headlineOrder()
{
    QFETCH(QString, script);
    QFETCH(QString, order);
    AlarmBook book;
    for (const QString &step : script.split(QLatin1Char(' '))) {
        // Gives each step its own time, since the order among equals is by time.
        Clock::advance(1000);
        // "r" is missing because a refused ramp is noted rather than raised, and is handled apart
        // below.
        static const QMap<QChar, Alarm::Kind> kinds = {
            {QLatin1Char('n'), Alarm::Kind::NoReading},
            {QLatin1Char('d'), Alarm::Kind::Deviation},
            {QLatin1Char('s'), Alarm::Kind::SetPointRefused},
            {QLatin1Char('l'), Alarm::Kind::LinkDown},
            {QLatin1Char('w'), Alarm::Kind::ReadingsLogNotWritten},
            {QLatin1Char('p'), Alarm::Kind::NotRead}};
        // "+n1" has a digit and gives channel 1; "+l" has none and gives -1, an alarm without a
        // channel.
        const int ch = step.size() > 2 ? step.mid(2).toInt() : -1;
        if (step[1] == QLatin1Char('r')) {
            book.note(Alarm::Kind::RampRefused, ch, {QStringLiteral("why"), QStringLiteral("why")});
            continue;
        }
        const Alarm::Kind kind = kinds.value(step[1]);
        if (step[0] == QLatin1Char('+'))
            book.raise(kind, ch);
        else
            book.clear(kind, ch);
    }
    QStringList texts;
    for (const Alarm &a : book.inOrder())
        texts.append(a.text);
    QCOMPARE(texts.join(QLatin1Char('|')), order);
    // The headline must agree with the sorted list, being its first entry.
    QCOMPARE(book.headline().text, texts.first());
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
    // Exactly 10 off is still within the band; only more than that counts.
    QTest::newRow("on the band") << 10.0 << 30.0 << 500.0 << "0:510 60000:490" << false;
    // The time must be exceeded too: 30,000 ms is not enough, 30,001 ms in the next row is.
    QTest::newRow("off for the seconds") << 10.0 << 30.0 << 500.0 << "0:511 30000:511" << false;
    QTest::newRow("off longer") << 10.0 << 30.0 << 500.0 << "0:511 30001:511" << true;
    QTest::newRow("below") << 10.0 << 30.0 << 500.0 << "0:480 31000:480" << true;
    // The reading at 20 s starts the time anew. It is off again from 21 s, and at 41 s that makes
    // only 20 s.
    QTest::newRow("back within restarts")
        << 10.0 << 30.0 << 500.0 << "0:511 20000:505 1000:511 20000:511" << false;
    QTest::newRow("back within clears")
        << 10.0 << 30.0 << 500.0 << "0:511 31000:511 1000:505" << false;
    // 8.5 off on either side is inside the band but outside the 8 needed to clear, so the alarm
    // stays. With 508 in the next row it clears.
    QTest::newRow("back within the band but near its edge")
        << 10.0 << 30.0 << 500.0 << "0:511 31000:511 1000:508.5 1000:491.5" << true;
    QTest::newRow("back within 80 % of the band")
        << 10.0 << 30.0 << 500.0 << "0:511 31000:511 1000:508" << false;
    // The 80 % rule holds only for a raised alarm. Before that, 509 counts as back within the band
    // and starts the time anew.
    QTest::newRow("near the edge before it was raised restarts")
        << 10.0 << 30.0 << 500.0 << "0:511 20000:509 1000:511 20000:511" << false;
    // A cycle without a reading neither ends the deviation nor stops its time: at 31 s the alarm
    // comes though the last reading is 31 s old.
    QTest::newRow("missing readings keep the time")
        << 10.0 << 30.0 << 500.0 << "0:511 10000:- 21000:-" << true;
    QTest::newRow("missing readings keep it raised")
        << 10.0 << 30.0 << 500.0 << "0:511 31000:511 1000:- 1000:-" << true;
    // Band and seconds must both be set for the rule to apply; here even 100 off for a minute
    // raises nothing.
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
        // NaN makes cycle() mark the reading as missing, so a "-" step ends a cycle in which the
        // channel gave nothing.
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
    // Before the conditions have heard of the link at all, its silence is not taken for a link
    // that is down.
    QTest::newRow("never told") << "20000:-" << false;
    QTest::newRow("down ten seconds") << "0:d 10000:-" << false;
    QTest::newRow("down longer") << "0:d 10001:-" << true;
    // Counted from the first report: 6,000 + 4,001 = 10,001 ms. Were the second report to start
    // the time anew, only 4,001 ms would have passed.
    QTest::newRow("told down again keeps the time") << "0:d 6000:d 4001:-" << true;
    // Down for 18 s in all, but coming up between splits it into two spans of 9 s, neither over
    // the limit of 10 s.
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
        // Only "-" runs the timed check. It leaves the link's state as last told, so it shows the
        // passing of time alone.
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
    // Cleared at the moment it was raised, yet still in the JSON, since it has not been
    // acknowledged.
    book.clear(Alarm::Kind::ReadingsLogNotWritten);
    const QJsonArray list = book.toJson();
    QCOMPARE(list.size(), 2);
    const QJsonObject first = list.at(0).toObject();
    // Ids start at 1 in a new book, and the list keeps the order of raising.
    QCOMPARE(first.value(QLatin1String("id")).toInt(), 1);
    QCOMPARE(first.value(QLatin1String("kind")).toString(), QStringLiteral("no reading"));
    QCOMPARE(first.value(QLatin1String("channel")).toString(), QStringLiteral("Main Ch"));
    QCOMPARE(first.value(QLatin1String("channel_id")).toString(), QStringLiteral("main"));
    QCOMPARE(first.value(QLatin1String("text")).toString(), QStringLiteral("Main Ch: no reading"));
    QCOMPARE(first.value(QLatin1String("raised")).toString(), RecordTime::iso(T0));
    // Null and not an empty text or a zero time, so that a reader can tell an alarm that goes on
    // from one that ended.
    QVERIFY(first.value(QLatin1String("cleared")).isNull());
    QCOMPARE(first.value(QLatin1String("acknowledged")).toBool(), false);
    QCOMPARE(first.value(QLatin1String("active")).toBool(), true);
    const QJsonObject second = list.at(1).toObject();
    QCOMPARE(second.value(QLatin1String("kind")).toString(),
             QStringLiteral("readings log not written"));
    // An alarm without a channel has both channel members present but null.
    QVERIFY(second.value(QLatin1String("channel")).isNull());
    QVERIFY(second.value(QLatin1String("channel_id")).isNull());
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
    QTest::addColumn<double>("noReadingSeconds");
    // The defaults: no deviation alarm, sound on, the program not paused, 15 s without a reading.
    QTest::newRow("none") << "" << NoValue << NoValue << true << false << 15.0;
    QTest::newRow("deviation") << "[channel3]\ndeviationBand=5\ndeviationSeconds=120\n"
                               << 5.0 << 120.0 << true << false << 15.0;
    // A value that cannot be used, negative or no number, counts as not set instead of being bent
    // into a usable one.
    QTest::newRow("unusable") << "[channel3]\ndeviationBand=-5\ndeviationSeconds=soon\n"
                              << NoValue << NoValue << true << false << 15.0;
    // Zero is refused for the band but accepted for the seconds, where it means an alarm at the
    // first moment beyond the band.
    QTest::newRow("zero band") << "[channel3]\ndeviationBand=0\ndeviationSeconds=0\n"
                               << NoValue << 0.0 << true << false << 15.0;
    QTest::newRow("alarm group") << "[alarm]\nsound=false\npauseProgram=true\nnoReadingSeconds=40\n"
                                 << NoValue << NoValue << false << true << 40.0;
    // Each unusable switch or time falls back to its own default, so the result is that of an
    // empty file.
    QTest::newRow("unusable switches")
        << "[alarm]\nsound=maybe\npauseProgram=2\nnoReadingSeconds=0\n"
        << NoValue << NoValue << true << false << 15.0;
}

void TstAlarmBook::settings()
{
    QFETCH(QString, ini);
    QFETCH(double, band3);
    QFETCH(double, seconds3);
    QFETCH(bool, sound);
    QFETCH(bool, pauseProgram);
    QFETCH(double, noReadingSeconds);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Kovrel.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini.toUtf8());
    // Closed before it is read, so the reader finds the whole text on disk.
    file.close();
    const AlarmSettings s = AlarmSettings::fromSettings(SettingsReader(path));
    // NaN does not equal itself, so "not set" on both sides has to be tested apart.
    const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    // The file counts channels from 1 and the array from 0: [channel3] is index 2.
    QVERIFY2(same(s.deviationBand[2], band3), qPrintable(QString::number(s.deviationBand[2])));
    QVERIFY2(same(s.deviationSeconds[2], seconds3),
             qPrintable(QString::number(s.deviationSeconds[2])));
    QCOMPARE(s.deviationOn(2), !std::isnan(band3) && !std::isnan(seconds3));
    // The setting of one channel must not spill over to the others.
    for (int ch = 0; ch < AlarmSettings::Channels; ++ch) {
        if (ch != 2)
            QVERIFY(!s.deviationOn(ch));
    }
    QCOMPARE(s.sound, sound);
    QCOMPARE(s.pauseProgram, pauseProgram);
    QCOMPARE(s.noReadingSeconds, noReadingSeconds);
}

// Runs the tests without a GUI application, so they need no display.
QTEST_GUILESS_MAIN(TstAlarmBook)
#include "tst_alarmbook.moc"
