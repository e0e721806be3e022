// Timing of the program's shutter edges, on the wire: the station against the simulated
// chamber on its own loopback address and a free port, the real timers, the system clock and
// the poll running. The chamber carries out one line at a time, as an adapter in
// read-after-write mode does, and runs on a thread of its own with its own event loop, so it
// takes a frame when its bytes arrive, not when the station's GUI thread is free.
//
// Programs of two shutter patterns taking turns, as in a superlattice, then all shutters closed
// for one more step: 200 steps of 0.1 s and 200 of 1 s, the controllers answering in 25 ms and
// again with one silent unit, each run the way the runner times steps now (from the plan) and
// the way it did before (each step timed from the tick that starts it, the next step one tick
// after the end, the bus told of no edges, as it was). Then, timed from the plan: one unit
// answering in 95 ms with 0.1 s and 0.05 s steps, every unit answering in 95 ms, one unit
// answering in 0.9 s with 1 s steps, Run pressed while a silent unit is being read, and a unit
// that is silent for the first seconds of the program and then answers again. Some rows run
// once more in a child process of this program: with every fsync and fdatasync 20 ms slower
// (the kovrel_slowsync shim preloaded), and with the window shown at device pixel ratio 2, the
// chart tab in front drawing nine full buffers at the 1-day view.
//
// The figures come from the simulator's own record of the shutter frames it took: edge k is
// planned at the start of step 1 plus the planned times of the steps before it; its error is
// the time the simulator took the first shutter command sent in step k, minus that. The frames
// arrive in the order they were sent, and each command sent is noted by the station's shutter
// event, with its time, so frame i is the i-th command, of the latest step started before it
// was sent. The drift at the end is the error of the last edge, the closing of all shutters
// after the last step, on the wire and as the runner started that step. A step whose pattern
// was still held back when the next step began never reaches the wire: it has no edge, and the
// edges column counts the edges that did. The clock counts whole milliseconds.
// Beside them, from the station's ReadingsTaken: the longest time a unit in use went without a
// reading during the program (a unit the chamber keeps silent throughout does not count), and
// the readings file's lines on disk when the program ended against the poll cycles since the
// station started.
//
// Last, once: the station polling without a program while the chamber keeps an answer slower
// than its read time-out and hands it to the next read, each unit showing its own value: how
// many of the values the labels showed were another unit's.
//
// --brief runs a few steps of every row, to show that the benchmark still works.
// --steps-1s N runs the 1 s programs with N steps instead of 200.
// --load N keeps N busy threads per core running while measuring (not for CTest).
#include "app/aline.h"
#include "app/looks.h"
#include "app/mbemain.h"
#include "base/clock.h"
#include "benchwait.h"
#include "bus/gpib.h"
#include "bus/instrumentbus.h"
#include "chart/tshow.h"
#include "chart/tshowview.h"
#include "painttimer.h"
#include "showchart.h"
#include "sim/simchamber.h"
#include "station/stationmodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// How often a wait looks whether it is done.
constexpr int LookMSecs = 20;

const QString AdapterHost = QStringLiteral("127.0.8.2");
constexpr int ReplyDelayMs = 25;
constexpr int SilentUnit = 5;
constexpr int SlowUnit = 3;
constexpr int LateUnit = 4;
constexpr int LateReplyMs = 3500;
constexpr double DaySeconds = 86400.0;
// The poll cycle with nine units answering in 25 ms and 1 s steps: the chart gets one sample
// per channel each cycle.
constexpr double CycleSeconds = 0.56;

bool brief = false;

// The simulated chamber on a thread of its own with its own event loop. It is made, used and
// deleted on that thread only; everything else reaches it through call(), which runs the
// function there and returns when it has run.
class ChamberThread
{
public:
    ChamberThread()
    {
        thread.start();
        context.moveToThread(&thread);
        call([this](SimChamber *) { sim = new SimChamber; });
    }
    ~ChamberThread()
    {
        call([this](SimChamber *) {
            delete sim;
            sim = nullptr;
        });
        thread.quit();
        thread.wait();
    }
    ChamberThread(const ChamberThread &) = delete;
    ChamberThread &operator=(const ChamberThread &) = delete;

