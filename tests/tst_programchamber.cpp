#include "app/aline.h"
#include "bus/instrumentbus.h"
#include "core/stationsettings.h"
#include "record/readingsrow.h"
#include "station/stationmodel.h"
#include "stationfixture.h"

#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>

#include <algorithm>

Q_DECLARE_METATYPE(ReadingsRow)

// A program step against the simulated chamber: its shutters as one state byte, and a ramp
// for each channel the step names, over the step's time.
class TestProgramChamber : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stepCommandsChamber();
    void programFileRunAtStart();
    void runAtStartWaitsForReadings();
    void operatorStopsWaitingProgram();
    void planStartsWhenTheReadEnds_data();
    void planStartsWhenTheReadEnds();
    void runAtStartWaitsOnlyForItsRamps_data();
    void runAtStartWaitsOnlyForItsRamps();
    void limitsRefuseProgram_data();
    void limitsRefuseProgram();
    void edgesOnTime_data();
    void edgesOnTime();
    void rampWaitsForLink();
    void checkListsRefusedSteps_data();
    void checkListsRefusedSteps();
    void refusedStepMarkedInReport();

private:
    QTemporaryDir config;
};

namespace {

// The longest a program given at start waits for the readings its first step ramps from.
constexpr qint64 RunWaitMSecs = 30000;

// One program line of the file format: the nine temperature texts, shutters closed.
QByteArray programLine(int index, const QStringList &temps, double seconds)
{
    QStringList fields{QString::number(index)};
    fields << temps;
    for (int k = 0; k < 7; ++k)
        fields << QStringLiteral("0");
    fields << QString::number(seconds) << QStringLiteral("---NoGroup---") << QStringLiteral("1");
    return fields.join(QLatin1Char('\t')).toUtf8() + '\n';
}

// Steps of the given time, shutter 0 and shutter 1 open by turns, then time 0.
void loadAlternating(MBEMain *w, int steps, double seconds)
{
    for (int i = 0; i < steps; ++i) {
        aLine *row = w->ProgLines[i];
        row->SetTime(seconds);
        row->SetState(0, i % 2 == 0);
        row->SetState(1, i % 2 == 1);
    }
    w->ProgLines[steps]->SetTime(0);
}

int recordLines(const StationFixture &station)
{
    QFile file(station.dir.filePath(QStringLiteral("TemperatureRec.dat")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().count('\n');
}

} // namespace

void TestProgramChamber::initTestCase()
{
    // The settings file is the test's own, never the user's.
    QVERIFY(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    QCOMPARE(StationSettings::settingsFile(), config.filePath(QStringLiteral("Kovrel/Kovrel.ini")));
}

void TestProgramChamber::stepCommandsChamber()
{
    StationFixture station(QStringLiteral("127.0.1.10"));
    QVERIFY(station.start());
    MBEMain *w = station.window.get();
    QVERIFY(station.pollCycles(1));

    aLine *step = w->ProgLines[0];
    step->SetState(0, true);
    step->SetState(2, true);
    step->SetState(6, true);
    step->SetTempText(0, QStringLiteral("40"));
    step->SetTempText(7, QStringLiteral("45"));
    step->SetTempText(3, QStringLiteral("-5"));
    step->SetTime(30);
    w->ProgLines[1]->SetTime(0);

    QSignalSpy setPoints(&station.sim, SIGNAL(setPointChanged(int, double)));
    station.click(QStringLiteral("ProgRun"));
    w->ProgTimer->stop();
    Clock::advance(10);
    QMetaObject::invokeMethod(w, "APOneTick");
    QTRY_COMPARE(station.sim.shutterByte(), 0x45);
    QCOMPARE(w->DTimeEdits[0]->text(), QStringLiteral("0.5"));
    QCOMPARE(w->CellRunning,
             (QVector<bool>{true, false, false, false, false, false, false, true, false}));

    // The poll takes the ramps to the chamber: 25 to 40 and 25 to 45 in half a minute.
    QVERIFY(station.pollUntil([&] { return setPoints.count() == 2; }));
    QCOMPARE(setPoints[0], (QList<QVariant>{1, 40.0}));
    QCOMPARE(setPoints[1], (QList<QVariant>{8, 45.0}));
    QCOMPARE(station.sim.setPoint(4), 25.0);

    // The step ends after its time; the next, of time 0, ends the program.
    Clock::advance(30000);
    QMetaObject::invokeMethod(w, "APOneTick");
    QMetaObject::invokeMethod(w, "APOneTick");
    QVERIFY(!w->ProgRunning);
    QCOMPARE(w->ProgRun->text(), QStringLiteral("Run"));
}

void TestProgramChamber::programFileRunAtStart()
{
    StationFixture station(QStringLiteral("127.0.1.11"));
    QVERIFY(station.start());
    MBEMain *w = station.window.get();
    QVERIFY(!w->RunProgramFile(station.dir.filePath(QStringLiteral("missing.dat"))));
    QVERIFY(!w->ProgRunning);

    // Two steps that repeat for as long as the count allows: a program that loops.
    const QString file = station.dir.filePath(QStringLiteral("loop.dat"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Text));
        out.write("0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t1\t0\t0\t0\t0\t0\t0\t5\tloop\t2147483647\n"
                  "1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t1\t0\t0\t0\t0\t0\t5\tloop\t1\n");
    }
    // It ramps nothing at first, so it waits for no reading.
    QVERIFY(w->RunProgramFile(file));
    QVERIFY(w->ProgRunning);
    w->ProgTimer->stop();
    QSignalSpy frames(&station.sim, SIGNAL(shutterChanged(int)));
    for (int tick = 0; tick < 12; ++tick) {
        Clock::advance(2600);
        QMetaObject::invokeMethod(w, "APOneTick");
    }
    // Each tick that ends a step also starts the next: steps start at ticks 1, 3, 5, 7, 9, 11.
    QTRY_COMPARE(frames.count(), 6);
    QCOMPARE(frames[0][0].toInt(), 0x01);
    QCOMPARE(frames[1][0].toInt(), 0x02);
    QCOMPARE(frames[2][0].toInt(), 0x01);
    QVERIFY(w->ProgRunning);
    QCOMPARE(w->DispTTime02->text(), QStringLiteral("21474836470.0"));
}

// A program given at start ramps a hot cell from its reading, not from the form's "0.0".
void TestProgramChamber::runAtStartWaitsForReadings()
{
    StationFixture station(QStringLiteral("127.0.1.12"));
    QVERIFY(station.start());
    MBEMain *w = station.window.get();
    station.sim.setTimeConstant(1e12);
    station.sim.setValue(1, 200);
    const QString file = station.dir.filePath(QStringLiteral("hot.dat"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Text));
        out.write(programLine(0, {"210", "0", "0", "0", "0", "0", "0", "0", "0"}, 60));
    }
    QVERIFY(w->RunProgramFile(file));
    QVERIFY(!w->ProgRunning);
    QSignalSpy setPoints(&station.sim, SIGNAL(setPointChanged(int, double)));
    QVERIFY(station.pollUntil([&] { return w->ProgRunning; }));
    QCOMPARE(w->CDegLabels[0]->text(), QStringLiteral("200"));
    w->ProgTimer->stop();
    Clock::advance(10);
    QMetaObject::invokeMethod(w, "APOneTick");
    QVERIFY(w->CellRunning[0]);
    QVERIFY(station.pollUntil([&] { return setPoints.count() == 1; }));
    QCOMPARE(setPoints[0], (QList<QVariant>{1, 210.0}));
}

// Run and Stop by the operator while the program given at start still waits: it stays stopped.
void TestProgramChamber::operatorStopsWaitingProgram()
{
    StationFixture station(QStringLiteral("127.0.1.14"));
    QVERIFY(station.start());
    MBEMain *w = station.window.get();
    const QString file = station.dir.filePath(QStringLiteral("wait.dat"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Text));
        out.write(programLine(0, {"30", "0", "0", "0", "0", "0", "0", "0", "0"}, 60));
    }
    QVERIFY(w->RunProgramFile(file));
    QVERIFY(!w->ProgRunning);
    station.click(QStringLiteral("ProgRun"));
    QVERIFY(w->ProgRunning);
    station.click(QStringLiteral("ProgRun"));
    QVERIFY(!w->ProgRunning);
    QVERIFY(station.pollCycles(2));
    QVERIFY(!w->ProgRunning);
}

