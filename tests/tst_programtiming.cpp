#include "base/clock.h"
#include "teststation.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cmath>

// Step timing of the program runner with the test clock: each step is timed from the planned
// end of its predecessor, so lateness does not add up; a hold, a pause that outlasts its
// step, a step ended too late and a new Run start the timing again from then.
class TestProgramTiming : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void noDrift_data();
    void noDrift();
    void endScheduledForPlan();
    void restarts_data();
    void restarts();
    void holdRestartsTiming();
    void runAgainRestartsTiming();
    void wallClockStep_data();
    void wallClockStep();
};

namespace {

const QString Host = QStringLiteral("127.0.2.24");
constexpr qint64 T0 = 1700000000000;

struct Started
{
    int step;
    qint64 msecs;
};

void click(MBEMain *w, const char *name)
{
    QTest::mouseClick(w->findChild<QToolButton *>(QLatin1String(name)), Qt::LeftButton);
}

QString text(MBEMain *w, const char *name)
{
    return w->findChild<QLabel *>(QLatin1String(name))->text();
}

// Moves the clock to T0 + offset and runs the runner once, as a tick or the end timer would.
void at(TestStation &station, qint64 offset)
{
    Clock::advance(T0 + offset - Clock::nowMSecs());
    station.call("APOneTick");
}

// The steps started in this run of the runner (a step that starts again in a repeated group
// counts again), with their planned starts.
class StartLog
{
public:
    explicit StartLog(MBEMain *window) : w(window) {}
    void look()
    {
        if (w->StepPhase == MBEMain::StepRunning &&
            (w->StepStartMSecs != lastStart || w->CurrentStep != lastStep))
            starts.append({w->CurrentStep, w->StepStartMSecs});
        lastStart = w->StepStartMSecs;
        lastStep = w->CurrentStep;
    }
    // Ticks every tickMs until the program ends or the clock passes T0 + limit.
    void tickUntilEnd(TestStation &station, qint64 tickMs, qint64 limit)
    {
        while (w->ProgRunning && Clock::nowMSecs() - T0 < limit) {
            Clock::advance(tickMs);
            station.call("APOneTick");
            look();
        }
    }
    // Ticks every 10 ms until n steps have started.
    qint64 tickUntilStarts(TestStation &station, int n)
    {
        while (w->ProgRunning && starts.size() < n) {
            Clock::advance(10);
            station.call("APOneTick");
            look();
        }
        return starts.size() >= n ? starts[n - 1].msecs - T0 : -1;
    }
    QVector<Started> starts;

private:
    MBEMain *w;
    qint64 lastStart = -1;
    int lastStep = -1;
};

// Two rows of one group, repeated: a superlattice of 2 x periods steps of seconds each, then
// the end of the program.
void loadSuperlattice(MBEMain *w, double seconds, int periods)
{
    for (int i = 0; i < 2; ++i) {
        w->ProgLines[i]->SetTime(seconds);
        w->ProgLines[i]->SetGroup(QStringLiteral("SL"));
        w->ProgLines[i]->SetTimes(periods);
        w->ProgLines[i]->SetState(i + 1, true);
    }
    w->ProgLines[2]->SetTime(0);
}

void loadSteps(MBEMain *w, const QVector<double> &times)
{
    for (int i = 0; i < times.size(); ++i)
        w->ProgLines[i]->SetTime(times[i]);
}

} // namespace

void TestProgramTiming::init()
{
    Clock::setTestTime(T0);
}

void TestProgramTiming::cleanup()
{
    Clock::useSystemTime();
}

void TestProgramTiming::noDrift_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("tickMs");
    QTest::newRow("1 s steps, ticks on the plan") << 1.0 << qint64(10);
    QTest::newRow("1 s steps, each end seen up to 6 ms late") << 1.0 << qint64(7);
    QTest::newRow("0.1 s steps, ticks on the plan") << 0.1 << qint64(10);
    QTest::newRow("0.1 s steps, each end seen up to 2 ms late") << 0.1 << qint64(3);
    QTest::newRow("12.5 ms steps, no rounding gathered") << 0.0125 << qint64(1);
}