    template <class F> void call(F f)
    {
        QMetaObject::invokeMethod(
            &context, [this, &f] { f(sim); }, Qt::BlockingQueuedConnection);
    }
    QList<SimChamber::ShutterFrame> shutterLog()
    {
        QList<SimChamber::ShutterFrame> log;
        call([&log](SimChamber *s) { log = s->shutterLog(); });
        return log;
    }

private:
    QThread thread;
    QObject context;
    SimChamber *sim = nullptr;
};

// Busy threads on every core, for as long as it lives.
class BusyLoad
{
public:
    explicit BusyLoad(int perCore)
    {
        const int n = perCore * int(std::max(1u, std::thread::hardware_concurrency()));
        for (int i = 0; i < n; ++i) {
            workers.emplace_back([this] {
                double x = 1.0;
                while (!stop.load(std::memory_order_relaxed))
                    x = x * 1.0000001 + 1e-9;
                sink.store(x, std::memory_order_relaxed);
            });
        }
    }
    ~BusyLoad()
    {
        stop = true;
        for (std::thread &t : workers)
            t.join();
    }
    int threads() const { return int(workers.size()); }

private:
    std::atomic<bool> stop{false};
    std::atomic<double> sink{0.0};
    std::vector<std::thread> workers;
};

// The runner's step as it was before steps were timed from the plan, for comparison only:
// the step is timed from the tick that starts it and ends on the first tick after its time;
// the next step starts one tick later. Driven by ProgTimer, a coarse timer as it was.
void oldStop(MBEMain *w)
{
    w->ProgTimer->stop();
    w->ProgRunning = false;
    Looks::apply(w->ProgRun, false, w->ProgStopText, w->ProgRunText);
}

void oldTick(MBEMain *w)
{
    const qint64 now = Clock::nowMSecs();
    if (w->ProgPaused)
        return;
    if (w->StepPhase == MBEMain::StepToStart) {
        if (w->CurrentStep >= w->ProgLines.size()) {
            oldStop(w);
            return;
        }
        aLine *row = w->ProgLines[w->CurrentStep];
        w->StepTime = row->Time();
        if (w->StepTime == 0.0) {
            oldStop(w);
            return;
        }
        if (w->StepTime < 0.0) {
            w->ProgPaused = true;
            Looks::apply(w->ProgPause, true, w->ProgResumeText, w->ProgPauseText);
        }
        row->Highlight(true);
        if (w->StepTime > 0.0) {
            const QString minutes = QString::number(w->StepTime / 60.0, 'g', 6);
            const int channels = std::min(row->NTemp(), int(w->TDegEdits.size()));
            for (int ch = 0; ch < channels; ++ch) {
                if (!(row->Temp(ch) > 0.0))
                    continue;
                w->TDegEdits[ch]->setText(row->TempText(ch));
                w->DTimeEdits[ch]->setText(minutes);
                w->CellRunning[ch] = false;
                w->RunStopCell(ch);
            }
        }
        const int shutters = std::min(row->NShutter(), int(w->CurrentShutter.size()));
        for (int k = 0; k < shutters; ++k)
            w->CurrentShutter[k] = row->State(k);
        QMetaObject::invokeMethod(w, "ActionShutter");
        w->DispTime01->setText(QStringLiteral("0"));
        w->DispTime02->setText(QString::asprintf("%6.1f", w->StepTime));
        w->StepPhase = MBEMain::StepRunning;
        w->StepStartMSecs = now;
    } else if (w->StepPhase == MBEMain::StepRunning) {
        w->DispTime01->setText(QString::asprintf("%6.1f", (now - w->StepStartMSecs) / 1000.0));
        w->DispTTime01->setText(QString::asprintf("%6.1f", (now - w->ProgStartMSecs) / 1000.0));
        if (double(now - w->StepStartMSecs) > 1000.0 * w->StepTime) {
            w->ProgLines[w->CurrentStep]->Highlight(false);
            w->StepPhase = MBEMain::StepToStart;
            const int prev = w->CurrentStep;
            w->CurrentStep = prev + 1;
            if (prev >= w->ProgLines.size() - 1)
                return;
            if (w->ProgLines[prev]->Group() == w->ProgLines[w->CurrentStep]->Group())
                return;
            if (++w->GroupPass >= w->GroupTimes) {
                w->GroupPass = 0;
                w->GroupStart = w->CurrentStep;
                w->GroupTimes = w->ProgLines[w->CurrentStep]->Times();
            } else {
                w->CurrentStep = w->GroupStart;
            }
            w->ShowRepCount();
        }
    }
}