// Run pressed while a read is open: an adapter that carries out one line at a time would send
// the first shutter command only after that read, so the plan starts when the read has ended,
// answered or timed out at the adapter's read time-out, and the first step event says so.
void TestProgramChamber::planStartsWhenTheReadEnds_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("waits");
    QTest::newRow("answered after 500 ms") << false << 500;
    QTest::newRow("no answer: the read time-out") << true << 3000;
}

void TestProgramChamber::planStartsWhenTheReadEnds()
{
    QFETCH(bool, silent);
    QFETCH(int, waits);
    StationFixture station(QStringLiteral("127.0.1.18"));
    QVERIFY(station.start());
    MBEMain *w = station.window.get();
    QVERIFY(station.pollCycles(1));
    station.sim.setUnitReplyDelayMs(1, 500);
    station.sim.setSilentUnit(1, silent);
    station.silence = true;
    QVERIFY(station.pollUntil([&] { return w->TMPPhase == MBEMain::Await && w->TMPCh == 0; }));
    QVector<RecordEvent> events;
    // Disconnected before events is gone, ahead of the station's own exit event.
    QObject listening;
    hearEvents(w->model(), &listening, &events);
    loadAlternating(w, 2, 10);
    station.sim.clearShutterLog();
    const qint64 run = Clock::nowMSecs();
    station.click(QStringLiteral("ProgRun"));
    w->ProgTimer->stop();
    while (w->StepPhase != MBEMain::StepRunning && Clock::nowMSecs() - run < 10000) {
        Clock::advance(10);
        QMetaObject::invokeMethod(w, "APOneTick");
        if (w->StepPhase != MBEMain::StepRunning)
            station.pollOnce();
    }
    QCOMPARE(w->StepPhase, int(MBEMain::StepRunning));
    const qint64 waited = Clock::nowMSecs() - run;
    // Counted from the read, which went out a run before Run was pressed.
    QVERIFY2(waited >= waits - 20 && waited <= waits + 30, qPrintable(QString::number(waited)));
    QCOMPARE(w->ProgStartMSecs, Clock::nowMSecs());
    QTRY_COMPARE(station.sim.shutterLog().size(), 1);
    QCOMPARE(station.sim.shutterLog().last().msecs, Clock::nowMSecs());
    QCoreApplication::processEvents();
    const auto step = std::find_if(events.cbegin(), events.cend(), [](const RecordEvent &e) {
        return e.kind == RecordEvent::Kind::StepStart;
    });
    QVERIFY(step != events.cend());
    QCOMPARE(
        step->detail,
        QStringLiteral("pass 1, 10 s; waited %1 ms for the adapter to end a read").arg(waited));
}

