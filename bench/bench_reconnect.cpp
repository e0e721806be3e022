// The station's memory across reconnects: the window shown (headless), its poll running with
// the real timers, against the simulated chamber on 127.0.8.3 and a port the simulator picks.
// Each reconnect drops the station's connection and stops listening, listens again on the same
// port, and waits until the station's link is up again and a poll cycle has gone by. Resident
// memory (VmRSS) and the heap in use (malloc's allocated bytes) are taken at the start, after
// the warm-up reconnects and after the measured ones; the growth per reconnect is the last
// figure less the warm-up one, over the measured reconnects.
//
// Each way runs in a fresh process of this program ("--part NAME"), so neither inherits the
// other's heap: "now", the station as it is, and "before", where at every reconnect the "Now"
// row of the shutter panel gets its style sheets set again, as the station did before it set
// a sheet only when it changes. Without --part both run side by side and the table follows.
// --brief makes a few reconnects, for a check that the benchmark still works;
// --reconnects N measures N reconnects (default 60) after the warm-up.
#include "app/mbemain.h"
#include "benchwait.h"
#include "bus/gpib.h"
#include "sim/simchamber.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QWindow>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// How often a wait looks whether it is done.
constexpr int LookMSecs = 20;

const QString AdapterHost = QStringLiteral("127.0.8.3");

bool brief = false;
int reconnects = 60;
constexpr int WarmUp = 10;

void put(const QByteArray &key, double value)
{
    std::printf("%s %.6g\n", key.constData(), value);
    std::fflush(stdout);
}

double residentKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return NAN;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return NAN;
}

double heapKB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1024;
}

void putMemory(const QByteArray &key)
{
    put(key + ".rss", residentKB());
    put(key + ".heap", heapKB());
}

// The station as the operator starts it, shown, in a temporary working folder, with its own
// simulated chamber.
class Station
{
public:
    bool start(bool restyleAlways)
    {
        if (!dir.isValid() || !QDir::setCurrent(dir.path()))
            return false;
        sim.setKeepReceived(false);
        if (!sim.listen(QHostAddress(AdapterHost), 0)) {
            std::fprintf(stderr, "cannot listen on %s\n", qPrintable(AdapterHost));
            return false;
        }
        StationSettings settings;
        settings.adapterHost = AdapterHost;
        settings.adapterPort = sim.port();
        settings.programDir = dir.filePath(QStringLiteral("progs"));
        settings.logFolder = dir.filePath(QStringLiteral("logs"));
        window.reset(new MBEMain(settings));
        QObject::connect(window.get(), &MBEMain::ReadingsTaken, [this] { ++cycles; });
        if (restyleAlways) {
            // After the station's own handler, which has sent the shutter pattern again.
            MBEMain *w = window.get();
            QObject::connect(w->Gpib, &GPIB::reconnecting, w, [w] {
                for (QToolButton *button : qAsConst(w->CSButtons))
                    button->setStyleSheet(button->styleSheet());
            });
        }
        window->show();
        return waitFor(
                   [this] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                   5000, LookMSecs) &&
               waitFor([this] { return window->Gpib->isUp() && cycles > 0; }, 10000, LookMSecs);
    }

    // The adapter goes away and comes back on the same port; true once the station's link is
    // up again and a whole poll cycle has run on it.
    bool reconnect()
    {
        sim.stopListening();
        sim.closeClient();
        if (!waitFor([this] { return !window->Gpib->isUp(); }, 5000, LookMSecs))
            return false;
        if (!sim.listen(QHostAddress(AdapterHost), sim.port()))
            return false;
        const int reconnectWaitMs = GPIB::ReconnectMSecs + 5000;
        if (!waitFor([this] { return window->Gpib->isUp(); }, reconnectWaitMs, LookMSecs))
            return false;
        const int after = cycles + 1;
        return waitFor([this, after] { return cycles > after; }, 10000, LookMSecs);
    }

