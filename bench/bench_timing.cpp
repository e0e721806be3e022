// Timing of the program's shutter edges, on the wire: the station against the simulated
// chamber on its own loopback address and a free port, controllers answering in 25 ms (and
// again with one silent unit), the real timers, the system clock and the poll running. A
// program of 1 s steps and one of 0.1 s steps, each run once the way the runner times steps
// now (from the plan) and once the way it did before (each step timed from the tick that
// starts it, the next step one tick after the end), in one run of this program.
//
// The figures come from the simulator's own record of the shutter frames it received: edge k
// is planned at the start of step 1 plus the planned times of the steps before it; its error
// is the frame's time minus that. The drift at the end is the error of the last edge, the
// closing of all shutters after the last step, on the wire and as the runner started that
// step (the difference is the time the bus held the frame). A step whose pattern was still held
// back when the next step began never reaches the wire: it has no edge, and the edges column counts
// the edges that did. The clock counts whole milliseconds.
//
// --brief runs 10 steps of 0.1 s of each kind, to show that the benchmark still works.
// --steps-1s N runs the 1 s programs with N steps instead of 200.
#include "aline.h"
#include "benchwait.h"
#include "clock.h"
#include "gpib.h"
#include "looks.h"
#include "mbemain.h"
#include "simchamber.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// How often a wait looks whether it is done.
constexpr int LookMSecs = 20;

const QString AdapterHost = QStringLiteral("127.0.8.2");
constexpr int ReplyDelayMs = 25;
constexpr int SilentUnit = 5;

quint16 freePort(const QString &address)
{
    QTcpServer probe;
    probe.listen(QHostAddress(address), 0);
    return probe.serverPort();
}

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
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p / 100.0 * double(v.size())));
    return v[std::min(v.size() - 1, rank > 0 ? rank - 1 : 0)];
}