// A program given at start waits for a reading of the channels its first step ramps, and no
// longer than 30 s; a silent unit it does not ramp at first does not hold it up.
void TestProgramChamber::runAtStartWaitsOnlyForItsRamps_data()
{
    QTest::addColumn<int>("rampedChannel");
    QTest::addColumn<bool>("waits");
    QTest::newRow("the silent unit is not ramped at first") << 0 << false;
    QTest::newRow("the silent unit is ramped at first") << 4 << true;
}

void TestProgramChamber::runAtStartWaitsOnlyForItsRamps()
{
    QFETCH(int, rampedChannel);
    QFETCH(bool, waits);
    StationFixture station(QStringLiteral("127.0.1.17"));
    QVERIFY(station.start());
    MBEMain *w = station.window.get();
    station.sim.setSilentUnit(5, true);
    station.silence = true;
    const QString file = station.dir.filePath(QStringLiteral("ramp.dat"));
    {
        QStringList temps;
        for (int ch = 0; ch < 9; ++ch)
            temps << QStringLiteral("0");
        temps[rampedChannel] = QStringLiteral("40");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Text));
        out.write(programLine(0, temps, 60));
    }
    const qint64 start = Clock::nowMSecs();
    QVERIFY(w->RunProgramFile(file));
    QVERIFY(!w->ProgRunning);
    const QString waitMessage =
        QStringLiteral("The program starts when the station has read %1.").arg(w->CellNames[4]);
    if (waits) {
        QCOMPARE(w->statusbar->currentMessage(), waitMessage);
        // It stays while the program waits, also past the 2 s of a passing message.
        QVERIFY(station.pollUntil([&] { return Clock::nowMSecs() - start >= 29000; }, 10000));
        QVERIFY(!w->ProgRunning);
        QCOMPARE(w->statusbar->currentMessage(), waitMessage);
    }
    QVERIFY(station.pollUntil([&] { return w->ProgRunning; }, 10000));
    const qint64 waited = Clock::nowMSecs() - start;
    if (waits)
        QVERIFY2(waited >= RunWaitMSecs && waited < RunWaitMSecs + 200,
                 qPrintable(QString::number(waited)));
    else
        QVERIFY2(waited < 1000, qPrintable(QString::number(waited)));
    QVERIFY(w->statusbar->currentMessage() != waitMessage);

    w->ProgTimer->stop();
    QVERIFY(station.pollUntil([&] { return w->bus()->hold() != InstrumentBus::Hold::Pending; }));
    Clock::advance(10);
    QMetaObject::invokeMethod(w, "APOneTick");
    QCOMPARE(w->StepPhase, int(MBEMain::StepRunning));
    QCOMPARE(w->CellRunning[rampedChannel], !waits);
    if (waits)
        QCOMPARE(w->statusbar->currentMessage(),
                 QStringLiteral("The current temperature of the cell [4:%1] is not known; the "
                                "ramp can not start.")
                     .arg(w->CellNames[4]));
}

