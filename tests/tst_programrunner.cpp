/*
 * Drives the real main window through its program table and checks what the operator would see. A
 * test creates a station, fills table rows with load(), clicks buttons by object name and then
 * moves the test clock by hand, running the runner once after each move, so that hours of program
 * time pass in moments. tick() is the basic step; tickStarts() wraps it to detect step starts, and
 * run() repeats that to record a whole program. The clock is shared by the whole process, so
 * init() sets it before a test and cleanup() gives it back afterwards.
 */
#include "app/looks.h"
#include "base/clock.h"
#include "teststation.h"

#include <QDateTime>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>

#include <tuple>

namespace {

const QString Host = QStringLiteral("127.0.2.23");
// Milliseconds since the epoch, like Clock::nowMSecs(). A fixed start makes the times the same in
// every run.
constexpr qint64 T0 = 1700000000000;

// One table row as load() writes it. A time of 0 ends the program and a negative time makes a hold
// that waits for Resume.
struct StepSpec
{
    // In seconds; the runner's clock counts milliseconds.
    double time;
    QString group;
    // Passes of the whole group. Only the count in the group's first row matters: rows with 3, 1,
    // 1 under one label run three times.
    int times;
};
using Program = QVector<StepSpec>;

// One step start as the operator sees it: the step number and the count display.
struct Start
{
    // Counted from 1 like the table's labels, while CurrentStep counts from 0.
    int step;
    // Kept as the label's text, padding included ("   1"), so that a change of format fails the
    // comparison too.
    QString pass;
    QString count;
    // QVector's own comparison needs this, and with it QCOMPARE on two Starts lists.
    bool operator==(const Start &o) const
    {
        return step == o.step && pass == o.pass && count == o.count;
    }
};
using Starts = QVector<Start>;

} // namespace

// QFETCH and addColumn carry these types in a QVariant, which needs them declared as metatypes.
// The macro has to stand at global scope, after the unnamed namespace.
Q_DECLARE_METATYPE(Program)
Q_DECLARE_METATYPE(Starts)

namespace QTest {
// Lets a failed QCOMPARE print both lists, for example "1 [   1/   3], 2 [   1/   3]". The
// specialization must come before the first QCOMPARE that uses Starts.
template <> char *toString(const Starts &starts)
{
    QStringList shown;
    for (const Start &s : starts)
        shown << QStringLiteral("%1 [%2/%3]").arg(s.step).arg(s.pass, s.count);
    // QTest frees the result with delete[], so it has to be a copy made by qstrdup; the buffer
    // behind qPrintable is gone after this statement.
    return qstrdup(qPrintable(shown.join(QStringLiteral(", "))));
}
} // namespace QTest

// QtTest calls the private slots by name: init() and cleanup() go around each test function and
// each of its data rows, and a slot ending in _data fills the table for the test it is named
// after.
class TestProgramRunner : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void setUpTable();
    void twoStepsThenStop();
    void groups_data();
    void groups();
    void stepCommands_data();
    void stepCommands();
    void ramps();
    void refusedRestartShowsStopped_data();
    void refusedRestartShowsStopped();
    void holdStep();
    void pauseDuringStep();
    void pauseWhenIdle();
    void progressInStatusBar();
    void stopKeepsState();
    void lastRowEndsProgram();
    void checkWithHugeCount();
    void editsDuringRun();
};

