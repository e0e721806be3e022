// The station as a whole, against the simulated chamber on 127.0.8.1 (a free port), the real 10 ms
// timers and the system clock: the poll cycle with the chart idle and with the chart drawing
// nine full buffers at the 30-day view, at device pixel ratio 1 and 2, the start-up, the
// program check with a huge count, and the memory of nine full buffers; and the poll cycle
// without the lab publisher beside it with the publisher on and its broker gone or stalled
// (connected, then reading nothing). The buffers are filled before the poll's first sample, as
// the series keep only samples in time order.
//
// Each part runs in a fresh process of this program ("--part NAME"), which prints its figures
// as "key value" lines; without --part the program runs every part and prints the table.
// --brief makes every part short, for a check that the benchmark still works.
#include "app/aline.h"
#include "app/mbemain.h"
#include "benchwait.h"
#include "bus/gpib.h"
#include "chart/curvepainter.h"
#include "chart/tshow.h"
#include "chart/tshowview.h"
#include "monitor/mqttpublisher.h"
#include "painttimer.h"
#include "showchart.h"
#include "sim/simchamber.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPaintEvent>
#include <QPixmap>
#include <QProcess>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// How often a wait looks whether it is done.
constexpr int LookMSecs = 50;

const QString AdapterHost = QStringLiteral("127.0.8.1");
constexpr int Channels = 9;
constexpr int Samples = 200000;
constexpr double Period = 0.4;
constexpr double CycleLimitMs = 36 * 10.0;
constexpr double MonthSpan = 2592000.0;

bool brief = false;
// A part ended with an error (a sanitizer's report, say) or crashed.
bool partFailed = false;

double recordSample(int ch, double t)
{
    return std::sin((0.2 * ch + 1.0) * (t / 60 * 3.14)) * (50 + 10 * ch) + 500 - 30 * ch;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double mean(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? NAN : sum / double(v.size());
}

void put(const QByteArray &key, double value)
{
    std::printf("%s %.6g\n", key.constData(), value);
    std::fflush(stdout);
}

void putText(const char *key, const QString &value)
{
    std::printf("%s %s\n", key, qPrintable(value));
    std::fflush(stdout);
}

double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return NAN;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024 / 1e6;
    }
    return NAN;
}

// A station as the operator starts it, in a temporary working folder, connected to its own
// simulated chamber.
class Station
{
public:
    bool start(bool waitForLink = true)
    {
        if (!dir.isValid() || !QDir::setCurrent(dir.path()))
            return false;
        sim.setKeepReceived(false);
        // The chamber picks a free port, so runs side by side do not meet.
        if (!sim.listen(QHostAddress(AdapterHost), 0)) {
            std::fprintf(stderr, "cannot listen on %s\n", qPrintable(AdapterHost));
            return false;
        }
        StationSettings settings;
        settings.adapterHost = AdapterHost;
        settings.adapterPort = sim.port();
        settings.programDir = dir.filePath(QStringLiteral("progs"));
        settings.logFolder = dir.filePath(QStringLiteral("logs"));
        settings.mqttBroker = mqttBroker;
        QElapsedTimer t;
        t.start();
        window.reset(new MBEMain(settings));
        constructMs = t.nsecsElapsed() / 1e6;
        return !waitForLink || linkUp();
    }

    bool linkUp()
    {
        return waitFor([this] { return window->Gpib->isUp(); }, 5000, LookMSecs);
    }

    TShowView *view() const { return window->Tshow->TSView; }

    // Seconds since start of the record lines after the time given, from the chart's last
    // channel.
    std::vector<double> recordTimes(double after) const
    {
        std::vector<double> times;
        if (view()->series.size() < Channels)
            return times;
        const TSeries &series = view()->series.at(Channels - 1);
        for (int i = series.findIndex(after); i < series.points.size(); ++i) {
            if (series.points.at(i).x() > after)
                times.push_back(series.points.at(i).x());
        }
        return times;
    }
    double lastRecord() const
    {
        return view()->series.size() < Channels || view()->series.at(Channels - 1).points.isEmpty()
                   ? -1e300
                   : view()->series.at(Channels - 1).points.last().x();
    }