void TestProgramChamber::limitsRefuseProgram_data()
{
    // Step times, and the temperature texts of some steps as "step,channel,text".
    QTest::addColumn<QList<double>>("times");
    QTest::addColumn<QStringList>("temps");
    QTest::addColumn<QString>("message");
    const QList<double> three{30, 30, 30};
    QTest::newRow("within the limits") << three << QStringList{"1,0,450", "2,7,800"} << QString();
    QTest::newRow("second step beyond")
        << three << QStringList{"1,0,400", "2,0,451"}
        << "Step 2 sets the cell [0:Be] to 451 deg-C, above its limit of 450 deg-C: the program "
           "can not run.";
    QTest::newRow("first of two named")
        << three << QStringList{"2,7,900", "3,0,9500"}
        << "Step 2 sets the cell [7:Main Ch] to 900 deg-C, above its limit of 800 deg-C: the "
           "program can not run.";
    QTest::newRow("the last channel beyond")
        << three << QStringList{"3,8,301"}
        << "Step 3 sets the cell [8:Pre Ch] to 301 deg-C, above its limit of 300 deg-C: the "
           "program can not run.";
    QTest::newRow("channel without a limit") << three << QStringList{"1,1,9500"} << QString();
    QTest::newRow("hold step sets no temperature")
        << QList<double>{30, -1, 30} << QStringList{"2,0,9500"} << QString();
    QTest::newRow("after the end")
        << QList<double>{30, 0, 30} << QStringList{"3,0,9500"} << QString();
}

void TestProgramChamber::limitsRefuseProgram()
{
    QFETCH(QList<double>, times);
    QFETCH(QStringList, temps);
    QFETCH(QString, message);
    {
        QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
        file.clear();
        file.setValue(QStringLiteral("channel1/maxSetPoint"), QStringLiteral("450"));
        file.setValue(QStringLiteral("channel8/maxSetPoint"), QStringLiteral("800"));
        file.setValue(QStringLiteral("channel9/maxSetPoint"), QStringLiteral("300"));
    }
    StationFixture station(QStringLiteral("127.0.1.13"));
    station.baseSettings = StationSettings::fromArguments({QStringLiteral("Kovrel")});
    QVERIFY(station.start());
    MBEMain *w = station.window.get();
    QVERIFY(station.pollCycles(1));
    for (int i = 0; i < times.size(); ++i)
        w->ProgLines[i]->SetTime(times[i]);
    for (const QString &t : temps) {
        const QStringList f = t.split(QLatin1Char(','));
        w->ProgLines[f[0].toInt() - 1]->SetTempText(f[1].toInt(), f[2]);
    }
    w->ProgLines[0]->SetState(1, true);

    station.click(QStringLiteral("ProgCheck"));
    QCOMPARE(w->statusbar->currentMessage(), message);
    w->statusbar->clearMessage();

    QSignalSpy shutters(&station.sim, SIGNAL(shutterChanged(int)));
    station.click(QStringLiteral("ProgRun"));
    QCOMPARE(w->statusbar->currentMessage(), message);
    QCOMPARE(w->ProgRunning, message.isEmpty());
    if (message.isEmpty()) {
        w->ProgTimer->stop();
        Clock::advance(10);
        QMetaObject::invokeMethod(w, "APOneTick");
        QTRY_COMPARE(shutters.count(), 1);
        return;
    }
    // Nothing of a refused program runs: no shutter, no ramp.
    QVERIFY(!w->ProgTimer->isActive());
    QCOMPARE(w->ProgRun->text(), QStringLiteral("Run"));
    QVERIFY(!w->CellRunning.contains(true));
    QVERIFY(station.pollCycles(1));
    QCOMPARE(shutters.count(), 0);
}