// Where a row runs: in this process, timed from the plan or the way before, or in a child
// process with slower syncs or with the chart drawing at device pixel ratio 2.
enum class Setting
{
    Plan,
    OldWay,
    SlowSync,
    Chart
};

const char *settingName(Setting s)
{
    switch (s) {
    case Setting::Plan:
        return "timed from plan (now)";
    case Setting::OldWay:
        return "tick-timed (before)";
    case Setting::SlowSync:
        return "now, syncs +20 ms";
    case Setting::Chart:
        return "now, chart 1 day, x2";
    }
    return "";
}

struct Row
{
    int steps = 0;
    double stepS = 0;
    int replyMs = ReplyDelayMs;
    // One unit answering in slowMs; 0 for none.
    int slowUnit = 0;
    int slowMs = 0;
    int silentUnit = 0;
    // The silent unit answers again this long after Run; 0: silent throughout.
    int silentForMs = 0;
    // Run is pressed while the silent unit is being read, rather than once it is known silent.
    bool runDuringRead = false;
    Setting setting = Setting::Plan;

    QByteArray program() const
    {
        QByteArray name = QByteArray::number(steps) + " x " + QByteArray::number(stepS) + " s";
        if (replyMs != ReplyDelayMs)
            name += ", all units in " + QByteArray::number(replyMs) + " ms";
        if (slowUnit) {
            name += ", unit " + QByteArray::number(slowUnit) + " in ";
            name += slowMs < 1000 && slowMs % 100 != 0
                        ? QByteArray(QByteArray::number(slowMs) + " ms")
                        : QByteArray(QByteArray::number(slowMs / 1000.0) + " s");
        }
        if (silentUnit)
            name += ", unit " + QByteArray::number(silentUnit) + " silent";
        if (silentForMs)
            name += " first " + QByteArray::number(silentForMs / 1000.0) + " s";
        if (runDuringRead)
            name += ", Run in its read";
        return name;
    }
};

// Every row of the table, in order; a child process is given its row's index.
std::vector<Row> tableRows(int steps1s)
{
    const int fast = brief ? 4 : 200;
    const int slow = brief ? 2 : steps1s;
    std::vector<Row> rows;
    const auto add = [&rows](Row r, std::initializer_list<Setting> settings) {
        for (Setting s : settings) {
            r.setting = s;
            rows.push_back(r);
        }
    };
    for (const double stepS : {0.1, 1.0}) {
        Row r;
        r.steps = stepS < 1 ? fast : slow;
        r.stepS = stepS;
        // A brief run shows the way before once, with the short steps.
        const bool both = !brief || stepS < 1;
        if (both)
            add(r, {Setting::OldWay});
        add(r, {Setting::Plan, Setting::SlowSync, Setting::Chart});
        r.silentUnit = SilentUnit;
        if (both)
            add(r, {Setting::OldWay});
        add(r, {Setting::Plan});
    }
    Row r;
    r.steps = fast;
    r.stepS = 0.1;
    r.slowUnit = SlowUnit;
    r.slowMs = 95;
    add(r, {Setting::Plan});
    r.stepS = 0.05;
    add(r, {Setting::Plan, Setting::SlowSync});
    r = Row();
    r.steps = fast;
    r.stepS = 0.1;
    r.replyMs = 95;
    add(r, {Setting::Plan});
    r = Row();
    r.steps = slow;
    r.stepS = 1.0;
    r.slowUnit = SlowUnit;
    r.slowMs = 900;
    add(r, {Setting::Plan});
    r = Row();
    r.steps = slow;
    r.stepS = 1.0;
    r.silentUnit = SilentUnit;
    r.runDuringRead = true;
    add(r, {Setting::Plan});
    r.runDuringRead = false;
    r.silentForMs = 4000;
    add(r, {Setting::Plan});
    return rows;
}