    double chartNow() const { return view()->nowSeconds(); }

    QTemporaryDir dir;
    SimChamber sim;
    std::unique_ptr<MBEMain> window;
    double constructMs = 0;
    // The lab's broker, "HOST:PORT"; none by default.
    QString mqttBroker;
};

// A broker that takes the connection, accepts it, and from then on reads nothing: the
// station's socket to it fills and stays full, as with a broker that cannot keep up.
class StalledBroker : public QObject
{
public:
    bool listen(const QString &host)
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                socket->setReadBufferSize(1024);
                socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1024);
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    // CONNACK, accepted; then never another read.
                    socket->write(QByteArray("\x20\x02\x00\x00", 4));
                    socket->disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                });
            }
        });
        if (!server.listen(QHostAddress(host), 0))
            return false;
        // Small buffers, taken over by each connection, so the socket fills soon.
        const int bytes = 4096;
        setsockopt(int(server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        return true;
    }
    quint16 port() const { return server.serverPort(); }

private:
    QTcpServer server;
};

// The times between the record lines of the next cycles, in ms; run starts in between.
std::vector<double> cycleTimes(Station &s, int cycles, const std::function<void()> &run = {})
{
    const double previous = s.lastRecord();
    waitFor([&] { return s.lastRecord() > previous; }, 10000, LookMSecs);
    const double first = s.lastRecord();
    if (run)
        run();
    waitFor([&] { return s.recordTimes(first).size() >= size_t(cycles); },
            int(cycles * CycleLimitMs * 4) + 5000, LookMSecs);
    std::vector<double> times = s.recordTimes(first);
    times.insert(times.begin(), first);
    std::vector<double> ms;
    for (size_t i = 1; i < times.size(); ++i)
        ms.push_back((times[i] - times[i - 1]) * 1000);
    return ms;
}

// Measures cycles of the poll: the time between record lines over the limit of 36 runs, and
// the chart's repaints in between.
void measureCycles(Station &s, const char *name, int cycles, PaintTimer *paints)
{
    const std::vector<double> ms = cycleTimes(s, cycles, [paints] {
        if (paints)
            paints->paintsMs.clear();
    });
    const QByteArray key(name);
    put(key + ".cycles", double(ms.size()));
    put(key + ".median", median(ms));
    put(key + ".mean", mean(ms));
    put(key + ".max", ms.empty() ? NAN : *std::max_element(ms.begin(), ms.end()));
    if (paints) {
        put(key + ".paints", double(paints->paintsMs.size()) / double(ms.size()));
        put(key + ".paintMedian", median(paints->paintsMs));
    }
}

// Nine full buffers whose newest sample is now, as after 22 hours of polling; before the poll's
// first sample, which would be newer than them all.
void fillBuffers(Station &s)
{
    const double now = s.chartNow();
    for (int ch = 0; ch < Channels; ++ch) {
        for (int k = 0; k < Samples; ++k) {
            const double t = now - Period * (Samples - k);
            s.window->Tshow->newT(ch, t, recordSample(ch, t));
        }
    }
}

int partPoll()
{
    Station s;
    if (!s.start(false))
        return 1;
    fillBuffers(s);
    if (!s.linkUp())
        return 1;
    const int cycles = brief ? 3 : 20;
    int active = 0;
    for (bool a : qAsConst(s.window->CellActive))
        active += a;
    put("poll.channels", active);

    measureCycles(s, "hidden", cycles, nullptr);

    showChart(s.window.get(), LookMSecs);
    put("poll.ratio", s.view()->devicePixelRatioF());
    PaintTimer paints(s.view());
    measureCycles(s, "idle", cycles, &paints);

    s.view()->span = MonthSpan;
    double samples = 0;
    for (const TSeries &series : qAsConst(s.view()->series))
        samples += series.points.size();
    put("poll.samples", samples);
    measureCycles(s, "month", cycles, &paints);

    s.view()->curveDrawing = &CurvePainter::drawSegments;
    measureCycles(s, "monthSegments", brief ? 2 : 8, &paints);
    return 0;
}