// 200 steps: every step starts exactly at its planned start, whenever the tick that ends its
// predecessor comes, and the real total is the planned one within a tick.
void TestProgramTiming::noDrift()
{
    QFETCH(double, seconds);
    QFETCH(qint64, tickMs);
    TestStation station(Host);
    MBEMain *w = station.w;
    loadSuperlattice(w, seconds, 100);

    click(w, "ProgRun");
    StartLog log(w);
    log.tickUntilEnd(station, tickMs, 1000000);
    QVERIFY(!w->ProgRunning);
    QCOMPARE(log.starts.size(), 200);
    const qint64 first = log.starts[0].msecs;
    QCOMPARE(first, T0 + tickMs);
    for (int k = 0; k < log.starts.size(); ++k) {
        const qint64 planned = qint64(std::ceil(double(first) + k * 1000.0 * seconds));
        QCOMPARE(log.starts[k].step, k % 2);
        if (log.starts[k].msecs != planned)
            QFAIL(qPrintable(QStringLiteral("step start %1 at %2 ms, planned %3 ms")
                                 .arg(k + 1)
                                 .arg(log.starts[k].msecs - T0)
                                 .arg(planned - T0)));
    }
    const qint64 total = Clock::nowMSecs() - w->ProgStartMSecs;
    const qint64 planned = qint64(std::ceil(200 * 1000.0 * seconds));
    QVERIFY2(total >= planned && total <= planned + 2 * tickMs,
             qPrintable(QStringLiteral("%1 ms for %2 ms planned").arg(total).arg(planned)));
    QCOMPARE(text(w, "DispTTime01"), text(w, "DispTTime02"));
}

// The step's end is due at its planned time: the end timer alone ends it and starts the next
// step there, without a tick of the 10 ms timer.
void TestProgramTiming::endScheduledForPlan()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    loadSteps(w, {0.25, 0.25, 0});
    QCOMPARE(w->ProgTimer->timerType(), Qt::PreciseTimer);
    click(w, "ProgRun");
    at(station, 10);
    QCOMPARE(w->StepStartMSecs, T0 + 10);
    QVERIFY(w->stepEndTimer()->isActive());
    QVERIFY(w->stepEndTimer()->isSingleShot());
    QCOMPARE(w->stepEndTimer()->timerType(), Qt::PreciseTimer);
    QCOMPARE(w->stepEndTimer()->interval(), 250);

    // A tick on the way changes nothing of the schedule; an end timer that fired a moment
    // early is set again for the rest.
    w->stepEndTimer()->stop();
    at(station, 110);
    QVERIFY(w->stepEndTimer()->isActive());
    QCOMPARE(w->stepEndTimer()->interval(), 150);

    w->ProgTimer->stop();
    Clock::advance(150);
    QTRY_COMPARE(w->CurrentStep, 1);
    QCOMPARE(w->StepPhase, int(MBEMain::StepRunning));
    QCOMPARE(w->StepStartMSecs, T0 + 260);
    QCOMPARE(text(w, "DispTime01"), QStringLiteral("0"));
    QCOMPARE(w->stepEndTimer()->interval(), 250);
}

void TestProgramTiming::restarts_data()
{
    // During step 2 of 1 s steps (started on plan at 1010 ms, planned end 2010 ms): the tick
    // that ends it comes this late, or the program is paused then for that long.
    QTest::addColumn<qint64>("lateMs");
    QTest::addColumn<qint64>("pauseAt");
    QTest::addColumn<qint64>("pauseFor");
    // When step 3 then starts; step 4 follows 1 s after it.
    QTest::addColumn<qint64>("step3");

    QTest::newRow("ended 20 ms late: on plan")
        << qint64(20) << qint64(-1) << qint64(0) << qint64(2010);
    QTest::newRow("ended 21 ms late: timed from then")
        << qint64(21) << qint64(-1) << qint64(0) << qint64(2031);
    QTest::newRow("ended after the event loop was held 300 ms")
        << qint64(300) << qint64(-1) << qint64(0) << qint64(2310);
    QTest::newRow("paused within the step: on plan")
        << qint64(0) << qint64(1300) << qint64(500) << qint64(2010);
    QTest::newRow("paused until its planned end: on plan")
        << qint64(0) << qint64(1300) << qint64(709) << qint64(2010);
    QTest::newRow("pause outlasts the step by 5 ms: from the tick after Resume")
        << qint64(0) << qint64(1300) << qint64(715) << qint64(2025);
    QTest::newRow("pause outlasts the step by 3 s: from the tick after Resume")
        << qint64(0) << qint64(1300) << qint64(3710) << qint64(5020);
}