namespace {

// Gives null if no tool button of that object name exists.
QToolButton *button(MBEMain *w, const char *name)
{
    return w->findChild<QToolButton *>(QLatin1String(name));
}

// The name must belong to an existing QLabel, as the result of the search is used unchecked.
QString text(MBEMain *w, const char *name)
{
    return w->findChild<QLabel *>(QLatin1String(name))->text();
}

// QTest delivers press and release before it returns, so callers can check the window on the next
// line.
void click(MBEMain *w, const char *name)
{
    QTest::mouseClick(button(w, name), Qt::LeftButton);
}

// The clock moves first, so the runner sees the new time. Calling the slot directly keeps the
// number of runs exact, as no event loop has to fire the 10 ms timer.
void tick(TestStation &station, qint64 ms)
{
    Clock::advance(ms);
    station.call("APOneTick");
}

// Writes from row 1 on and leaves the later rows as they are. In a new table those have time 0, so
// the program ends after the last row loaded; a second load() over a longer program would keep the
// old tail.
void load(TestStation &station, const Program &program)
{
    for (int i = 0; i < program.size(); ++i) {
        aLine *line = station.w->ProgLines[i];
        line->SetTime(program[i].time);
        line->SetGroup(program[i].group);
        line->SetTimes(program[i].times);
    }
}

// One tick that may start a step; true when it did. A step starts in the tick that ends its
// predecessor, so a start shows as a new step or a new planned start.
bool tickStarts(TestStation &station, qint64 ms)
{
    MBEMain *w = station.w;
    // Taken before the tick, which overwrites all three. The phase catches the first step of a
    // run, the step number an ordinary advance, and the planned start a group of one row that
    // starts the same step again.
    const int phase = w->StepPhase;
    const int step = w->CurrentStep;
    const qint64 start = w->StepStartMSecs;
    tick(station, ms);
    return w->StepPhase == MBEMain::StepRunning &&
           (phase == MBEMain::StepToStart || w->CurrentStep != step || w->StepStartMSecs != start);
}

// Ticks every 10 ms until the program ends, noting each step start.
Starts run(TestStation &station, int maxTicks = 100000)
{
    MBEMain *w = station.w;
    Starts starts;
    click(w, "ProgRun");
    // The limit of 100000 ticks is 1000 s of clock time. A program that does not end then fails
    // the comparison instead of hanging the test.
    for (int n = 0; n < maxTicks && w->ProgRunning; ++n) {
        // A tick reports one start at most, so the steps must be longer than 10 ms. The labels are
        // read at once, while they still show the pass that has just begun.
        if (tickStarts(station, 10))
            starts.append({w->CurrentStep + 1, text(w, "DispCount01"), text(w, "DispCount02")});
    }
    return starts;
}

} // namespace

void TestProgramRunner::init()
{
    Clock::setTestTime(T0);
}

// QtTest calls this after a failed test too, so a fixed clock does not leak into the next one.
void TestProgramRunner::cleanup()
{
    Clock::useSystemTime();
}

// The grid has two header rows, so table row n sits in grid row n + 1: row 1 in grid row 2, row
// 200 in grid row 201.
void TestProgramRunner::setUpTable()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    QCOMPARE(w->ProgLines.size(), 200);
    QCOMPARE(w->ProgLines[0]->StepLabel->text(), QStringLiteral("1"));
    QCOMPARE(w->ProgLines[199]->StepLabel->text(), QStringLiteral("200"));
    // The clipboard line is a line of its own outside the 200 rows, so copying to it can not
    // change the program.
    QVERIFY(w->LineClipboard && !w->ProgLines.contains(w->LineClipboard));
    QCOMPARE(w->Program->itemAtPosition(2, 0)->widget(), w->ProgLines[0]->StepLabel);
    QCOMPARE(w->Program->itemAtPosition(201, 12)->widget(), w->ProgLines[199]->TimesEdit);

    // Grid row, grid column, text, column span and background colour of each header checked.
    const QVector<std::tuple<int, int, QString, int, QString>> headers{
        {0, 1, "Cell Tmp. and Open/Close", 7, "240, 255, 240"},
        {0, 8, "Sub. Tmp.", 2, "255, 240, 240"},
        {0, 10, "Seq. Ctrl.", 3, "240, 250, 255"},
        {1, 0, "Step", 1, "240, 250, 255"},
        {1, 1, "Be", 1, "240, 255, 240"},
        {1, 7, "As7", 1, "240, 255, 240"},
        {1, 8, "Main Ch", 1, "255, 240, 240"},
        {1, 9, "Pre Ch", 1, "255, 240, 240"},
        {1, 10, "Time[sec]", 1, "240, 250, 255"},
        {1, 11, "Group", 1, "240, 250, 255"},
        {1, 12, "Times", 1, "240, 250, 255"}};
    for (const auto &h : headers) {
        // Only getItemPosition() tells the span, and it wants an index, hence the way from cell to
        // widget to index.
        const int index = w->Program->indexOf(
            w->Program->itemAtPosition(std::get<0>(h), std::get<1>(h))->widget());
        int row, column, rowSpan, columnSpan;
        w->Program->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        auto *label = qobject_cast<QLabel *>(w->Program->itemAt(index)->widget());
        QVERIFY(label);
        QCOMPARE(label->text(), std::get<2>(h));
        QCOMPARE(label->alignment(), Qt::AlignHCenter);
        QCOMPARE(label->frameShape(), QFrame::StyledPanel);
        // itemAtPosition() finds a spanning header from any cell it covers; this makes sure that
        // the header begins in the expected column.
        QCOMPARE(column, std::get<1>(h));
        QCOMPARE(columnSpan, std::get<3>(h));
        QCOMPARE(label->styleSheet(),
                 QStringLiteral("background-color: rgb(%1);").arg(std::get<4>(h)));
    }
    QCOMPARE(w->Program->horizontalSpacing(), 3);
    QCOMPARE(w->Program->verticalSpacing(), 4);

    QCOMPARE(button(w, "ProgRun")->text(), QStringLiteral("Run"));
    QCOMPARE(button(w, "ProgRun")->styleSheet(), Looks::OffStyle);
    QCOMPARE(button(w, "ProgPause")->text(), QStringLiteral("Pause"));
    QCOMPARE(button(w, "ProgPause")->styleSheet(), Looks::OffStyle);
    QCOMPARE(w->ProgTimer->interval(), 10);
    QVERIFY(!w->ProgTimer->isActive());
}