// The poll cycle without the publisher, and with it while its broker is gone (nothing
// listens) or stalled, in rounds that take turns so drift falls on every case alike. With the
// stalled broker each cycle also brings a burst of events and readings documents, so the
// socket fills: the events then wait in the publisher's queue and the readings are dropped.
int partMqtt()
{
    const QString goneHost = QStringLiteral("127.0.8.3");
    const QString stalledHost = QStringLiteral("127.0.8.4");
    quint16 gonePort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress(goneHost), 0);
        gonePort = probe.serverPort();
    }
    StalledBroker stalled;
    if (!stalled.listen(stalledHost))
        return 1;
    struct Case
    {
        const char *key;
        QString broker;
        // Events and extra readings documents (64 kB larger) published at each cycle, to fill
        // the socket.
        int extraPerCycle;
        std::vector<double> ms;
        double dropped = 0;
        double queued = 0;
    };
    Case cases[] = {
        {"mqttOff", QString(), 0, {}},
        {"mqttGone", goneHost + QLatin1Char(':') + QString::number(gonePort), 0, {}},
        {"mqttStalled", stalledHost + QLatin1Char(':') + QString::number(stalled.port()), 50, {}},
    };
    const int rounds = brief ? 1 : 3;
    const int cycles = brief ? 3 : 15;
    // 64 kB more in each extra readings document.
    const QString pad(65536, QLatin1Char('x'));
    const QJsonObject event{{QStringLiteral("kind"), QStringLiteral("shutter")},
                            {QStringLiteral("value"), QStringLiteral("0100000")}};
    for (int round = 0; round < rounds; ++round) {
        for (Case &c : cases) {
            Station s;
            s.mqttBroker = c.broker;
            if (!s.start())
                return 1;
            MBEMain *w = s.window.get();
            if (w->mqtt()) {
                const MqttPublisher::State settled = c.extraPerCycle > 0
                                                         ? MqttPublisher::State::Connected
                                                         : MqttPublisher::State::Disconnected;
                waitFor([&] { return w->mqtt()->state() == settled; }, 10000, LookMSecs);
                QObject::connect(w, &MBEMain::ReadingsTaken, w,
                                 [w, &c, &event, &pad](qint64 msecs, const ReadingsRow &row) {
                                     QJsonObject doc = row.toJson(msecs, w->StartMSecs);
                                     doc.insert(QStringLiteral("pad"), pad);
                                     for (int i = 0; i < c.extraPerCycle; ++i) {
                                         w->mqtt()->publishEvent(event);
                                         w->mqtt()->publishReadings(doc);
                                     }
                                 });
            }
            const std::vector<double> ms = cycleTimes(s, cycles);
            c.ms.insert(c.ms.end(), ms.begin(), ms.end());
            if (w->mqtt()) {
                c.dropped += double(w->mqtt()->readingsDropped());
                c.queued = std::max(c.queued, double(w->mqtt()->eventsQueued()));
            }
        }
    }
    for (const Case &c : cases) {
        const QByteArray key(c.key);
        put(key + ".cycles", double(c.ms.size()));
        put(key + ".median", median(c.ms));
        put(key + ".mean", mean(c.ms));
        put(key + ".max", c.ms.empty() ? NAN : *std::max_element(c.ms.begin(), c.ms.end()));
        put(key + ".dropped", c.dropped);
        put(key + ".queued", c.queued);
    }
    return 0;
}

int partStartup()
{
    Station s;
    if (!s.start(false))
        return 1;
    put("startup.construct", s.constructMs);
    // What the construction left for the event loop (polish, layout requests) runs before
    // the window can show.
    QElapsedTimer t;
    t.start();
    QCoreApplication::sendPostedEvents();
    put("startup.posted", t.nsecsElapsed() / 1e6);
    t.restart();
    s.window->show();
    put("startup.show", t.nsecsElapsed() / 1e6);
    t.restart();
    const QPixmap shot = s.window->grab();
    put("startup.paint", t.nsecsElapsed() / 1e6);
    put("startup.rows", s.window->ProgLines.size());
    put("startup.width", shot.width());
    put("startup.height", shot.height());
    return 0;
}