void TestProgramTiming::restarts()
{
    QFETCH(qint64, lateMs);
    QFETCH(qint64, pauseAt);
    QFETCH(qint64, pauseFor);
    QFETCH(qint64, step3);
    TestStation station(Host);
    MBEMain *w = station.w;
    loadSteps(w, {1, 1, 1, 1, 0});

    click(w, "ProgRun");
    StartLog log(w);
    at(station, 10);
    log.look();
    at(station, 1010);
    log.look();
    QCOMPARE(log.starts.size(), 2);
    QCOMPARE(log.starts[1].msecs, T0 + 1010);
    if (pauseAt >= 0) {
        at(station, pauseAt);
        click(w, "ProgPause");
        at(station, pauseAt + pauseFor);
        QCOMPARE(w->CurrentStep, 1);
        click(w, "ProgPause");
    } else {
        at(station, 2010 + lateMs);
        log.look();
    }
    QCOMPARE(log.tickUntilStarts(station, 3), step3);
    QCOMPARE(log.tickUntilStarts(station, 4), step3 + 1000);
    QCOMPARE(log.starts[2].step, 2);
}

// A hold step lasts until Resume; the step after it is timed from the tick that ends the hold.
void TestProgramTiming::holdRestartsTiming()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    loadSteps(w, {1, -1, 1, 1, 0});
    click(w, "ProgRun");
    StartLog log(w);
    at(station, 10);
    at(station, 1010);
    QVERIFY(w->ProgPaused);
    QCOMPARE(w->StepStartMSecs, T0 + 1010);
    QVERIFY(!w->stepEndTimer()->isActive());
    at(station, 60000);
    click(w, "ProgPause");
    QCOMPARE(log.tickUntilStarts(station, 1), 60010);
    QCOMPARE(log.starts[0].step, 2);
    QCOMPARE(log.tickUntilStarts(station, 2), 61010);
}

// Stop and Run: the program starts over at step 1, timed from the first tick after Run.
void TestProgramTiming::runAgainRestartsTiming()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    loadSteps(w, {1, 1, 0});
    click(w, "ProgRun");
    at(station, 10);
    at(station, 500);
    click(w, "ProgRun");
    QVERIFY(!w->stepEndTimer()->isActive());
    Clock::advance(4500);
    click(w, "ProgRun");
    StartLog log(w);
    QCOMPARE(log.tickUntilStarts(station, 1), 5010);
    QCOMPARE(log.starts[0].step, 0);
    QCOMPARE(log.tickUntilStarts(station, 2), 6010);
    QCOMPARE(log.tickUntilStarts(station, 3), -1);
    QVERIFY(!w->ProgRunning);
    QCOMPARE(Clock::nowMSecs() - w->ProgStartMSecs, 2010);
}

void TestProgramTiming::wallClockStep_data()
{
    QTest::addColumn<qint64>("step");
    QTest::newRow("wall clock set back 120 s") << qint64(-120000);
    QTest::newRow("wall clock set forward 120 s") << qint64(120000);
}

// An NTP step or a change of the system time during a program changes no step's length.
void TestProgramTiming::wallClockStep()
{
    QFETCH(qint64, step);
    TestStation station(Host);
    MBEMain *w = station.w;
    loadSteps(w, {1, 1, 1, 0});
    click(w, "ProgRun");
    StartLog log(w);
    QCOMPARE(log.tickUntilStarts(station, 1), 10);
    at(station, 500);
    Clock::stepWallClock(step);
    QCOMPARE(log.tickUntilStarts(station, 2), 1010);
    at(station, 1500);
    Clock::stepWallClock(-step);
    QCOMPARE(log.tickUntilStarts(station, 3), 2010);
    log.tickUntilEnd(station, 10, 10000);
    QCOMPARE(Clock::nowMSecs() - w->ProgStartMSecs, 3010);
}

QTEST_MAIN(TestProgramTiming)
#include "tst_programtiming.moc"