// Follows a plain program of 10 s and 20 s from Run to its own end, with the displays, shutters
// and row highlight on the way.
void TestProgramRunner::twoStepsThenStop()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    load(station, {{10, "", 1}, {20, "", 1}});
    w->ProgLines[0]->SetState(0, true);
    w->ProgLines[1]->SetState(6, true);

    click(w, "ProgRun");
    QCOMPARE(button(w, "ProgRun")->text(), QStringLiteral("Stop"));
    QCOMPARE(button(w, "ProgRun")->styleSheet(), Looks::OnStyle);
    QVERIFY(w->ProgTimer->isActive());
    // The planned total is there right after the click, before any step has started.
    QCOMPARE(text(w, "DispTTime02"), QStringLiteral("  30.0"));
    QCOMPARE(text(w, "DispCount01"), QStringLiteral("   1"));
    QCOMPARE(text(w, "DispCount02"), QStringLiteral("   1"));

    // Run only arms the program; this tick starts step 1, which is therefore timed from T0 + 10
    // ms.
    tick(station, 10);
    QCOMPARE(w->CurrentShutter, QVector<bool>({true, false, false, false, false, false, false}));
    QCOMPARE(w->CSButtons[0]->text(), QStringLiteral("Open"));
    QCOMPARE(text(w, "DispTime01"), QStringLiteral("0"));
    QCOMPARE(text(w, "DispTime02"), QStringLiteral("  10.0"));
    QVERIFY(!w->ProgLines[0]->StepLabel->styleSheet().isEmpty());

    // From here the step's time and the program's time agree, since both began with the first
    // tick.
    tick(station, 5500);
    QCOMPARE(text(w, "DispTime01"), QStringLiteral("   5.5"));
    QCOMPARE(text(w, "DispTTime01"), QStringLiteral("   5.5"));

    // The step ends when its time has passed, and the next step starts right then.
    tick(station, 4490);
    // 5500 + 4490 = 9990 ms of the 10000 are over, so the step must still be running 10 ms before
    // its end.
    QCOMPARE(w->StepPhase, int(MBEMain::StepRunning));
    QCOMPARE(w->CurrentStep, 0);
    QCOMPARE(w->CurrentShutter[0], true);
    tick(station, 10);
    QVERIFY(w->ProgLines[0]->StepLabel->styleSheet().isEmpty());
    QCOMPARE(w->CurrentStep, 1);
    QCOMPARE(w->StepPhase, int(MBEMain::StepRunning));
    QCOMPARE(w->CurrentShutter, QVector<bool>({false, false, false, false, false, false, true}));
    QCOMPARE(text(w, "DispTime02"), QStringLiteral("  20.0"));

    const qint64 started = w->ProgStartMSecs;
    // The 40 s limit stops the loop if the program fails to end; the check after it then reports
    // that.
    while (w->ProgRunning && Clock::nowMSecs() - started < 40000)
        tick(station, 10);
    QVERIFY(!w->ProgRunning);
    const qint64 lasted = Clock::nowMSecs() - started;
    // 10 s + 20 s is the minimum; 100 ms leaves room for the tick that notices the end.
    QVERIFY2(lasted >= 30000 && lasted <= 30100, qPrintable(QString::number(lasted)));
    QVERIFY(!w->ProgTimer->isActive());
    QCOMPARE(button(w, "ProgRun")->text(), QStringLiteral("Run"));
    QCOMPARE(button(w, "ProgRun")->styleSheet(), Looks::OffStyle);
    // The step of time 0 is never highlighted.
    QVERIFY(w->ProgLines[2]->StepLabel->styleSheet().isEmpty());
}