int partAPCheck()
{
    Station s;
    if (!s.start())
        return 1;
    s.window->TMPTimer->stop();
    QVector<aLine *> &rows = s.window->ProgLines;
    rows[0]->SetTime(1);
    rows[0]->SetGroup(QStringLiteral("A"));
    rows[0]->SetTimes(2147483647);
    rows[1]->SetTime(1);
    rows[1]->SetGroup(QStringLiteral("A"));
    rows[2]->SetTime(1);
    rows[2]->SetGroup(QStringLiteral("B"));
    rows[2]->SetTimes(1);
    rows[3]->SetTime(0);
    putText("apcheck.started", QStringLiteral("1"));
    QElapsedTimer t;
    t.start();
    QMetaObject::invokeMethod(s.window.get(), "APCheck");
    put("apcheck.ms", t.nsecsElapsed() / 1e6);
    putText("apcheck.shown", s.window->DispTTime02->text().trimmed());
    return 0;
}

int partMemory()
{
    Station s;
    if (!s.start(false))
        return 1;
    s.window->TMPTimer->stop();
    const double empty = residentMB();
    fillBuffers(s);
    const double full = residentMB();
    double reserved = 0;
    for (const TSeries &series : qAsConst(s.view()->series))
        reserved += double(series.points.capacity()) * sizeof(QPointF);

    // What the buffers cost as vectors grown by appending.
    QVector<QPointF> grown;
    for (int k = 0; k < Samples; ++k)
        grown.append(QPointF(k, k));

    put("memory.empty", empty);
    put("memory.full", full);
    put("memory.reserved", reserved / 1e6);
    put("memory.vector", Channels * double(grown.capacity()) * sizeof(QPointF) / 1e6);
    put("memory.raw", Channels * double(Samples) * sizeof(QPointF) / 1e6);
    return 0;
}

// Runs one part in a fresh process; its figures, or nothing when it failed or timed out.
QMap<QString, QString>
runPart(const QString &part, int timeoutMs, bool *timedOut = nullptr,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--part"), part};
    if (brief)
        args << QStringLiteral("--brief");
    child.start(QCoreApplication::applicationFilePath(), args);
    const bool finished = child.waitForFinished(timeoutMs);
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    if (timedOut)
        *timedOut = !finished;
    QMap<QString, QString> figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const int space = line.indexOf(' ');
        if (space > 0)
            figures.insert(QString::fromUtf8(line.left(space)),
                           QString::fromUtf8(line.mid(space + 1)));
    }
    if (finished && (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)) {
        std::fprintf(stderr, "part %s failed (exit code %d)\n", qPrintable(part), child.exitCode());
        partFailed = true;
    }
    return figures;
}

double num(const QMap<QString, QString> &f, const QString &key)
{
    bool ok = false;
    const double v = f.value(key).toDouble(&ok);
    return ok ? v : NAN;
}