struct Figures
{
    int edges = 0;
    int expected = 0;
    double median = NAN;
    double p99 = NAN;
    double worst = NAN;
    double drift = NAN;
    double stepDrift = NAN;
    double totalS = NAN;
    double plannedS = NAN;
    double unreadS = NAN;
    int unreadUnit = 0;
    int lines = -1;
    int cycles = 0;
    // What else the row shows, said under it.
    QByteArray note;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p / 100.0 * double(v.size())));
    return v[std::min(v.size() - 1, rank > 0 ? rank - 1 : 0)];
}

// The data lines of the day's readings files in the folder, as far as they are on disk.
int readingsLines(const QString &folder)
{
    int lines = 0;
    const QStringList files =
        QDir(folder).entryList({QStringLiteral("*-readings.csv")}, QDir::Files);
    for (const QString &name : files) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        lines += std::max(0, int(file.readAll().count('\n')) - 1);
    }
    return lines;
}

// Full buffers of the generated signal the chart shows, one sample per channel and poll cycle,
// the newest just before now, and the 1-day view. Before the poll's first sample, as the series
// keep only samples in time order. The samples in the view, per channel.
int fillDay(MBEMain *w)
{
    TShowView *view = w->Tshow->TSView;
    const int samples = TSeries().maxPoints;
    const double now = view->nowSeconds();
    for (int ch = 0; ch < w->CDegLabels.size(); ++ch) {
        for (int k = 0; k < samples; ++k) {
            const double t = now - CycleSeconds * (samples - k);
            w->Tshow->newT(ch, t,
                           std::sin((0.2 * ch + 1.0) * (t / 60 * 3.14)) * (50 + 10 * ch) + 500 -
                               30 * ch);
        }
    }
    view->span = DaySeconds;
    return std::min(samples, int(DaySeconds / CycleSeconds));
}

template <class T> T *shimSymbol(const char *name)
{
    return static_cast<T *>(dlsym(RTLD_DEFAULT, name));
}

// The channels with a reading at the end of a poll cycle.
struct Cycle
{
    qint64 msecs;
    QVector<bool> measured;
};

// A shutter command the station sent: when, and its state byte.
struct Sent
{
    qint64 msecs;
    int state;
};