// The program's shutter edges against the chamber, the poll running beside it on the test
// clock, 10 ms a run: each edge's frame reaches the chamber at the planned start of its step,
// before the clock moves on, also while a read is still pending then. The poll keeps its one
// record line per cycle.
// The poll around the shutter changes of a program, against the adapter that carries out one
// line at a time, on the test clock. A read or set point that fits before the next change goes,
// so no change waits for one; a unit slower than the gap is passed by; where no unit fits, the
// first command after each change goes and the change after it is late by one answer at most.
void TestProgramChamber::edgesOnTime_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("slowUnitDelay");
    // -1: answers; 0: silent since before Run; 1: silent before Run, answers again at Run.
    QTest::addColumn<int>("silence");
    QTest::addColumn<double>("stepSeconds");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("stepsPerChange");
    QTest::addColumn<bool>("onPlan");
    // The longest any unit that answers may go unread, from cycle end to cycle end.
    QTest::addColumn<int>("readEvery");
    QTest::newRow("25 ms answers, 0.1 s steps") << 25 << 0 << -1 << 0.1 << 30 << 1 << true << 2000;
    // The slow unit takes a gap of its own, so a cycle is two gaps.
    QTest::newRow("one unit answers in 900 ms, 1 s steps")
        << 25 << 900 << -1 << 1.0 << 8 << 1 << true << 3000;
    QTest::newRow("one unit silent, 1 s steps") << 25 << 0 << 0 << 1.0 << 8 << 1 << true << 2000;
    QTest::newRow("95 ms answers, 0.1 s steps") << 95 << 0 << -1 << 0.1 << 40 << 1 << false << 2000;
    QTest::newRow("95 ms answers, 0.05 s steps")
        << 95 << 0 << -1 << 0.05 << 60 << 1 << false << 2000;
    QTest::newRow("a unit misses one answer, 1 s steps, a change every 4 s")
        << 25 << 0 << 1 << 1.0 << 12 << 4 << true << 2000;
}