// A group is a run of neighbouring rows with the same label. It is repeated as a whole, 1 2 3 1 2
// 3 rather than 1 1 2 2, before the next group begins.
void TestProgramRunner::groups_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<Starts>("starts");

    QTest::newRow("group A three times")
        << Program{{0.1, "A", 3}, {0.1, "A", 1}, {0.1, "A", 1}, {0.1, "B", 1}}
        << Starts{{1, "   1", "   3"}, {2, "   1", "   3"}, {3, "   1", "   3"},
                  {1, "   2", "   3"}, {2, "   2", "   3"}, {3, "   2", "   3"},
                  {1, "   3", "   3"}, {2, "   3", "   3"}, {3, "   3", "   3"},
                  {4, "   1", "   1"}};
    // A count of 0 in the first row gives a single pass shown as dashes, and the 5 in the second
    // row has no effect.
    QTest::newRow("count 0 runs once")
        << Program{{0.1, "A", 0}, {0.1, "A", 5}, {0.1, "B", 2}}
        << Starts{
               {1, "----", "----"}, {2, "----", "----"}, {3, "   1", "   2"}, {3, "   2", "   2"}};
    // The third row has time 0 and ends the program, so it does not appear among the starts.
    QTest::newRow("empty labels form a group")
        << Program{{0.1, "", 2}, {0.1, "", 1}, {0, "x", 1}}
        << Starts{
               {1, "   1", "   2"}, {2, "   1", "   2"}, {1, "   2", "   2"}, {2, "   2", "   2"}};
    // The trailing blank makes "A " another label, so row 1 repeats alone and row 2 forms its own
    // group.
    QTest::newRow("labels compared as typed")
        << Program{{0.1, "A", 2}, {0.1, "A ", 1}, {0.1, "B", 1}}
        << Starts{
               {1, "   1", "   2"}, {1, "   2", "   2"}, {2, "   1", "   1"}, {3, "   1", "   1"}};
    // Step 1 follows itself here, which tickStarts() can only notice by the new planned start.
    QTest::newRow("a group of one row")
        << Program{{0.1, "A", 2}, {0.1, "B", 1}}
        << Starts{{1, "   1", "   2"}, {1, "   2", "   2"}, {2, "   1", "   1"}};
}

void TestProgramRunner::groups()
{
    QFETCH(Program, program);
    QFETCH(Starts, starts);
    TestStation station(Host);
    load(station, program);
    QCOMPARE(run(station), starts);
}

// A step hands its length to the ramps in minutes, in at most six significant digits: 100 s / 60
// gives 1.66667.
void TestProgramRunner::stepCommands_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<QStringList>("temps");
    QTest::addColumn<QString>("minutes");
    // Channels whose ramp starts, and those left alone.
    QTest::addColumn<QVector<int>>("ramped");

    // Only a number above zero starts a ramp: 350 and 40 do, while 0, -5, text and an empty field
    // leave the channel alone.
    QTest::newRow("ten minutes") << 600.0
                                 << QStringList{"350", "0", "-5", "abc", "", "0", "0", "40", "0"}
                                 << "10" << QVector<int>{0, 7};
    // "1e1" is read as the number 10 and starts a ramp, but the cell's field receives the text as
    // it was typed.
    QTest::newRow("minutes in six digits")
        << 100.0 << QStringList{"0", "0", "0", "0", "0", "0", "80", "0", "1e1"} << "1.66667"
        << QVector<int>{6, 8};
    QTest::newRow("a minute and a half")
        << 90.0 << QStringList{"0", "0", "0", "0", "0", "0", "0", "0", "0"} << "1.5"
        << QVector<int>{};
}

