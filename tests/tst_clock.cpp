#include "base/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <cstdlib>

namespace {
const qint64 T0 = Q_INT64_C(1700000000000);
} // namespace

// The station's clock: milliseconds since the epoch that only ever move on with the time
// elapsed, whatever happens to the wall clock.
class TestClock : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void testTimeFreezesAndAdvances();
    void systemClockKeepsTheEpoch();
    void wallClockStepChangesNoElapsedTime_data();
    void wallClockStepChangesNoElapsedTime();
    void advanceGoesOnFromTheStationClock_data();
    void advanceGoesOnFromTheStationClock();
};

void TestClock::cleanup()
{
    Clock::useSystemTime();
}

void TestClock::testTimeFreezesAndAdvances()
{
    QSignalSpy advanced(Clock::instance(), &Clock::advanced);
    Clock::setTestTime(T0);
    QVERIFY(Clock::isTestTime());
    QCOMPARE(Clock::nowMSecs(), T0);
    QCOMPARE(Clock::nowMSecs(), T0);
    Clock::advance(1500);
    QCOMPARE(Clock::nowMSecs(), T0 + 1500);
    QCOMPARE(advanced.size(), 2);
    QCOMPARE(advanced.last().at(0).toLongLong(), T0 + 1500);
    Clock::useSystemTime();
    QVERIFY(!Clock::isTestTime());
}

void TestClock::systemClockKeepsTheEpoch()
{
    // Anchored to the wall clock once, the station's time still reads as the date and time.
    const qint64 wall = QDateTime::currentMSecsSinceEpoch();
    QVERIFY2(std::abs(Clock::nowMSecs() - wall) < 1000,
             qPrintable(QString::number(Clock::nowMSecs() - wall)));
}

void TestClock::wallClockStepChangesNoElapsedTime_data()
{
    QTest::addColumn<bool>("testTime");
    QTest::addColumn<qint64>("step");

    for (bool testTime : {true, false}) {
        const char *clock = testTime ? "test clock" : "system clock";
        QTest::addRow("%s, set back 120 s", clock) << testTime << Q_INT64_C(-120000);
        QTest::addRow("%s, set forward an hour", clock) << testTime << Q_INT64_C(3600000);
        QTest::addRow("%s, set back a day", clock) << testTime << Q_INT64_C(-86400000);
        QTest::addRow("%s, NTP correction of 40 ms", clock) << testTime << Q_INT64_C(40);
    }
}

// An NTP correction or an operator's change of the system time neither stretches nor cuts
// what the station measures, nor sends its time back.
void TestClock::wallClockStepChangesNoElapsedTime()
{
    QFETCH(bool, testTime);
    QFETCH(qint64, step);

    if (testTime) {
        Clock::setTestTime(T0);
        Clock::advance(1000);
        Clock::stepWallClock(step);
        QCOMPARE(Clock::nowMSecs(), T0 + 1000);
        Clock::advance(1000);
        QCOMPARE(Clock::nowMSecs(), T0 + 2000);
    } else {
        QElapsedTimer elapsed;
        elapsed.start();
        const qint64 before = Clock::nowMSecs();
        Clock::stepWallClock(step);
        const qint64 after = Clock::nowMSecs();
        const qint64 bound = elapsed.elapsed() + 1;
        QVERIFY2(after >= before && after - before <= bound,
                 qPrintable(QStringLiteral("%1 ms in at most %2").arg(after - before).arg(bound)));
    }
}

void TestClock::advanceGoesOnFromTheStationClock_data()
{
    QTest::addColumn<qint64>("step");
    QTest::newRow("wall clock as it was") << Q_INT64_C(0);
    QTest::newRow("wall clock set back 120 s") << Q_INT64_C(-120000);
}

// A test that starts moving the clock by hand takes over from the time the station has.
void TestClock::advanceGoesOnFromTheStationClock()
{
    QFETCH(qint64, step);

    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 before = Clock::nowMSecs();
    Clock::stepWallClock(step);
    Clock::advance(10);
    const qint64 after = Clock::nowMSecs();
    QVERIFY(Clock::isTestTime());
    const qint64 bound = elapsed.elapsed() + 1;
    QVERIFY2(after - before >= 10 && after - before <= 10 + bound,
             qPrintable(QStringLiteral("%1 ms in at most %2").arg(after - before).arg(bound)));
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