void TestProgramChamber::edgesOnTime()
{
    QFETCH(int, delay);
    QFETCH(int, slowUnitDelay);
    QFETCH(int, silence);
    QFETCH(double, stepSeconds);
    QFETCH(int, steps);
    QFETCH(int, stepsPerChange);
    QFETCH(bool, onPlan);
    QFETCH(int, readEvery);
    StationFixture station(QStringLiteral("127.0.1.15"));
    QVERIFY(station.start());
    MBEMain *w = station.window.get();
    QVERIFY(station.sim.inOrder());
    QVERIFY(station.pollCycles(1));
    station.sim.setReplyDelayMs(delay);
    constexpr int Unit = 3;
    // Its own value, so an answer of it shown on another channel's label would stand out.
    station.sim.setTimeConstant(1e12);
    station.sim.setValue(Unit, 111);
    if (slowUnitDelay > 0)
        station.sim.setUnitReplyDelayMs(Unit, slowUnitDelay);
    const auto delayOf = [&](int ch) {
        return ch == Unit - 1 && slowUnitDelay > 0 ? slowUnitDelay : delay;
    };
    // The station learns every unit's answer time, and a silent unit's silence, before Run.
    station.sim.setSilentUnit(Unit, silence >= 0);
    station.silence = true;
    QVERIFY(station.pollCycles(2));
    QVERIFY(station.pollUntil([&] { return w->bus()->hold() == InstrumentBus::Hold::Free; }));
    station.silence = false;
    QCOMPARE(w->bus()->unitSilent(Unit - 1), silence >= 0);
    station.sim.setSilentUnit(Unit, silence == 0);
    for (int i = 0; i < steps; ++i) {
        aLine *row = w->ProgLines[i];
        row->SetTime(stepSeconds);
        const bool even = (i / stepsPerChange) % 2 == 0;
        row->SetState(0, even);
        row->SetState(1, !even);
    }
    w->ProgLines[steps]->SetTime(0);

    qRegisterMetaType<ReadingsRow>("ReadingsRow");
    QSignalSpy cycles(w, SIGNAL(ReadingsTaken(qint64, ReadingsRow)));
    const int linesBefore = recordLines(station);
    station.sim.clearShutterLog();
    station.click(QStringLiteral("ProgRun"));
    w->ProgTimer->stop();
    const qint64 runAt = Clock::nowMSecs();
    int pendingAtChange = 0;
    qint64 sentAt = 0;
    QList<qint64> planned;
    QList<qint64> started;
    qint64 anchor = -1;
    // When the end timer the runner last started would fire; -1 while it is not running.
    qint64 endDue = -1;
    for (int run = 0; run < 100000 && w->ProgRunning; ++run) {
        Clock::advance(10);
        const qint64 now = Clock::nowMSecs();
        // The runner's tick and end timer, as they would fire at this time.
        if (w->StepPhase == MBEMain::StepToStart || (endDue >= 0 && now >= endDue)) {
            w->stepEndTimer()->stop();
            const bool change = planned.size() % stepsPerChange == 0;
            const bool pending = w->bus()->hold() == InstrumentBus::Hold::Pending;
            const int stepBefore = started.size();
            QMetaObject::invokeMethod(w, "APOneTick");
            if (!w->ProgRunning)
                break;
            endDue = w->stepEndTimer()->isActive() ? now + w->stepEndTimer()->interval() : -1;
            if (w->StepPhase == MBEMain::StepRunning && w->CurrentStep >= stepBefore) {
                if (change && pending)
                    ++pendingAtChange;
                if (anchor < 0)
                    anchor = now;
                planned << anchor + qint64(std::llround(planned.size() * stepSeconds * 1000));
                started << now;
                // The frame reaches the chamber before the clock moves on; it is carried out
                // there when no read is open, else when that read ends.
                const quint8 state = w->CurrentShutter[0] ? 0x01 : 0x02;
                QTRY_VERIFY(station.sim.received().endsWith(StationWire::shutterCommand(state)));
            }
        }
        const bool awaiting = w->TMPPhase == MBEMain::Await;
        const int received = station.sim.received().size();
        station.pollOnce();
        // A read sent reaches the chamber before the clock moves on, so its answer is due when
        // its delay has passed.
        if (!awaiting && w->TMPPhase == MBEMain::Await) {
            sentAt = now;
            QTRY_VERIFY(station.sim.received().size() > received);
        }
        // Waits only for an answer the chamber has sent by now.
        const bool silentNow = w->TMPCh == Unit - 1 && silence == 0;
        if (w->TMPPhase == MBEMain::Await && !silentNow && now - sentAt >= delayOf(w->TMPCh))
            station.waitForReply(1000);
    }
    QVERIFY(!w->ProgRunning);
    QCOMPARE(planned.size(), steps);
    QTRY_COMPARE(station.sim.shutterLog().size(), steps);
    const QList<SimChamber::ShutterFrame> frames = station.sim.shutterLog();
    for (int k = 0; k < steps; k += stepsPerChange) {
        if (onPlan)
            QCOMPARE(frames[k].msecs, planned[k]);
        else
            QVERIFY2(frames[k].msecs - started[k] <= delay + InstrumentBus::RunMSecs,
                     qPrintable(QStringLiteral("step %1 on the wire %2 ms after it started")
                                    .arg(k + 1)
                                    .arg(frames[k].msecs - started[k])));
    }
    if (onPlan)
        QCOMPARE(pendingAtChange, 0);

    // Every unit that answers is read at least every 2 s, and the record has a line per cycle.
    QVERIFY(cycles.count() >= 2);
    QCOMPARE(recordLines(station) - linesBefore, cycles.count());
    const qint64 endAt = Clock::nowMSecs();
    for (int ch = 0; ch < w->CDegLabels.size(); ++ch) {
        if (ch == Unit - 1 && silence == 0)
            continue;
        qint64 last = runAt;
        qint64 longest = 0;
        for (const QList<QVariant> &cycle : qAsConst(cycles)) {
            if (!cycle[1].value<ReadingsRow>().measured[ch])
                continue;
            longest = qMax(longest, cycle[0].toLongLong() - last);
            last = cycle[0].toLongLong();
        }
        longest = qMax(longest, endAt - last);
        QVERIFY2(longest <= readEvery,
                 qPrintable(QStringLiteral("channel %1 unread for %2 ms").arg(ch).arg(longest)));
        QCOMPARE(w->CDegLabels[ch]->text(),
                 ch == Unit - 1 ? QStringLiteral("111") : QStringLiteral("25"));
    }
}