void TestProgramRunner::stepCommands()
{
    QFETCH(double, time);
    QFETCH(QStringList, temps);
    QFETCH(QString, minutes);
    QFETCH(QVector<int>, ramped);

    TestStation station(Host);
    MBEMain *w = station.w;
    // A ramp needs a known current temperature, otherwise it is refused.
    station.showReadings(QStringLiteral("0"));
    aLine *line = w->ProgLines[0];
    line->SetTime(time);
    for (int ch = 0; ch < 9; ++ch)
        line->SetTempText(ch, temps[ch]);
    const QVector<bool> pattern{true, false, true, false, false, true, true};
    for (int k = 0; k < 7; ++k)
        line->SetState(k, pattern[k]);

    click(w, "ProgRun");
    tick(station, 10);
    QCOMPARE(w->CurrentShutter, pattern);
    for (int k = 0; k < 7; ++k)
        QCOMPARE(w->CSButtons[k]->text(),
                 pattern[k] ? QStringLiteral("Open") : QStringLiteral("Close"));
    // The pattern is in effect in CurrentShutter, and no shutter is left marked in NextShutter.
    QVERIFY(w->NextShutter == QVector<bool>(7, false));
    // Channels without a ramp must still show the panel's initial 0.0 degrees and 10.0 minutes,
    // which proves that the step did not write to them.
    for (int ch = 0; ch < 9; ++ch) {
        const bool started = ramped.contains(ch);
        QCOMPARE(w->CellRunning[ch], started);
        QCOMPARE(w->TDegEdits[ch]->text(), started ? temps[ch] : QStringLiteral("0.0"));
        QCOMPARE(w->DTimeEdits[ch]->text(), started ? minutes : QStringLiteral("10.0"));
    }
}

// Ramps that were started by hand run on under a program unless a step gives their channel a new
// target.
void TestProgramRunner::ramps()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    station.showReadings(QStringLiteral("0"));
    // A ramp of channel 1 that the program leaves alone, and one of channel 2 that it restarts.
    for (int ch : {1, 2}) {
        w->TDegEdits[ch]->setText(QStringLiteral("20"));
        w->RunTButtons[ch]->click();
        QVERIFY(w->CellRunning[ch]);
    }
    // 600 s make a ramp of 10 minutes, and 10 s one of 0.166667 minutes.
    load(station, {{600, "", 1}, {10, "", 1}});
    w->ProgLines[0]->SetTempText(2, QStringLiteral("100"));
    // Too fast a rise: the cell panel refuses, the program goes on.
    w->ProgLines[1]->SetTempText(3, QStringLiteral("350"));

    click(w, "ProgRun");
    tick(station, 10);
    QVERIFY(w->CellRunning[1]);
    QVERIFY(w->CellRunning[2]);
    QCOMPARE(w->TDegEdits[2]->text(), QStringLiteral("100"));
    // From 0 to 100 degrees in 10 minutes is 10 degrees per minute, in place of the earlier ramp
    // to 20.
    QCOMPARE(w->RampRate[2], 10.0);
    QCOMPARE(w->RampStart[2], Clock::nowMSecs());

    // Step 1 began at the previous tick, so this one comes 10 ms after its end at 600000 ms.
    tick(station, 600010);
    tick(station, 10);
    QCOMPARE(w->CurrentStep, 1);
    QCOMPARE(w->StepPhase, int(MBEMain::StepRunning));
    QVERIFY(!w->CellRunning[3]);
    QVERIFY(w->statusbar->currentMessage().contains(QStringLiteral("rise up rate")));
    // The refused channel has received its minutes all the same; the refusal stops the ramp, not
    // the filling of the fields.
    QCOMPARE(w->DTimeEdits[3]->text(), QStringLiteral("0.166667"));
    QVERIFY(w->ProgRunning);
}

// Two ways to be refused: from 100 to 350 degrees in 10 s is 1500 degrees per minute, far above
// the limit of 50, and without a reading no ramp can start at all.
void TestProgramRunner::refusedRestartShowsStopped_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("temp");
    QTest::addColumn<QString>("message");
    QTest::newRow("too fast") << "100"
                              << "350"
                              << "The temperature rise up rate should be less than 50 deg-C per "
                                 "min for the cell [4:Al].";
    QTest::newRow("no reading") << "----.-"
                                << "120"
                                << "The current temperature of the cell [4:Al] is not known; the "
                                   "ramp can not start.";
}