// One program run against a fresh chamber and station: steps of stepS seconds, alternately
// two shutter patterns as in a superlattice, then all shutters closed for one more step.
Figures runProgram(int steps, double stepS, bool silent, bool oldWay)
{
    Figures f;
    f.expected = steps + 1;
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return f;
    SimChamber sim;
    sim.setKeepReceived(false);
    sim.setReplyDelayMs(ReplyDelayMs);
    if (silent)
        sim.setSilentUnit(SilentUnit, true);
    const quint16 port = freePort(AdapterHost);
    if (!sim.listen(QHostAddress(AdapterHost), port)) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", qPrintable(AdapterHost), port);
        return f;
    }
    StationSettings settings;
    settings.adapterHost = AdapterHost;
    settings.adapterPort = port;
    settings.programDir = dir.filePath(QStringLiteral("progs"));
    std::unique_ptr<MBEMain> w(new MBEMain(settings));
    if (!waitFor([&] { return w->Gpib->isUp(); }, 5000, LookMSecs))
        return f;
    // The poll is well under way, its reads on the bus, when the program starts.
    waitFor([] { return false; }, 1500, LookMSecs);

    for (int i = 0; i < 2; ++i) {
        aLine *row = w->ProgLines[i];
        row->SetTime(stepS);
        row->SetGroup(QStringLiteral("SL"));
        row->SetTimes(steps / 2);
        row->SetState(1, i == 0);
        row->SetState(4, i == 1);
    }
    w->ProgLines[2]->SetTime(stepS);
    w->ProgLines[2]->SetGroup(QStringLiteral("end"));
    w->ProgLines[3]->SetTime(0);
    f.plannedS = (steps + 1) * stepS;

    if (oldWay) {
        QObject::disconnect(w->ProgTimer, SIGNAL(timeout()), w.get(), SLOT(APOneTick()));
        w->ProgTimer->setTimerType(Qt::CoarseTimer);
        QObject::connect(w->ProgTimer, &QTimer::timeout, [&w] { oldTick(w.get()); });
    }
    // The plan starts where step 1 starts, at the first tick after Run, both ways. Each step
    // start is noted with the clock's time, after the runner's slot: a frame that carries the
    // step's pattern is read by the simulator no earlier.
    qint64 anchor = -1;
    std::vector<qint64> startTimes;
    int lastStep = -1;
    qint64 lastStart = -1;
    const auto noteStart = [&] {
        if (w->StepPhase != MBEMain::StepRunning ||
            (w->CurrentStep == lastStep && w->StepStartMSecs == lastStart))
            return;
        if (anchor < 0)
            anchor = w->StepStartMSecs;
        startTimes.push_back(Clock::nowMSecs());
        lastStep = w->CurrentStep;
        lastStart = w->StepStartMSecs;
    };
    QObject::connect(w->ProgTimer, &QTimer::timeout, noteStart);
    QObject::connect(w->StepEndTimer, &QTimer::timeout, noteStart);

    sim.clearShutterLog();
    w->ProgRun->click();
    const qint64 started = Clock::nowMSecs();
    waitFor([&] { return !w->ProgRunning; }, int(f.plannedS * 1500) + 10000, LookMSecs);
    const qint64 ended = Clock::nowMSecs();
    // The closing frame may still be on its way.
    waitFor([&] { return sim.shutterLog().size() >= f.expected; }, 4000, LookMSecs);

    f.totalS = (ended - started) / 1000.0;
    if (anchor < 0)
        return f;
    if (int(startTimes.size()) >= f.expected)
        f.stepDrift = double(startTimes[f.expected - 1]) -
                      (double(anchor) + (f.expected - 1) * 1000.0 * stepS);
    // A frame carries the pattern of the latest step started before it. A step whose frame
    // was still held back when the next step began never reaches the wire: it has no edge.
    std::vector<double> errors;
    int edge = -1;
    for (const SimChamber::ShutterFrame &frame : sim.shutterLog()) {
        const int k = int(std::upper_bound(startTimes.begin(), startTimes.end(), frame.msecs) -
                          startTimes.begin()) -
                      1;
        if (k <= edge || k >= f.expected)
            continue;
        edge = k;
        errors.push_back(double(frame.msecs) - (double(anchor) + k * 1000.0 * stepS));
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

void printRow(const char *program, const char *way, const Figures &f)
{
    std::printf("  %-27s %-22s %5d/%-4d %7.1f %7.1f %7.1f %7.1f %7.1f %8.2f %8.2f\n", program, way,
                f.edges, f.expected, f.median, f.p99, f.worst, f.drift, f.stepDrift, f.totalS,
                f.plannedS);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    bool brief = false;
    int steps1s = 200;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--brief")
            brief = true;
        else if (a == "--steps-1s" && i + 1 < argc)
            steps1s = std::max(2, QByteArray(argv[++i]).toInt() / 2 * 2);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication app(argc, argv);

    struct Program
    {
        int steps;
        double stepS;
    };
    const std::vector<Program> programs =
        brief ? std::vector<Program>{{10, 0.1}} : std::vector<Program>{{200, 0.1}, {steps1s, 1.0}};

    std::printf("Shutter edges against the program's plan, from the simulator's frame times on "
                "%s (free port), controllers answering in %d ms%s\n",
                qPrintable(AdapterHost), ReplyDelayMs,
                brief ? " (brief run: figures are not meaningful)" : "");
    std::printf(
        "  edge errors in ms (1 ms clock): median, 99th percentile, worst; drift: the error "
        "of the last\n  edge on the wire, and of the runner's start of that step; totals "
        "from Run to the end, in s\n");
    std::printf("  %-27s %-22s %10s %7s %7s %7s %7s %7s %8s %8s\n", "program", "way", "edges",
                "median", "p99", "worst", "drift", "step", "total", "planned");
    bool failed = false;
    for (const Program &p : programs) {
        for (bool silent : {false, true}) {
            const QByteArray name = QByteArray::number(p.steps) + " x " +
                                    QByteArray::number(p.stepS) + " s" +
                                    (silent ? ", unit 5 silent" : "");
            for (bool oldWay : {true, false}) {
                const Figures f = runProgram(p.steps, p.stepS, silent, oldWay);
                printRow(name.constData(), oldWay ? "tick-timed (before)" : "timed from plan (now)",
                         f);
                failed |= f.edges == 0;
            }
        }
    }
    return failed ? 1 : 0;
}