// One program run against a fresh chamber and station.
Figures runProgram(const Row &row)
{
    Figures f;
    f.expected = row.steps + 1;
    f.plannedS = (row.steps + 1) * row.stepS;
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return f;
    const bool oldWay = row.setting == Setting::OldWay;
    const bool silentThroughout = row.silentUnit && !row.silentForMs;
    ChamberThread chamber;
    quint16 port = 0;
    chamber.call([&](SimChamber *sim) {
        sim->setKeepReceived(false);
        sim->setReplyDelayMs(row.replyMs);
        if (row.slowUnit)
            sim->setUnitReplyDelayMs(row.slowUnit, row.slowMs);
        if (silentThroughout)
            sim->setSilentUnit(row.silentUnit, true);
        if (sim->listen(QHostAddress(AdapterHost), 0))
            port = sim->port();
    });
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on %s\n", qPrintable(AdapterHost));
        return f;
    }
    StationSettings settings;
    settings.adapterHost = AdapterHost;
    settings.adapterPort = port;
    settings.programDir = dir.filePath(QStringLiteral("progs"));
    settings.logFolder = dir.filePath(QStringLiteral("logs"));
    // What the station's signals fill outlives it: it still records events while it is
    // destroyed.
    std::vector<Cycle> cycles;
    std::vector<Sent> sent;
    bool running = false;
    std::unique_ptr<MBEMain> w(new MBEMain(settings));
    MBEMain *const station = w.get();
    QObject::connect(station, &MBEMain::ReadingsTaken,
                     [&cycles](qint64 msecs, const ReadingsRow &r) {
                         Cycle c{msecs, QVector<bool>(int(r.measured.size()))};
                         for (size_t ch = 0; ch < r.measured.size(); ++ch)
                             c.measured[int(ch)] = r.measured[ch].has_value();
                         cycles.push_back(c);
                     });

    std::unique_ptr<PaintTimer> paints;
    int chartSamples = 0;
    if (row.setting == Setting::Chart) {
        chartSamples = fillDay(station);
        showChart(station, LookMSecs);
        paints.reset(new PaintTimer(station->Tshow->TSView));
    }
    if (!waitFor([station] { return station->Gpib->isUp(); }, 5000, LookMSecs))
        return f;
    // The poll is well under way, its reads on the bus, when the program starts.
    waitFor([] { return false; }, brief ? 600 : 1500, LookMSecs);
    const int silentCh = row.silentUnit - 1;
    if (row.runDuringRead) {
        waitFor(
            [station, silentCh] {
                return station->TMPCh == silentCh && station->TMPPhase == MBEMain::Await;
            },
            15000, 5);
    } else if (silentThroughout) {
        waitFor(
            [station, silentCh] {
                return station->bus()->unitSilent(silentCh) && !station->bus()->adapterReading();
            },
            15000, LookMSecs);
    }

    for (int i = 0; i < 2; ++i) {
        aLine *line = station->ProgLines[i];
        line->SetTime(row.stepS);
        line->SetGroup(QStringLiteral("SL"));
        line->SetTimes(row.steps / 2);
        line->SetState(1, i == 0);
        line->SetState(4, i == 1);
    }
    station->ProgLines[2]->SetTime(row.stepS);
    station->ProgLines[2]->SetGroup(QStringLiteral("end"));
    station->ProgLines[3]->SetTime(0);

    // The plan starts where step 1 starts, at the first tick after Run, both ways. Each step
    // start is noted with the clock's time just before the runner's slot: the commands of the
    // step are sent no earlier.
    qint64 anchor = -1;
    qint64 tickAt = 0;
    std::vector<qint64> startTimes;
    int lastStep = -1;
    qint64 lastStart = -1;
    const auto noteTick = [&tickAt] { tickAt = Clock::nowMSecs(); };
    const auto noteStart = [&] {
        if (station->StepPhase != MBEMain::StepRunning ||
            (station->CurrentStep == lastStep && station->StepStartMSecs == lastStart))
            return;
        if (anchor < 0)
            anchor = station->StepStartMSecs;
        startTimes.push_back(tickAt);
        lastStep = station->CurrentStep;
        lastStart = station->StepStartMSecs;
    };
    for (QTimer *timer : {station->ProgTimer, station->stepEndTimer()}) {
        QObject::disconnect(timer, SIGNAL(timeout()), station, SLOT(APOneTick()));
        QObject::connect(timer, &QTimer::timeout, noteTick);
        if (!oldWay)
            QObject::connect(timer, SIGNAL(timeout()), station, SLOT(APOneTick()));
        else if (timer == station->ProgTimer)
            QObject::connect(timer, &QTimer::timeout, [station] { oldTick(station); });
        QObject::connect(timer, &QTimer::timeout, noteStart);
    }
    if (oldWay)
        station->ProgTimer->setTimerType(Qt::CoarseTimer);

    // The shutter commands sent during the program, as their events note them. An event may be
    // written after the runner's slot; its time is the send's.
    QObject::connect(station->model(), &StationModel::eventRecorded, [&](const RecordEvent &event) {
        if (!running || event.kind != RecordEvent::Kind::Shutter || !event.detail.isEmpty())
            return;
        int state = 0;
        for (int k = 0; k < event.value.size(); ++k) {
            if (event.value[k] == QLatin1Char('1'))
                state |= 1 << k;
        }
        sent.push_back({event.msecs, state});
    });

    const long *syncCalls = shimSymbol<long>("kovrel_slowsync_calls");
    const long syncsBefore = syncCalls ? __atomic_load_n(syncCalls, __ATOMIC_RELAXED) : 0;
    chamber.call([&row](SimChamber *sim) {
        sim->clearShutterLog();
        if (!row.silentForMs)
            return;
        sim->setSilentUnit(row.silentUnit, true);
        const int unit = row.silentUnit;
        QTimer::singleShot(row.silentForMs, sim, [sim, unit] { sim->setSilentUnit(unit, false); });
    });
    if (paints)
        paints->paintsMs.clear();
    running = true;
    const qint64 started = Clock::nowMSecs();
    station->ProgRun->click();
    if (oldWay)
        station->bus()->setNextEdge(-1);
    waitFor([station] { return !station->ProgRunning; }, int(f.plannedS * 1500) + 10000, LookMSecs);
    const qint64 ended = Clock::nowMSecs();
    f.lines = readingsLines(settings.logFolder);
    f.cycles = int(cycles.size());
    const long syncs = syncCalls ? __atomic_load_n(syncCalls, __ATOMIC_RELAXED) - syncsBefore : 0;
    // The closing frame may still be on its way, and its event too.
    const auto closed = [&] {
        return int(startTimes.size()) < f.expected ||
               (!sent.empty() && sent.back().msecs >= startTimes.back() &&
                chamber.shutterLog().size() >= int(sent.size()));
    };
    waitFor(closed, 4000, LookMSecs);
    running = false;
    f.totalS = (ended - started) / 1000.0;

    for (int ch = 0; ch < station->CellActive.size(); ++ch) {
        if (!station->CellActive[ch] || (silentThroughout && ch == silentCh))
            continue;
        qint64 last = started;
        qint64 longest = 0;
        for (const Cycle &c : cycles) {
            if (c.msecs < started || c.msecs > ended || !c.measured.value(ch))
                continue;
            longest = std::max(longest, c.msecs - last);
            last = c.msecs;
        }
        longest = std::max(longest, ended - last);
        if (std::isnan(f.unreadS) || longest / 1000.0 > f.unreadS) {
            f.unreadS = longest / 1000.0;
            f.unreadUnit = ch + 1;
        }
    }

    if (row.runDuringRead && !startTimes.empty())
        f.note += "the first step began " + QByteArray::number(startTimes.front() - started) +
                  " ms after Run, pressed while unit " + QByteArray::number(row.silentUnit) +
                  " was being read";
    if (row.setting == Setting::SlowSync) {
        const int *delay = shimSymbol<int>("kovrel_slowsync_msecs");
        f.note += syncCalls && delay ? QByteArray(QByteArray::number(qint64(syncs)) +
                                                  " syncs in the program, each " +
                                                  QByteArray::number(*delay) + " ms slower")
                                     : QByteArray("the sync shim is not loaded");
    }
    if (paints) {
        f.note += "device pixel ratio " +
                  QByteArray::number(station->Tshow->TSView->devicePixelRatioF()) + ", " +
                  QByteArray::number(TSeries().maxPoints) + " samples per channel, " +
                  QByteArray::number(chartSamples) + " in the view, " +
                  QByteArray::number(int(paints->paintsMs.size())) + " chart paints";
        if (!paints->paintsMs.empty())
            f.note += ", median " + QByteArray::number(percentile(paints->paintsMs, 50), 'f', 1) +
                      " ms, worst " +
                      QByteArray::number(percentile(paints->paintsMs, 100), 'f', 1) + " ms";
    }

    if (anchor < 0)
        return f;
    if (int(startTimes.size()) >= f.expected)
        f.stepDrift = double(startTimes[f.expected - 1]) -
                      (double(anchor) + (f.expected - 1) * 1000.0 * row.stepS);
    // A frame held back behind a read may arrive after later steps began; the command it
    // carries says which step it is. One whose state is not the next command's is not the
    // program's.
    std::vector<double> errors;
    int edge = -1;
    size_t next = 0;
    for (const SimChamber::ShutterFrame &frame : chamber.shutterLog()) {
        if (next >= sent.size())
            break;
        if (frame.state != sent[next].state)
            continue;
        const qint64 sentAt = sent[next++].msecs;
        const int k = int(std::upper_bound(startTimes.begin(), startTimes.end(), sentAt) -
                          startTimes.begin()) -
                      1;
        if (k <= edge || k >= f.expected)
            continue;
        edge = k;
        errors.push_back(double(frame.msecs) - (double(anchor) + k * 1000.0 * row.stepS));
        if (k == f.expected - 1)
            f.drift = errors.back();
    }
    f.edges = int(errors.size());
    if (errors.empty())
        return f;
    f.median = percentile(errors, 50);
    f.p99 = percentile(errors, 99);
    f.worst = *std::max_element(errors.begin(), errors.end(),
                                [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    return f;
}

void printHeader()
{
    std::printf("  %-44s %-22s %10s %7s %7s %7s %7s %7s %8s %8s %12s %13s\n", "program", "way",
                "edges", "median", "p99", "worst", "drift", "step", "total", "planned", "unread",
                "lines/cycles");
}

void printRow(const Row &row, const Figures &f)
{
    const QByteArray unread = std::isnan(f.unreadS) ? QByteArray("-")
                                                    : QByteArray::number(f.unreadS, 'f', 2) +
                                                          " s u" + QByteArray::number(f.unreadUnit);
    const QByteArray lines = QByteArray::number(f.lines) + "/" + QByteArray::number(f.cycles);
    std::printf("  %-44s %-22s %5d/%-4d %7.1f %7.1f %7.1f %7.1f %7.1f %8.2f %8.2f %12s %13s\n",
                row.program().constData(), settingName(row.setting), f.edges, f.expected, f.median,
                f.p99, f.worst, f.drift, f.stepDrift, f.totalS, f.plannedS, unread.constData(),
                lines.constData());
    if (!f.note.isEmpty())
        std::printf("  %-44s %s\n", "", f.note.constData());
    std::fflush(stdout);
}

// Runs row index in a child process of this program with its setting's environment; the child
// prints the row itself.
bool runChild(const Row &row, int index, int steps1s)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (row.setting == Setting::SlowSync) {
        const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
        env.insert(QStringLiteral("LD_PRELOAD"),
                   QStringLiteral(KOVREL_SLOWSYNC) +
                       (preload.isEmpty() ? QString() : QLatin1Char(':') + preload));
        // A sanitizer's runtime would otherwise refuse a library loaded ahead of it.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                       QStringLiteral("verify_asan_link_order=0"));
    } else if (row.setting == Setting::Chart) {
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    }
    QStringList args{QStringLiteral("--row"), QString::number(index), QStringLiteral("--steps-1s"),
                     QString::number(steps1s)};
    if (brief)
        args << QStringLiteral("--brief");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), args);
    const int limitMs = int((row.steps + 1) * row.stepS * 1500) + 60000;
    if (!child.waitForFinished(limitMs)) {
        child.kill();
        child.waitForFinished(5000);
        std::fprintf(stderr, "row %d did not finish within %d s\n", index, limitMs / 1000);
        return false;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// Polling without a program while the chamber keeps late answers: each label's value, as the
// poll shows it, against the value of its own unit.
void lateAnswers(int seconds)
{
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return;
    const auto valueOf = [](int unit) { return 100.0 * unit + 0.1 * unit; };
    ChamberThread chamber;
    quint16 port = 0;
    chamber.call([&](SimChamber *sim) {
        sim->setKeepReceived(false);
        sim->setReplyDelayMs(ReplyDelayMs);
        sim->setUnitReplyDelayMs(LateUnit, LateReplyMs);
        sim->setKeepLateAnswers(true);
        // The values stay where they are put for far longer than the measurement.
        sim->setTimeConstant(1e9);
        for (int unit = 1; unit <= SimChamber::Units; ++unit)
            sim->setValue(unit, valueOf(unit));
        if (sim->listen(QHostAddress(AdapterHost), 0))
            port = sim->port();
    });
    if (port == 0)
        return;
    StationSettings settings;
    settings.adapterHost = AdapterHost;
    settings.adapterPort = port;
    settings.programDir = dir.filePath(QStringLiteral("progs"));
    settings.logFolder = dir.filePath(QStringLiteral("logs"));
    std::unique_ptr<MBEMain> w(new MBEMain(settings));
    MBEMain *const station = w.get();

    // The poll's Show phase puts the value on the label of its channel: a tick that began in
    // Show has just set that label.
    int phaseBefore = -1;
    int chBefore = -1;
    int shown = 0, own = 0, wrongChannel = 0, otherValue = 0, none = 0;
    QObject::disconnect(station->TMPTimer, SIGNAL(timeout()), station, SLOT(WatchTMP()));
    QObject::connect(station->TMPTimer, &QTimer::timeout, [&] {
        phaseBefore = station->TMPPhase;
        chBefore = station->TMPCh;
    });
    QObject::connect(station->TMPTimer, SIGNAL(timeout()), station, SLOT(WatchTMP()));
    QObject::connect(station->TMPTimer, &QTimer::timeout, [&] {
        if (phaseBefore != MBEMain::Show || chBefore < 0)
            return;
        ++shown;
        bool ok = false;
        const double v = station->CDegLabels[chBefore]->text().toDouble(&ok);
        if (!ok) {
            ++none;
            return;
        }
        const auto is = [v](double value) { return std::fabs(v - value) < 0.05; };
        if (is(valueOf(chBefore + 1))) {
            ++own;
            return;
        }
        for (int unit = 1; unit <= SimChamber::Units; ++unit) {
            if (unit != chBefore + 1 && is(valueOf(unit))) {
                ++wrongChannel;
                return;
            }
        }
        ++otherValue;
    });
    waitFor([station] { return station->Gpib->isUp(); }, 5000, LookMSecs);
    waitFor([] { return false; }, seconds * 1000, LookMSecs);
    std::printf("\nLate answers kept: unit %d answers in %.1f s, the simulator's read time-out is "
                "%.0f s and the station's %d s;\n  each unit shows its own value (100.1, 200.2, "
                "...); %d s of polling without a program\n",
                LateUnit, LateReplyMs / 1000.0, SimChamber::DefaultReadTimeoutMs / 1000.0,
                InstrumentBus::ReplyTimeoutRuns * InstrumentBus::RunMSecs / 1000, seconds);
    std::printf("  %-44s %6d\n", "values put on a label", shown);
    std::printf("  %-44s %6d\n", "its own unit's value", own);
    std::printf("  %-44s %6d\n", "another unit's value (wrong channel)", wrongChannel);
    std::printf("  %-44s %6d\n", "any other value", otherValue);
    std::printf("  %-44s %6d\n", "no value (----.-)", none);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    int steps1s = 200;
    int load = 0;
    int childRow = -1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--brief")
            brief = true;
        else if (a == "--steps-1s" && i + 1 < argc)
            steps1s = std::max(2, QByteArray(argv[++i]).toInt() / 2 * 2);
        else if (a == "--load" && i + 1 < argc)
            load = std::max(0, QByteArray(argv[++i]).toInt());
        else if (a == "--row" && i + 1 < argc)
            childRow = QByteArray(argv[++i]).toInt();
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication app(argc, argv);
    // The clock's object belongs to the GUI thread, not to the first chamber thread that
    // reads the clock.
    Clock::instance();

    const std::vector<Row> rows = tableRows(steps1s);
    if (childRow >= 0) {
        if (childRow >= int(rows.size()))
            return 2;
        const Figures f = runProgram(rows[size_t(childRow)]);
        printRow(rows[size_t(childRow)], f);
        return f.edges == 0 ? 1 : 0;
    }

    std::unique_ptr<BusyLoad> busy;
    if (load > 0)
        busy.reset(new BusyLoad(load));
    std::printf("Shutter edges against the program's plan, from the simulator's frame times on "
                "%s (free port), one line at a time,\n  on its own thread; controllers answering "
                "in %d ms unless said%s\n",
                qPrintable(AdapterHost), ReplyDelayMs,
                brief ? " (brief run: figures are not meaningful)" : "");
    if (busy)
        std::printf("  under load: %d busy threads (%d per core)\n", busy->threads(), load);
    std::printf(
        "  edge errors in ms (1 ms clock): median, 99th percentile, worst; drift: the error "
        "of the last\n  edge on the wire, and of the runner's start of that step; totals "
        "from Run to the end, in s;\n  unread: the longest time a unit in use went without a "
        "reading during the program, and which;\n  lines/cycles: readings lines on disk when "
        "the program ended, poll cycles since the start\n");
    printHeader();
    bool failed = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        if (row.setting == Setting::SlowSync || row.setting == Setting::Chart) {
            failed |= !runChild(row, int(i), steps1s);
            continue;
        }
        const Figures f = runProgram(row);
        printRow(row, f);
        failed |= f.edges == 0;
    }
    lateAnswers(brief ? 8 : 60);
    return failed ? 1 : 0;
}