// A step that restarts a running ramp and is refused ends that ramp, and the cell's button
// says so.
void TestProgramRunner::refusedRestartShowsStopped()
{
    QFETCH(QString, current);
    QFETCH(QString, temp);
    QFETCH(QString, message);
    TestStation station(Host);
    MBEMain *w = station.w;
    station.showReadings(QStringLiteral("100"));
    w->TDegEdits[4]->setText(QStringLiteral("110"));
    w->RunTButtons[4]->click();
    QVERIFY(w->CellRunning[4]);
    // The reading is removed only now, because the first ramp needed it to start.
    if (current == QLatin1String("----.-")) {
        // As the poll leaves the channel after a time-out.
        w->model()->setReading(4, StationModel::Reading());
        QCOMPARE(w->CDegLabels[4]->text(), current);
    }
    load(station, {{10, "", 1}});
    w->ProgLines[0]->SetTempText(4, temp);

    click(w, "ProgRun");
    tick(station, 10);
    // The refusal concerns the cell alone: the step runs and the program goes on.
    QCOMPARE(w->StepPhase, int(MBEMain::StepRunning));
    QVERIFY(!w->CellRunning[4]);
    QCOMPARE(w->statusbar->currentMessage(), message);
    QCOMPARE(w->RunTButtons[4]->text(), QStringLiteral("Run"));
    QCOMPARE(w->RunTButtons[4]->styleSheet(), Looks::OffStyle);
    QVERIFY(w->ProgRunning);
}

// A negative time starts the step in the paused state. Its shutters are set, but its temperature
// is ignored, as a hold has no length to ramp over.
void TestProgramRunner::holdStep()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    load(station, {{-1, "", 1}, {5, "", 1}});
    w->ProgLines[0]->SetTempText(0, QStringLiteral("30"));
    w->ProgLines[0]->SetState(3, true);

    click(w, "ProgRun");
    tick(station, 10);
    QVERIFY(w->CurrentShutter[3]);
    QCOMPARE(w->TDegEdits[0]->text(), QStringLiteral("0.0"));
    QVERIFY(!w->CellRunning[0]);
    QVERIFY(w->ProgPaused);
    QCOMPARE(button(w, "ProgPause")->text(), QStringLiteral("Resume"));
    QCOMPARE(button(w, "ProgPause")->styleSheet(), Looks::OnStyle);
    QVERIFY(!w->ProgLines[0]->StepLabel->styleSheet().isEmpty());
    // The hold's time is displayed as entered, sign included.
    QCOMPARE(text(w, "DispTime02"), QStringLiteral("  -1.0"));

    // A hold lasts until the operator resumes; nothing is shown meanwhile.
    for (int n = 0; n < 5; ++n)
        tick(station, 60000);
    QCOMPARE(w->CurrentStep, 0);
    QCOMPARE(text(w, "DispTime01"), QStringLiteral("0"));

    click(w, "ProgPause");
    QCOMPARE(button(w, "ProgPause")->text(), QStringLiteral("Pause"));
    QCOMPARE(button(w, "ProgPause")->styleSheet(), Looks::OffStyle);
    // The first tick after Resume ends the hold and starts step 2; the second falls within that
    // step and must not disturb it.
    tick(station, 10);
    tick(station, 10);
    QCOMPARE(w->CurrentStep, 1);
    QCOMPARE(w->StepPhase, int(MBEMain::StepRunning));
    QCOMPARE(text(w, "DispTime02"), QStringLiteral("   5.0"));
}