    QTemporaryDir dir;
    SimChamber sim;
    std::unique_ptr<MBEMain> window;
    int cycles = 0;
};

int runReconnects(bool restyleAlways)
{
    Station s;
    if (!s.start(restyleAlways))
        return 1;
    putMemory("start");
    const int warmUp = brief ? 1 : WarmUp;
    const int measured = brief ? 3 : reconnects;
    for (int i = 0; i < warmUp + measured; ++i) {
        if (!s.reconnect()) {
            std::fprintf(stderr, "reconnect %d did not come back\n", i + 1);
            return 1;
        }
        if (i + 1 == warmUp)
            putMemory("warm");
    }
    putMemory("end");
    put("reconnects", measured);
    return 0;
}

// Starts one part in a fresh process.
std::unique_ptr<QProcess> startPart(const QString &part)
{
    std::unique_ptr<QProcess> child(new QProcess);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--part"), part, QStringLiteral("--reconnects"),
                     QString::number(reconnects)};
    if (brief)
        args << QStringLiteral("--brief");
    child->start(QCoreApplication::applicationFilePath(), args);
    return child;
}

// The part's figures, or none when it failed or did not finish in time.
QMap<QString, double> partFigures(QProcess &child, const char *part)
{
    const int perReconnectMs = GPIB::ReconnectMSecs + 3000;
    if (!child.waitForFinished((reconnects + WarmUp + 10) * perReconnectMs)) {
        child.kill();
        child.waitForFinished(5000);
    }
    QMap<QString, double> figures;
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "part %s failed (exit code %d)\n", part, child.exitCode());
        return figures;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2)
            figures.insert(QString::fromUtf8(fields[0]), fields[1].toDouble());
    }
    return figures;
}

int runAll()
{
    std::printf("Station memory across reconnects to the simulated chamber on %s, %d warm-up "
                "reconnects%s\n",
                qPrintable(AdapterHost), brief ? 1 : WarmUp,
                brief ? " (brief run: figures are not meaningful)" : "");
    std::printf("  kB (1024 bytes); rss: VmRSS, heap: malloc's bytes in use; per reconnect: "
                "after the last less after the warm-up\n");
    std::printf("  %-40s %7s %9s %9s %9s %9s %9s %9s\n", "way", "recon.", "start rss", "warm rss",
                "end rss", "rss/rec.", "warm heap", "heap/rec.");
    struct Way
    {
        const char *part;
        const char *name;
    };
    const Way ways[] = {{"now", "now (a sheet set when it changes)"},
                        {"before", "before (sheets set at every reconnect)"}};
    std::vector<std::unique_ptr<QProcess>> children;
    for (const Way &w : ways)
        children.push_back(startPart(QString::fromLatin1(w.part)));
    bool failed = false;
    for (size_t i = 0; i < children.size(); ++i) {
        const Way &w = ways[i];
        const QMap<QString, double> f = partFigures(*children[i], w.part);
        const auto figure = [&f](const char *key) {
            return f.value(QString::fromLatin1(key), NAN);
        };
        const double n = figure("reconnects");
        failed |= !(n > 0);
        std::printf("  %-40s %7.0f %9.0f %9.0f %9.0f %9.1f %9.0f %9.1f\n", w.name, n,
                    figure("start.rss"), figure("warm.rss"), figure("end.rss"),
                    (figure("end.rss") - figure("warm.rss")) / n, figure("warm.heap"),
                    (figure("end.heap") - figure("warm.heap")) / n);
    }
    return failed ? 1 : 0;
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
        else if (a == "--reconnects" && i + 1 < argc)
            reconnects = std::max(1, QByteArray(argv[++i]).toInt());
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

    if (part == QLatin1String("now") || part == QLatin1String("before"))
        return runReconnects(part == QLatin1String("before"));
    std::fprintf(stderr, "unknown part %s\n", qPrintable(part));
    return 2;
}