// While the adapter link is down a ramp's due step is neither sent nor shown as set; it goes
// out once the link is back.
void TestProgramChamber::rampWaitsForLink()
{
    StationFixture station(QStringLiteral("127.0.1.16"));
    QVERIFY(station.start());
    MBEMain *w = station.window.get();
    station.sim.setTimeConstant(1e12);
    QVERIFY(station.pollCycles(1));
    QSignalSpy setPoints(&station.sim, SIGNAL(setPointChanged(int, double)));
    w->TDegEdits[0]->setText(QStringLiteral("85"));
    w->DTimeEdits[0]->setText(QStringLiteral("2"));
    station.click(QStringLiteral("RunT01"));
    QVERIFY(w->CellRunning[0]);
    QVERIFY(station.pollUntil([&] { return setPoints.count() == 1; }));
    QCOMPARE(w->SDegLabels[0]->text(), QStringLiteral("55"));

    station.sim.stopListening();
    station.sim.closeClient();
    QTRY_VERIFY(!w->Gpib->canSend());
    Clock::advance(60000);
    QVERIFY(station.pollCycles(2));
    QCOMPARE(w->SDegLabels[0]->text(), QStringLiteral("55"));
    QVERIFY(w->CellRunning[0]);

    QVERIFY(station.sim.listen(QHostAddress(station.adapterAddress), station.adapterPort));
    QTRY_VERIFY_WITH_TIMEOUT(w->Gpib->isUp(), 10000);
    QVERIFY(station.pollUntil([&] { return setPoints.count() == 2; }));
    QCOMPARE(setPoints[1], (QList<QVariant>{1, 85.0}));
    QCOMPARE(w->SDegLabels[0]->text(), QStringLiteral("85"));
}

namespace {

// The settings file holds exactly these bytes.
bool writeSettings(const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(StationSettings::settingsFile()).path()))
        return false;
    QFile out(StationSettings::settingsFile());
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

} // namespace

// Check lists every ramp that Run would refuse for a limit or a rate, each from the channel's
// previous target in the program, the first from its reading; Run refuses the program for a
// limit, and runs one whose ramps are refused only for their rate.
void TestProgramChamber::checkListsRefusedSteps_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<double>("reading");
    // Ga's target and the time of each step, "target,seconds"; a step of time 0 follows.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("runs");
    QTest::newRow("within the limits")
        << QByteArray("[channel2]\nmaxSetPoint=1200\n") << 25.0
        << QStringList{"300,600", "1100,6000"} << QStringList{} << true;
    QTest::newRow("a step above its limit")
        << QByteArray("[channel2]\nmaxSetPoint=1200\n") << 25.0
        << QStringList{"300,600", "1300,6000"}
        << QStringList{"Step 2 sets the cell [1:Ga] to 1300 deg-C, above its limit of 1200 "
                       "deg-C: the program can not run."}
        << false;
    QTest::newRow("too fast from the previous target")
        << QByteArray() << 25.0 << QStringList{"300,600", "900,60"}
        << QStringList{"Step 2 ramps the cell [1:Ga] from 300 to 900 deg-C at 600 deg-C per min, "
                       "faster than its limit of 50: the ramp will be refused."}
        << true;
    QTest::newRow("a rise under a limit that cannot be read")
        << QByteArray("[channel2]\nmaxSetPoint=1,200\n") << 25.0 << QStringList{"300,6000"}
        << QStringList{"Step 1 ramps the cell [1:Ga] up while the setting channel2/maxSetPoint is "
                       "\"1,200\", not a usable limit: the program can not run."}
        << false;
    QTest::newRow("a fall under a limit that cannot be read")
        << QByteArray("[channel2]\nmaxSetPoint=1,200\n") << 600.0 << QStringList{"300,600"}
        << QStringList{} << true;
}