// The status bar's progress: the time left counts down through a pause (paused time is time of
// the running step), a hold ahead is named with the time to it, and a hold waits for the
// operator.
void TestProgramRunner::progressInStatusBar()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    QLabel *progress = w->findChild<QLabel *>(QStringLiteral("ProgramProgress"));
    QVERIFY(progress);
    // isHidden() tells whether the label itself was hidden, whether or not the window is on the
    // screen.
    QVERIFY(progress->isHidden());
    // A tick of the program's timer, as the event loop gives it.
    const auto tickShown = [&](qint64 ms) {
        // Emits the timer's own signal instead of calling the runner's slot, so that whatever is
        // connected to the timer runs as it does in use. invokeMethod() is needed because timeout
        // is a private signal.
        Clock::advance(ms);
        QVERIFY(QMetaObject::invokeMethod(w->ProgTimer, "timeout"));
    };
    // Builds the expected text from the test clock: with 25 s left, %1 becomes 0:00:25 and %2 the
    // local time 25 s from now. The hour is a fixed 0, so it serves only for less than an hour.
    const auto shown = [](const char *format, qint64 leftSeconds) {
        const QString at = QDateTime::fromMSecsSinceEpoch(Clock::nowMSecs() + leftSeconds * 1000)
                               .toString(QStringLiteral("HH:mm:ss"));
        return QString::fromLatin1(format).arg(QStringLiteral("0:%1:%2")
                                                   .arg(leftSeconds / 60, 2, 10, QLatin1Char('0'))
                                                   .arg(leftSeconds % 60, 2, 10, QLatin1Char('0')),
                                               at);
    };

    load(station, {{10, "", 1}, {20, "", 1}});
    click(w, "ProgRun");
    tickShown(10);
    QVERIFY(!progress->isHidden());
    QCOMPARE(progress->text(), shown("Time left %1, ends at %2", 30));
    tickShown(5000);
    QCOMPARE(progress->text(), shown("Time left %1, ends at %2", 25));
    click(w, "ProgPause");
    // 5 s before and 3 s during the pause make 8 s of step 1: 2 s of it and the 20 s of step 2 are
    // left.
    tickShown(3000);
    QCOMPARE(progress->text(), shown("Time left %1, ends at %2", 22));
    // Paused beyond the step's end: only the steps after it are left, and the end moves on.
    tickShown(10000);
    QCOMPARE(progress->text(), shown("Time left %1, ends at %2", 20));
    // The time left stays at 20 s, while the expected end moves on by another minute with the
    // clock.
    tickShown(60000);
    QCOMPARE(progress->text(), shown("Time left %1, ends at %2", 20));
    click(w, "ProgPause");
    tickShown(10);
    QCOMPARE(w->CurrentStep, 1);
    QCOMPARE(progress->text(), shown("Time left %1, ends at %2", 20));
    // The program is running, so this click on the same button stops it.
    click(w, "ProgRun");
    QVERIFY(progress->isHidden());

    load(station, {{10, "", 1}, {-1, "", 1}, {5, "", 1}});
    click(w, "ProgRun");
    tickShown(10);
    // Only the 10 s up to the hold are counted; the 5 s step behind it is not part of the figure.
    QCOMPARE(progress->text(), shown("Hold at step 2 in %1 (%2)", 10));
    // Exactly the length of step 1, so this tick ends it and starts the hold.
    tickShown(10000);
    QCOMPARE(w->CurrentStep, 1);
    QCOMPARE(progress->text(), QStringLiteral("Waiting for the operator"));
}

void TestProgramRunner::pauseDuringStep()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    load(station, {{20, "", 1}, {5, "", 1}});
    click(w, "ProgRun");
    tick(station, 10);
    tick(station, 5000);
    click(w, "ProgPause");
    QCOMPARE(button(w, "ProgPause")->text(), QStringLiteral("Resume"));
    for (int n = 0; n < 30; ++n)
        tick(station, 1000);
    // 35 s have passed in a step of 20 s, but a paused step does not end, and its display stays at
    // the 5.0 s reached before the pause.
    QCOMPARE(w->StepPhase, int(MBEMain::StepRunning));
    QCOMPARE(w->CurrentStep, 0);
    QCOMPARE(text(w, "DispTime01"), QStringLiteral("   5.0"));

    // The step ends at the first tick after Resume, and the next one starts in that tick.
    click(w, "ProgPause");
    tick(station, 10);
    QCOMPARE(w->CurrentStep, 1);
    QCOMPARE(w->StepPhase, int(MBEMain::StepRunning));
    // The planned end of step 1 is long past, so step 2 is timed from this tick and gets its full
    // 5 s.
    QCOMPARE(w->StepStartMSecs, Clock::nowMSecs());
    QCOMPARE(text(w, "DispTime01"), QStringLiteral("0"));
    QCOMPARE(text(w, "DispTime02"), QStringLiteral("   5.0"));
}

// Without a running program the Pause button changes neither the flag nor its own look.
void TestProgramRunner::pauseWhenIdle()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    click(w, "ProgPause");
    QVERIFY(!w->ProgPaused);
    QCOMPARE(button(w, "ProgPause")->text(), QStringLiteral("Pause"));
    QCOMPARE(button(w, "ProgPause")->styleSheet(), Looks::OffStyle);
}