int runAll()
{
    bool failed = false;
    std::printf("Station against the simulated chamber on %s (a free port)%s\n",
                qPrintable(AdapterHost), brief ? " (brief run: figures are not meaningful)" : "");

    const int pollMs = brief ? 60000 : 180000;
    const QMap<QString, QString> poll = runPart(QStringLiteral("poll"), pollMs);
    QProcessEnvironment scaled = QProcessEnvironment::systemEnvironment();
    scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    const QMap<QString, QString> poll2 = runPart(QStringLiteral("poll"), pollMs, nullptr, scaled);
    std::printf("\nPoll cycle, %g channels in use; limit 36 runs of 10 ms = %.0f ms; %.0f samples "
                "in the buffers (ratio 1), %.0f (ratio 2)\n",
                num(poll, QStringLiteral("poll.channels")), CycleLimitMs,
                num(poll, QStringLiteral("poll.samples")),
                num(poll2, QStringLiteral("poll.samples")));
    std::printf("  %-44s %6s %8s %8s %8s %9s %10s %10s\n", "case", "cycles", "median", "mean",
                "max", "mean/lim", "repaints", "repaint");
    std::printf("  %-44s %6s %8s %8s %8s %9s %10s %10s\n", "", "", "", "", "", "", "per cycle",
                "median");
    struct Case
    {
        const char *key;
        const char *name;
    };
    const auto printCase = [&failed](const QMap<QString, QString> &figures, const Case &c) {
        const QString k = QString::fromLatin1(c.key);
        const double cycles = num(figures, k + QStringLiteral(".cycles"));
        failed |= !(cycles > 0);
        const double m = num(figures, k + QStringLiteral(".mean"));
        const double repaints = num(figures, k + QStringLiteral(".paints"));
        std::printf("  %-44s %6.0f %5.1f ms %5.1f ms %5.1f ms %8.3fx", c.name, cycles,
                    num(figures, k + QStringLiteral(".median")), m,
                    num(figures, k + QStringLiteral(".max")), m / CycleLimitMs);
        if (std::isnan(repaints))
            std::printf(" %10s %10s\n", "-", "-");
        else
            std::printf(" %10.1f %7.2f ms\n", repaints,
                        num(figures, k + QStringLiteral(".paintMedian")));
    };
    printCase(poll, {"hidden", "window not shown"});
    const Case shown[][2] = {
        {{"idle", "chart idle: 300 s view, 9 full buffers"}, {"idle", "  the same at ratio 2"}},
        {{"month", "chart 30 days, 9 full buffers (per column)"},
         {"month", "  the same at ratio 2"}},
        {{"monthSegments", "the same, per segment (before)"}, {"monthSegments", "  at ratio 2"}}};
    for (const auto &c : shown) {
        printCase(poll, c[0]);
        printCase(poll2, c[1]);
    }
    const double ratio2 = num(poll2, QStringLiteral("poll.ratio"));
    if (ratio2 != 2.0)
        std::printf("  the ratio-2 window was drawn at device pixel ratio %g\n", ratio2);

    const int starts = brief ? 1 : 3;
    std::vector<double> construct, posted, show, paint, total;
    double rows = NAN;
    for (int i = 0; i < starts; ++i) {
        const QMap<QString, QString> f = runPart(QStringLiteral("startup"), 60000);
        construct.push_back(num(f, QStringLiteral("startup.construct")));
        posted.push_back(num(f, QStringLiteral("startup.posted")));
        show.push_back(num(f, QStringLiteral("startup.show")));
        paint.push_back(num(f, QStringLiteral("startup.paint")));
        total.push_back(construct.back() + posted.back() + show.back() + paint.back());
        rows = num(f, QStringLiteral("startup.rows"));
    }
    failed |= !(median(total) > 0);
    std::printf("\nStart-up, median of %d fresh processes (%g step rows)\n", starts, rows);
    std::printf("  %-44s %9.1f ms\n", "construct MBEMain", median(construct));
    std::printf("  %-44s %9.1f ms\n", "events left by the construction", median(posted));
    std::printf("  %-44s %9.1f ms\n", "show", median(show));
    std::printf("  %-44s %9.1f ms\n", "first paint (grab of the window)", median(paint));
    std::printf("  %-44s %9.1f ms\n", "total", median(total));

    const int guardMs = brief ? 10000 : 30000;
    bool timedOut = false;
    const QMap<QString, QString> check = runPart(QStringLiteral("apcheck"), guardMs, &timedOut);
    std::printf("\nAPCheck, group of 2 steps with count 2147483647\n");
    if (timedOut) {
        std::printf("  did not finish within %d s: the check still walks every pass\n",
                    guardMs / 1000);
    } else {
        failed |= check.value(QStringLiteral("apcheck.ms")).isEmpty();
        std::printf("  %-44s %9.3f ms\n", "time", num(check, QStringLiteral("apcheck.ms")));
        std::printf("  %-44s %12s\n", "planned total shown",
                    qPrintable(check.value(QStringLiteral("apcheck.shown"))));
    }

    const QMap<QString, QString> mem = runPart(QStringLiteral("memory"), 60000);
    const double raw = num(mem, QStringLiteral("memory.raw"));
    const double growth =
        num(mem, QStringLiteral("memory.full")) - num(mem, QStringLiteral("memory.empty"));
    failed |= !(raw > 0);
    std::printf("\nMemory (MB = 10^6 bytes); raw size of 9 x %d points: %.1f MB\n", Samples, raw);
    std::printf("  %-44s %9.1f MB\n", "VmRSS, station with empty buffers",
                num(mem, QStringLiteral("memory.empty")));
    std::printf("  %-44s %9.1f MB\n", "VmRSS, station with nine full buffers",
                num(mem, QStringLiteral("memory.full")));
    std::printf("  %-44s %9.1f MB %7.3fx raw\n", "growth of VmRSS", growth, growth / raw);
    std::printf("  %-44s %9.1f MB %7.3fx raw\n", "buffers reserved (ring)",
                num(mem, QStringLiteral("memory.reserved")),
                num(mem, QStringLiteral("memory.reserved")) / raw);
    std::printf("  %-44s %9.1f MB %7.3fx raw\n", "QVector grown by appending (before)",
                num(mem, QStringLiteral("memory.vector")),
                num(mem, QStringLiteral("memory.vector")) / raw);

    const QMap<QString, QString> mqtt = runPart(QStringLiteral("mqtt"), brief ? 90000 : 240000);
    std::printf("\nPoll cycle with the lab publisher (window not shown), rounds taking turns\n");
    std::printf("  %-44s %6s %8s %8s %8s %9s %9s %8s\n", "case", "cycles", "median", "mean", "max",
                "mean/off", "dropped", "queued");
    const Case mqttCases[] = {{"mqttOff", "publisher off (no broker set)"},
                              {"mqttGone", "publisher on, broker gone"},
                              {"mqttStalled", "publisher on, broker stalled (socket full)"}};
    const double offMean = num(mqtt, QStringLiteral("mqttOff.mean"));
    for (const Case &c : mqttCases) {
        const QString k = QString::fromLatin1(c.key);
        const double cycles = num(mqtt, k + QStringLiteral(".cycles"));
        failed |= !(cycles > 0);
        const double m = num(mqtt, k + QStringLiteral(".mean"));
        std::printf("  %-44s %6.0f %5.1f ms %5.1f ms %5.1f ms %8.3fx %9.0f %8.0f\n", c.name, cycles,
                    num(mqtt, k + QStringLiteral(".median")), m,
                    num(mqtt, k + QStringLiteral(".max")), m / offMean,
                    num(mqtt, k + QStringLiteral(".dropped")),
                    num(mqtt, k + QStringLiteral(".queued")));
    }
    return failed || partFailed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QString part;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--brief")
            brief = true;
        else if (a == "--part" && i + 1 < argc)
            part = QString::fromLocal8Bit(argv[++i]);
    }
    if (part.isEmpty()) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        QCoreApplication app(argc, argv);
        return runAll();
    }

    // As the station's entry point starts it: Fusion style, Japanese catalogue, offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication app(argc, argv);
    QTranslator translator;
    translator.load(QStringLiteral(":Kovrel_ja_JP"));
    QCoreApplication::installTranslator(&translator);

    if (part == QLatin1String("poll"))
        return partPoll();
    if (part == QLatin1String("startup"))
        return partStartup();
    if (part == QLatin1String("apcheck"))
        return partAPCheck();
    if (part == QLatin1String("memory"))
        return partMemory();
    if (part == QLatin1String("mqtt"))
        return partMqtt();
    std::fprintf(stderr, "unknown part %s\n", qPrintable(part));
    return 2;
}
