#include "sim/simchamber.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

// The station program as a shutdown, a logout or Ctrl+C in its terminal ends it: it goes as
// when its window is closed, with the report of the run it was running, the exit event and the
// whole record. It runs against the test's own simulated chamber on a free port.
namespace {

// One step of two minutes with Ga's shutter open: still running when the signal comes.
const QByteArray Program = "0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t1\t0\t0\t0\t0\t0\t0\t120\tday\t1\n";

// The lines of every event file in the folder, oldest file first.
QStringList eventLines(const QString &logs)
{
    QStringList names =
        QDir(logs).entryList({QStringLiteral("*-events.csv")}, QDir::Files, QDir::Name);
    QStringList lines;
    for (const QString &name : names) {
        QFile file(QDir(logs).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            lines +=
                QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    return lines;
}

bool hasEvent(const QStringList &lines, const QString &kind)
{
    for (const QString &line : lines)
        if (line.section(QLatin1Char(','), 1, 1) == kind)
            return true;
    return false;
}

} // namespace

class TestQuitSignals : public QObject
{
    Q_OBJECT
private slots:
    void endsAsClosingTheWindow_data();
    void endsAsClosingTheWindow();
};

void TestQuitSignals::endsAsClosingTheWindow_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestQuitSignals::endsAsClosingTheWindow()
{
    QFETCH(int, signal);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    SimChamber sim;
    QVERIFY(sim.listen(QHostAddress(QStringLiteral("127.0.1.80")), 0));
    const QDir dir(work.path());
    QVERIFY(dir.mkpath(QStringLiteral("config/Kovrel")));
    {
        QFile settings(dir.filePath(QStringLiteral("config/Kovrel/Kovrel.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[adapter]\nport=" + QByteArray::number(sim.port()) + "\n");
        QFile program(dir.filePath(QStringLiteral("short.dat")));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write(Program);
    }
    const QString logs = dir.filePath(QStringLiteral("logs"));

    QProcess station;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), work.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    station.setProcessEnvironment(environment);
    station.setWorkingDirectory(work.path());
    station.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    station.start(QStringLiteral(KOVREL_STATION_EXE),
                  {QStringLiteral("-e"), QStringLiteral("--adapter"), QStringLiteral("127.0.1.80"),
                   QStringLiteral("--log-dir"), logs, QStringLiteral("--run-program"),
                   dir.filePath(QStringLiteral("short.dat"))});
    QVERIFY(station.waitForStarted(10000));
    // The program starts once the station has read every channel from the chamber.
    QTRY_VERIFY_WITH_TIMEOUT(hasEvent(eventLines(logs), QStringLiteral("step start")), 30000);

    QCOMPARE(::kill(pid_t(station.processId()), signal), 0);
    QTRY_COMPARE_WITH_TIMEOUT(station.state(), QProcess::NotRunning, 15000);
    QCOMPARE(station.exitStatus(), QProcess::NormalExit);
    QCOMPARE(station.exitCode(), 0);

    const QStringList events = eventLines(logs);
    QVERIFY(hasEvent(events, QStringLiteral("program stopped")));
    QCOMPARE(events.last().section(QLatin1Char(','), 1, 1), QStringLiteral("station exit"));
    const QStringList runs =
        QDir(logs + QStringLiteral("/runs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(runs.size(), 1);
    const QDir report(logs + QStringLiteral("/runs/") + runs[0]);
    QCOMPARE(report.entryList(QDir::Files, QDir::Name),
             (QStringList{"readings.csv", "run.png", "short.dat", "steps.csv"}));
    QFile copy(report.filePath(QStringLiteral("short.dat")));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll().count('\n'), 200);
    QFile steps(report.filePath(QStringLiteral("steps.csv")));
    QVERIFY(steps.open(QIODevice::ReadOnly));
    QCOMPARE(steps.readAll().count('\n'), 2);
    QVERIFY(!QImage(report.filePath(QStringLiteral("run.png"))).isNull());
}

QTEST_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