// Stop ends only the running of the program. The pause, the highlighted row, the open shutter and
// the ramp stay as they were, so stopping does not disturb the cells.
void TestProgramRunner::stopKeepsState()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    station.showReadings(QStringLiteral("0"));
    load(station, {{100, "", 1}, {5, "", 1}});
    w->ProgLines[0]->SetTempText(1, QStringLiteral("50"));
    w->ProgLines[0]->SetState(2, true);
    click(w, "ProgRun");
    tick(station, 10);
    tick(station, 10000);
    click(w, "ProgPause");
    QVERIFY(w->CellRunning[1]);

    click(w, "ProgRun");
    QVERIFY(!w->ProgRunning);
    QVERIFY(!w->ProgTimer->isActive());
    QCOMPARE(button(w, "ProgRun")->text(), QStringLiteral("Run"));
    QCOMPARE(button(w, "ProgRun")->styleSheet(), Looks::OffStyle);
    QVERIFY(w->ProgPaused);
    QCOMPARE(button(w, "ProgPause")->text(), QStringLiteral("Resume"));
    QVERIFY(!w->ProgLines[0]->StepLabel->styleSheet().isEmpty());
    QVERIFY(w->CurrentShutter[2]);
    QVERIFY(w->CellRunning[1]);

    // Run again starts over at step 1, not paused.
    w->ProgLines[0]->SetState(2, false);
    // The row was changed just before, so a closed shutter after the next tick shows that step 1
    // was really started again from the table.
    click(w, "ProgRun");
    QVERIFY(!w->ProgPaused);
    QCOMPARE(button(w, "ProgPause")->text(), QStringLiteral("Pause"));
    tick(station, 10);
    QCOMPARE(w->CurrentStep, 0);
    QCOMPARE(w->StepPhase, int(MBEMain::StepRunning));
    QVERIFY(!w->CurrentShutter[2]);
}

// With no row of time 0 the program must end by itself after row 200, without reading past the
// table.
void TestProgramRunner::lastRowEndsProgram()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    // qAsConst keeps the loop from detaching the shared vector.
    for (aLine *line : qAsConst(w->ProgLines))
        line->SetTime(1);
    w->ProgLines[199]->SetTime(1000);
    click(w, "ProgRun");
    // 199 rows of 1 s: the 1000 s of row 200 are not in the planned total, although the row does
    // run.
    QCOMPARE(text(w, "DispTTime02"), QStringLiteral(" 199.0"));
    int started = 0;
    // A tick of 1001 ms outlasts a step of 1 s, so it ends one step and starts the next; the last
    // row needs 1000001 ms. That makes 1 + 199 + 1 = 201 ticks, well below the limit.
    for (int n = 0; n < 1000 && w->ProgRunning; ++n) {
        if (tickStarts(station, w->StepPhase == MBEMain::StepRunning && w->CurrentStep == 199
                                    ? 1000001
                                    : 1001))
            ++started;
    }
    QVERIFY(!w->ProgRunning);
    QCOMPARE(started, 200);
    QVERIFY(w->ProgLines[199]->StepLabel->styleSheet().isEmpty());
}

// Check works out the total without starting the program, even where it no longer fits a 32-bit
// integer.
void TestProgramRunner::checkWithHugeCount()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    load(station, {{1.5, "A", 2147483647}, {2, "A", 1}, {-1, "B", 2147483647}, {4, "C", 1}});
    click(w, "ProgCheck");
    // (1.5 + 2) x 2147483647 = 7516192764.5, and row 4 adds 4. The hold adds nothing in spite of
    // its huge count.
    QCOMPARE(text(w, "DispTTime02"), QStringLiteral("7516192768.5"));
    // A time of 0 now ends the program at row 4, which takes its 4 s off the total.
    w->ProgLines[3]->SetTime(0);
    click(w, "ProgCheck");
    QCOMPARE(text(w, "DispTTime02"), QStringLiteral("7516192764.5"));
    QVERIFY(!w->ProgRunning);
}

// Step 2 runs for the 3 s entered while step 1 was running, but the planned total stays at the 2 s
// worked out when Run was clicked.
void TestProgramRunner::editsDuringRun()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    load(station, {{1, "", 1}, {1, "", 1}});
    click(w, "ProgRun");
    tick(station, 10);
    // The runner reads a row when it starts it.
    w->ProgLines[1]->SetTime(3);
    w->ProgLines[2]->SetTime(4);
    // 1 ms past the end of step 1, so step 2 starts here and takes its time from the edited row.
    tick(station, 1001);
    tick(station, 10);
    QCOMPARE(w->StepTime, 3.0);
    QCOMPARE(text(w, "DispTTime02"), QStringLiteral("   2.0"));
}

// The .moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestProgramRunner)
#include "tst_programrunner.moc"
