// The comparison window with two long runs: how long reading and drawing them takes, and the
// longest the GUI thread's event loop goes without turning meanwhile, with the work in the
// thread pool as the window does it beside the same work done on the GUI thread, side by side
// in one run. A run's step end waits for that event loop: its longest stall is how late a
// shutter frame could be while the grower compares runs.
#include "app/runcomparisonwindow.h"
#include "core/recordtime.h"
#include "record/csvformat.h"
#include "record/readingslog.h"
#include "record/runcomparison.h"
#include "record/runcomparisonpicture.h"

#include "benchwait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr qint64 Start = 1797588184000; // 2026-12-18T19:03:04.000+09:00

// A run's readings.csv: every cell measured each second for the given hours, as the day file
// holds them.
QByteArray readings(double hours, double offset)
{
    const QStringList header = ReadingsLog::columns();
    QVector<int> measured;
    for (int i = 0; i < header.size(); ++i)
        if (header.at(i).endsWith(QLatin1String(" measured")))
            measured << i;
    QByteArray out = CsvFormat::line(header);
    const int seconds = int(hours * 3600);
    QStringList fields;
    for (int i = 0; i < header.size(); ++i)
        fields << QStringLiteral("0");
    for (int s = 0; s <= seconds; ++s) {
        fields[0] = RecordTime::iso(Start + qint64(s) * 1000);
        fields[1] = QString::number(s);
        for (int k = 0; k < measured.size(); ++k)
            fields[measured.at(k)] =
                QString::number(500 + 100 * k + offset + 20 * std::sin(s / 600.0 + k), 'f', 1);
        out += CsvFormat::line(fields);
    }
    return out;
}

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// The longest gap between turns of the event loop while work runs, in ms, and how long the
// work took, in ms.
struct Figures
{
    double workMSecs = 0;
    double stallMSecs = 0;
};

template <class Start, class Done> Figures measure(Start start, Done done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    turn.start(1);
    QElapsedTimer work;
    work.start();
    start();
    // The turn after the work, so a stall at its end is counted too.
    waitFor(done, 600000, 1);
    Figures out;
    out.workMSecs = double(work.nsecsElapsed()) / 1e6;
    waitFor([] { return false; }, 20, 1);
    out.stallMSecs = double(std::max(longest, clock.nsecsElapsed() - last)) / 1e6;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool brief = app.arguments().contains(QStringLiteral("--brief"));
    const double hours = brief ? 0.05 : 4.0;

    QTemporaryDir dir;
    const QString runs = dir.filePath(QStringLiteral("runs"));
    const QStringList folders{runs + QStringLiteral("/2026-12-19T080000-buffer"),
                              runs + QStringLiteral("/2026-12-18T080000-buffer")};
    for (int r = 0; r < folders.size(); ++r) {
        put(folders.at(r) + QStringLiteral("/buffer.dat"), "60\t0\t900\n");
        put(folders.at(r) + QStringLiteral("/readings.csv"), readings(hours, 3.0 * r));
    }
    const qint64 bytes = QFileInfo(folders.at(0) + QStringLiteral("/readings.csv")).size();

    // Before: the runs read and drawn where the window asks for them.
    const Figures before = measure(
        [&] {
            QVector<RunComparison::Run> read;
            QString error;
            for (const QString &folder : folders)
                read << *RunComparison::read(folder, &error);
            RunComparisonPicture(QSize(1000, 640)).render(read, 1);
        },
        [] { return true; });

    // Now: the window's own way.
    RunComparisonWindow window;
    window.resize(1200, 700);
    window.show();
    bool shown = false;
    QObject::connect(&window, &RunComparisonWindow::pictureShown,
                     [&] { shown = !window.compared().isEmpty(); });
    const Figures now =
        measure([&] { window.setProgram(runs, QStringLiteral("buffer")); }, [&] { return shown; });

    std::printf("Two runs of %.2g h compared, readings.csv of %lld kB each, one reading a "
                "second of nine cells\n",
                hours, static_cast<long long>(bytes / 1024));
    std::printf("  %-36s %12s %22s\n", "way", "work [ms]", "longest GUI stall [ms]");
    std::printf("  %-36s %12.1f %22.1f\n", "on the GUI thread (before)", before.workMSecs,
                before.stallMSecs);
    std::printf("  %-36s %12.1f %22.1f\n", "in the thread pool (now)", now.workMSecs,
                now.stallMSecs);
    std::printf("  stall ratio before/now: %.1f\n",
                before.stallMSecs / std::max(0.001, now.stallMSecs));
    return shown ? 0 : 1;
}