void TestProgramChamber::checkListsRefusedSteps()
{
    QFETCH(QByteArray, settings);
    QFETCH(double, reading);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, listed);
    QFETCH(bool, runs);
    QVERIFY(writeSettings(settings));
    StationFixture station(QStringLiteral("127.0.1.19"));
    station.baseSettings = StationSettings::fromArguments({QStringLiteral("Kovrel")});
    QVERIFY(station.start());
    MBEMain *w = station.window.get();
    station.sim.setTimeConstant(1e12);
    station.sim.setValue(2, reading);
    QVERIFY(station.pollCycles(1));
    for (int i = 0; i < steps.size(); ++i) {
        w->ProgLines[i]->SetTempText(1, steps[i].section(QLatin1Char(','), 0, 0));
        w->ProgLines[i]->SetTime(steps[i].section(QLatin1Char(','), 1).toDouble());
    }

    station.click(QStringLiteral("ProgCheck"));
    auto *report = w->findChild<QMessageBox *>(QStringLiteral("ProgramCheckReport"));
    QCOMPARE(report && report->isVisible(), !listed.isEmpty());
    if (report && !listed.isEmpty()) {
        QCOMPARE(report->text(), QStringLiteral("Run would refuse these steps:"));
        QCOMPARE(report->informativeText().split(QLatin1Char('\n')), listed);
    }
    QVERIFY(!w->ProgRunning);
    QVector<RecordEvent> refusals;
    QObject listening;
    hearEvents(w->model(), &listening, &refusals, RecordEvent::Kind::RampRefused);
    station.click(QStringLiteral("ProgRun"));
    QCOMPARE(w->ProgRunning, runs);
    if (runs)
        return;
    // The step that keeps the program from running is a refusal of its ramp.
    QCOMPARE(w->statusbar->currentMessage(), listed.value(0));
    QCOMPARE(refusals.size(), 1);
    QCOMPARE(refusals[0].channel, 1);
    QCOMPARE(refusals[0].source, RecordEvent::Source::Operator);
    QCOMPARE(refusals[0].detail, listed.value(0));
}

// A step's ramp refused at its start (too fast from the reading) is marked in the run's
// steps.csv, and is an event of the program.
void TestProgramChamber::refusedStepMarkedInReport()
{
    QVERIFY(writeSettings(QByteArray()));
    StationFixture station(QStringLiteral("127.0.1.20"));
    station.baseSettings = StationSettings::fromArguments({QStringLiteral("Kovrel")});
    station.baseSettings.logFolder = station.dir.filePath(QStringLiteral("logs"));
    QVERIFY(station.start());
    MBEMain *w = station.window.get();
    QVERIFY(station.pollCycles(1));
    QVector<RecordEvent> refusals;
    QObject listening;
    hearEvents(w->model(), &listening, &refusals, RecordEvent::Kind::RampRefused);
    w->ProgLines[0]->SetTempText(1, QStringLiteral("900"));
    w->ProgLines[0]->SetTime(60);
    w->ProgLines[1]->SetTempText(1, QStringLiteral("30"));
    w->ProgLines[1]->SetTime(60);
    w->ProgLines[2]->SetTime(0);
    station.click(QStringLiteral("ProgRun"));
    QVERIFY(w->ProgRunning);
    w->ProgTimer->stop();
    for (int tick = 0; tick < 4 && w->ProgRunning; ++tick) {
        Clock::advance(tick == 0 ? 10 : 60010);
        QMetaObject::invokeMethod(w, "APOneTick");
        QMetaObject::invokeMethod(w, "APOneTick");
    }
    QVERIFY(!w->ProgRunning);
    QVERIFY(station.waitRecordWritten());
    QCOMPARE(refusals.size(), 1);
    QCOMPARE(refusals[0].channel, 1);
    QCOMPARE(refusals[0].source, RecordEvent::Source::Program);

    const QDir runs(station.baseSettings.logFolder + QStringLiteral("/runs"));
    const QStringList reports = runs.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(reports.size(), 1);
    QFile steps(runs.filePath(reports[0] + QStringLiteral("/steps.csv")));
    QVERIFY(steps.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = steps.readAll().split('\n');
    QVERIFY(lines.size() >= 3);
    QVERIFY2(lines[0].trimmed().endsWith(",refused"), lines[0].constData());
    QCOMPARE(lines[1].trimmed().split(',').last(),
             QByteArray("Ga: rise of 875 deg C/min faster than the limit 50"));
    QCOMPARE(lines[2].trimmed().split(',').last(), QByteArray());
}

QTEST_MAIN(TestProgramChamber)
#include "tst_programchamber.moc"
