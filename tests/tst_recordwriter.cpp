#include "alarm/alarmbook.h"
#include "app/aline.h"
#include "faultyfiles.h"
#include "record/dailycsvlog.h"
#include "record/recordwriter.h"
#include "record/runrecorder.h"
#include "record/runreport.h"
#include "stationfixture.h"

#include <QDirIterator>
#include <QImage>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QWaitCondition>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// The test runs with TZ=Asia/Tokyo (UTC+09:00, no daylight saving time).
namespace {

constexpr qint64 At190304_123 = 1797588184123;    // 2026-12-18T19:03:04.123+09:00
constexpr qint64 Dec18At235959_5 = 1797605999500; // 2026-12-18T23:59:59.500+09:00
// A poll cycle with every channel in use and answering, with its event lines: about three
// lines a second.
constexpr qint64 LineSpacingMSecs = 333;
// Thousands of lines, each synced, on a slow disk.
constexpr int DrainMSecs = 60000;

const QStringList Columns{QStringLiteral("time"), QStringLiteral("value")};

QStringList fields(int i)
{
    return {QString::number(i), QStringLiteral("v")};
}

// Every file under folder by its path inside it, with its bytes.
QMap<QString, QByteArray> tree(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

// The station's record in its working folder: the temperature record and the log folder.
QMap<QString, QByteArray> recordFiles(const QString &folder)
{
    QMap<QString, QByteArray> files = tree(folder);
    for (auto it = files.begin(); it != files.end();) {
        if (it.key() == QLatin1String("TemperatureRec.dat") ||
            it.key().startsWith(QLatin1String("logs/")))
            ++it;
        else
            it = files.erase(it);
    }
    return files;
}

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Holds the writer before each write while closed, as a disk that does not answer, and notes
// every write and sync with the thread it came from. Opened, and the writer let go, when it
// goes.
class Gate
{
public:
    struct Call
    {
        RecordWriter::Step step;
        QString path;
        QThread *thread;
    };

    explicit Gate(RecordWriter *writer) : writer(writer)
    {
        writer->setHook([this](RecordWriter::Step step, const QString &path) {
            QMutexLocker lock(&mutex);
            noted.append({step, path, QThread::currentThread()});
            ++waiting;
            entered.wakeAll();
            while (closed)
                opened.wait(&mutex);
            --waiting;
        });
    }
    ~Gate()
    {
        open();
        writer->waitIdle(RecordWriter::FinishMSecs);
        writer->setHook(RecordWriter::Hook());
    }
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;

    void close()
    {
        QMutexLocker lock(&mutex);
        closed = true;
    }
    void open()
    {
        QMutexLocker lock(&mutex);
        closed = false;
        opened.wakeAll();
    }
    // Until the writer stands at the closed gate with a write in hand.
    bool holdsWriter(int msecs = 5000)
    {
        const QDeadlineTimer deadline(msecs);
        QMutexLocker lock(&mutex);
        while (waiting == 0)
            if (!entered.wait(&mutex, deadline))
                return false;
        return true;
    }
    QVector<Call> calls() const
    {
        QMutexLocker lock(&mutex);
        return noted;
    }

private:
    RecordWriter *writer;
    mutable QMutex mutex;
    QWaitCondition entered;
    QWaitCondition opened;
    bool closed = false;
    int waiting = 0;
    QVector<Call> noted;
};

// What the process writes on stderr while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        file.open();
        std::fflush(stderr);
        saved = ::dup(2);
        ::dup2(file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    QByteArray text()
    {
        restore();
        file.seek(0);
        return file.readAll();
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        saved = -1;
    }
    QTemporaryFile file;
    int saved = -1;
};

RunRecord sampleRun()
{
    RunRecorder recorder;
    recorder.start(At190304_123, QStringLiteral("/home/op/programs/buffer.dat"), "60\t0\t900\n");
    std::array<std::optional<double>, RecordChannels::Count> targets;
    targets[1] = 900;
    recorder.addStep(At190304_123, 1, 1, 60, {false, true, false, false, false, false, false},
                     targets);
    for (int s = 0; s <= 60; ++s) {
        ReadingsRow row;
        row.measured[1] = 800 + s;
        recorder.addReadings(At190304_123 + s * 1000, row);
    }
    return recorder.finish(At190304_123 + 60000, RunRecord::End::Finished);
}

// The fields of the day's event lines of this kind (no field of theirs holds a comma).
QVector<QStringList> eventLines(const StationFixture &station, RecordEvent::Kind kind)
{
    QVector<QStringList> found;
    QFile file(station.dayFile(QStringLiteral("events")));
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QStringList f = QString::fromUtf8(line.trimmed()).split(QLatin1Char(','));
        if (f.value(1) == RecordEvent::kindText(kind))
            found.append(f);
    }
    return found;
}

// The disk under a station's log folder runs out of room: a small file system filled up, or,
// for a user who may not mount one, a limit on how large the process's files may grow.
class DiskFault
{
public:
    DiskFault(const QString &fault, const QString &folder)
    {
        if (fault == QLatin1String("full"))
            small.reset(new SmallFileSystem(folder, "256k"));
        else
            QDir().mkpath(folder);
    }
    bool usable() const { return !small || small->isMounted(); }
    bool begin()
    {
        if (small)
            return small->fill();
        // Room for the small files, not for a picture.
        limit.reset(new FileSizeLimit(4096));
        return true;
    }
    bool end()
    {
        limit.reset();
        return !small || small->freeUp();
    }

private:
    std::unique_ptr<SmallFileSystem> small;
    std::unique_ptr<FileSizeLimit> limit;
};

// The files of a report folder, by name.
QStringList reportFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestRecordWriter : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void linesAsTheCallWritesThem_data();
    void linesAsTheCallWritesThem();
    void reportAsTheCallWritesIt();
    void failuresReachTheGuiThread();
    void reportWholeOnceTheDiskTakesIt_data();
    void reportWholeOnceTheDiskTakesIt();
    void everyLineSyncedAfterItsWrite_data();
    void everyLineSyncedAfterItsWrite();
    void stalledDiskLosesNothing_data();
    void stalledDiskLosesNothing();
    void overflowDropsTheOldest_data();
    void overflowDropsTheOldest();
    void finishSaysWhatWasNotWritten_data();
    void finishSaysWhatWasNotWritten();
    void stationWritesNothingOnTheGuiThread();
    void stationAlarmsAndNotesDroppedLines();
    void stationQuitWritesTheRecordFirst();
    void stationWritesAReportAgain_data();
    void stationWritesAReportAgain();
    void stationNamesAReportNotWrittenAtItsNextStart();

private:
    MBEMain *w() const { return station->window.get(); }
    // A program of one 20 s step, run and stopped by the operator in its first step.
    void runAndStopProgram();
    std::unique_ptr<StationFixture> station;
};

void TestRecordWriter::cleanup()
{
    station.reset();
}

void TestRecordWriter::linesAsTheCallWritesThem_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<QByteArray>("existing");

    QTest::newRow("one day's lines") << "logs" << At190304_123 << QByteArray();
    QTest::newRow("across local midnight") << "logs" << Dec18At235959_5 - 1000 << QByteArray();
    QTest::newRow("a day file started earlier")
        << "logs" << At190304_123 << QByteArray("time,value\r\nearlier,1\r\n");
    QTest::newRow("a day file torn by a crash")
        << "logs" << At190304_123 << QByteArray("time,value\r\nwhole,1\r\ncut,");
    QTest::newRow("folders to be made") << "logs/deeper/still" << At190304_123 << QByteArray();
}

// Two day files and a plain record file fed in turn, through the writer and in the call: the
// same files with the same bytes.
void TestRecordWriter::linesAsTheCallWritesThem()
{
    QFETCH(QString, folder);
    QFETCH(qint64, first);
    QFETCH(QByteArray, existing);

    QTemporaryDir tmp;
    const QString inCall = tmp.filePath(QStringLiteral("call/") + folder);
    const QString threaded = tmp.filePath(QStringLiteral("thread/") + folder);
    RecordWriter writer;
    DailyCsvLog readingsInCall(inCall, QStringLiteral("readings"), Columns);
    DailyCsvLog eventsInCall(inCall, QStringLiteral("events"), Columns);
    DailyCsvLog readings(threaded, QStringLiteral("readings"), Columns, &writer);
    DailyCsvLog events(threaded, QStringLiteral("events"), Columns, &writer);
    if (!existing.isEmpty()) {
        put(readingsInCall.pathFor(first), existing);
        put(readings.pathFor(first), existing);
    }

    for (int i = 0; i < 6; ++i) {
        const qint64 t = first + i * LineSpacingMSecs;
        RecordWriter::Line plain;
        plain.bytes = QByteArray::number(i) + "\t500\t470\n";
        QVERIFY(readingsInCall.append(t, fields(i)));
        QVERIFY(eventsInCall.append(t, {QStringLiteral("shutter"), QStringLiteral("a,\"b\"")}));
        plain.path = inCall + QStringLiteral("/TemperatureRec.dat");
        QVERIFY(RecordWriter::writeLine(plain).written());
        QVERIFY(readings.append(t, fields(i)));
        QVERIFY(events.append(t, {QStringLiteral("shutter"), QStringLiteral("a,\"b\"")}));
        plain.path = threaded + QStringLiteral("/TemperatureRec.dat");
        writer.add(plain);
    }
    QVERIFY(writer.waitIdle(DrainMSecs));

    const QMap<QString, QByteArray> expected = tree(inCall);
    QCOMPARE(expected.size(), first == At190304_123 ? 3 : 5);
    QCOMPARE(tree(threaded), expected);
    QCOMPARE(writer.droppedLines(), 0);
}

void TestRecordWriter::reportAsTheCallWritesIt()
{
    QTemporaryDir tmp;
    const QString inCall = tmp.filePath(QStringLiteral("call"));
    const QString threaded = tmp.filePath(QStringLiteral("thread"));
    const RunRecord run = sampleRun();
    RecordWriter writer;
    QSignalSpy written(&writer, &RecordWriter::folderWritten);
    QString error;
    for (int n = 0; n < 2; ++n) {
        QVERIFY(!RunReport::write(inCall, run, &error).isEmpty());
        RecordWriter::Folder report;
        QVERIFY(RunReport::contents(threaded, run, &report, &error));
        writer.add(report);
        // The next run ends after this report is written, and is compared with it.
        QVERIFY(writer.waitIdle(DrainMSecs));
    }

    // Two reports of four files, and the second run's compare.png.
    const QMap<QString, QByteArray> expected = tree(inCall);
    QCOMPARE(expected.size(), 9);
    QVERIFY(expected.contains(QStringLiteral("runs/2026-12-18T190304-buffer-2/compare.png")));
    QCOMPARE(tree(threaded), expected);
    // A second run in the same second gets a folder of its own.
    QCOMPARE(written.count(), 2);
    const QString folder = threaded + QStringLiteral("/runs/2026-12-18T190304-buffer");
    QCOMPARE(written.at(0).at(0).toString(), folder);
    QCOMPARE(written.at(1).at(0).toString(), folder + QStringLiteral("-2"));
}

// The log's signals come on its own thread, through the event loop, as when it wrote in the
// call; so does a report that cannot be written.
void TestRecordWriter::failuresReachTheGuiThread()
{
    QTemporaryDir tmp;
    const QString blocker = tmp.filePath(QStringLiteral("blocker"));
    put(blocker, QByteArray());
    const QString folder = blocker + QStringLiteral("/logs");
    RecordWriter writer;
    DailyCsvLog log(folder, QStringLiteral("readings"), Columns, &writer);
    QVector<QThread *> threads;
    connect(&log, &DailyCsvLog::writeFailed, this,
            [&] { threads.append(QThread::currentThread()); });
    connect(&log, &DailyCsvLog::writingResumed, this,
            [&] { threads.append(QThread::currentThread()); });
    QSignalSpy failed(&log, &DailyCsvLog::writeFailed);
    QSignalSpy resumed(&log, &DailyCsvLog::writingResumed);
    QSignalSpy reportFailed(&writer, &RecordWriter::folderFailed);

    QVERIFY(log.append(At190304_123, fields(1)));
    QVERIFY(log.append(At190304_123, fields(2)));
    QTRY_COMPARE(failed.count(), 2);
    QCOMPARE(failed.at(0).at(0).toString(), folder);
    QVERIFY(!log.isWriting());
    QCOMPARE(log.droppedLines(), 2);

    RecordWriter::Folder report;
    QString error;
    QVERIFY(RunReport::contents(blocker, sampleRun(), &report, &error));
    writer.add(report);
    QTRY_COMPARE(reportFailed.count(), 1);
    QVERIFY2(reportFailed.at(0).at(0).toString().startsWith(blocker + QStringLiteral("/runs/")),
             qPrintable(reportFailed.at(0).at(0).toString()));

    QVERIFY(QFile::remove(blocker));
    QVERIFY(log.append(At190304_123, fields(3)));
    QTRY_COMPARE(resumed.count(), 1);
    QCOMPARE(resumed.at(0).at(0).toString(), log.pathFor(At190304_123));
    QVERIFY(log.isWriting());
    QCOMPARE(threads, (QVector<QThread *>(3, QThread::currentThread())));
}

void TestRecordWriter::reportWholeOnceTheDiskTakesIt_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("reason");
    QTest::newRow("file size limit") << "size limit" << EFBIG;
    QTest::newRow("full file system") << "full" << ENOSPC;
    QTest::newRow("room for a part of the picture") << "nearly full" << ENOSPC;
    QTest::newRow("read-only file system") << "read-only" << EROFS;
}

// A report the disk does not take leaves nothing behind and waits; written again once there is
// room, it is the report the call writes, whole.
void TestRecordWriter::reportWholeOnceTheDiskTakesIt()
{
    QFETCH(QString, fault);
    QFETCH(int, reason);
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("logs"));
    std::unique_ptr<SmallFileSystem> small;
    if (fault == QLatin1String("size limit")) {
        QVERIFY(QDir().mkpath(folder));
    } else {
        small.reset(
            new SmallFileSystem(folder, fault == QLatin1String("nearly full") ? "16k" : "64k"));
        if (!small->isMounted())
            QSKIP("this user may not mount a file system; the size limit row covers the fault");
    }
    const RunRecord run = sampleRun();
    RecordWriter::Folder report;
    QString error;
    QVERIFY(RunReport::contents(folder, run, &report, &error));
    RecordWriter writer;
    QSignalSpy failed(&writer, &RecordWriter::folderFailed);
    QSignalSpy written(&writer, &RecordWriter::folderWritten);
    {
        // The program's copy and the steps fit; the picture does not.
        std::unique_ptr<FileSizeLimit> limit;
        if (fault == QLatin1String("size limit"))
            limit.reset(new FileSizeLimit(4096));
        if (fault == QLatin1String("full"))
            QVERIFY(small->fill());
        if (fault == QLatin1String("read-only"))
            QVERIFY(small->makeReadOnly());
        writer.add(report);
        QVERIFY(writer.waitIdle(DrainMSecs));
    }
    QCOMPARE(failed.count(), 1);
    const QString why = failed.at(0).at(0).toString();
    QVERIFY2(why.startsWith(report.path), qPrintable(why));
    QVERIFY2(why.endsWith(QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(reason))),
             qPrintable(why));
    QCOMPARE(written.count(), 0);
    QCOMPARE(writer.unwrittenFolders(), QStringList{report.path});
    const QDir runs(folder + QStringLiteral("/runs"));
    QCOMPARE(runs.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    if (small && fault == QLatin1String("full"))
        QVERIFY(small->freeUp());
    if (small && fault == QLatin1String("nearly full"))
        QVERIFY(small->resize("64k"));
    if (small && fault == QLatin1String("read-only"))
        QVERIFY(small->makeWritable());
    writer.retryUnwritten();
    QVERIFY(writer.waitIdle(DrainMSecs));
    QCOMPARE(written.count(), 1);
    QCOMPARE(written.at(0).at(0).toString(), report.path);
    QCOMPARE(writer.unwrittenFolders(), QStringList());
    QVERIFY(!RunReport::write(tmp.filePath(QStringLiteral("call")), run, &error).isEmpty());
    QCOMPARE(tree(runs.path()), tree(tmp.filePath(QStringLiteral("call/runs"))));
    QCOMPARE(runs.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(report.path).fileName()});

    // Once written, it is not written again.
    writer.retryUnwritten();
    QVERIFY(writer.waitIdle(DrainMSecs));
    QCOMPARE(written.count(), 1);
}

void TestRecordWriter::everyLineSyncedAfterItsWrite_data()
{
    QTest::addColumn<bool>("dayFile");
    QTest::addColumn<QVector<int>>("steps");
    const int write = int(RecordWriter::Step::Write);
    const int sync = int(RecordWriter::Step::Sync);
    QTest::newRow("day file: each line synced") << true << QVector<int>{write, sync};
    QTest::newRow("temperature record: left to the system") << false << QVector<int>{write};
}

// Each line is written and synced by the writer's one thread, never by the caller's.
void TestRecordWriter::everyLineSyncedAfterItsWrite()
{
    QFETCH(bool, dayFile);
    QFETCH(QVector<int>, steps);
    QTemporaryDir tmp;
    RecordWriter writer;
    Gate gate(&writer);
    DailyCsvLog log(tmp.path(), QStringLiteral("readings"), Columns, &writer);
    const QString plain = tmp.filePath(QStringLiteral("TemperatureRec.dat"));
    constexpr int Lines = 5;
    for (int i = 0; i < Lines; ++i) {
        if (dayFile) {
            log.append(At190304_123 + i, fields(i));
        } else {
            RecordWriter::Line line;
            line.path = plain;
            line.bytes = "0\t500\n";
            writer.add(line);
        }
    }
    QVERIFY(writer.waitIdle(DrainMSecs));

    const QString path = dayFile ? log.pathFor(At190304_123) : plain;
    QVector<int> expected;
    for (int i = 0; i < Lines; ++i)
        expected += steps;
    QVector<int> got;
    QThread *thread = gate.calls().value(0).thread;
    QVERIFY(thread);
    QVERIFY(thread != QThread::currentThread());
    for (const Gate::Call &call : gate.calls()) {
        got.append(int(call.step));
        QCOMPARE(call.path, path);
        QCOMPARE(call.thread, thread);
    }
    QCOMPARE(got, expected);
}

void TestRecordWriter::stalledDiskLosesNothing_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("30 s at three lines a second") << 90;
    QTest::newRow("60 s at three lines a second") << 180;
    QTest::newRow("60 s of the quickest polls, with events") << 600;
    QTest::newRow("the queue full to its bound") << RecordWriter::MaxQueuedLines;
}

// The writer stands still in the middle of a write while the station goes on handing it lines:
// once the disk answers, every line goes in, in order.
void TestRecordWriter::stalledDiskLosesNothing()
{
    QFETCH(int, lines);
    QTemporaryDir tmp;
    RecordWriter writer;
    Gate gate(&writer);
    QSignalSpy dropping(&writer, &RecordWriter::droppingStarted);
    DailyCsvLog inCall(tmp.filePath(QStringLiteral("call")), QStringLiteral("readings"), Columns);
    DailyCsvLog log(tmp.filePath(QStringLiteral("thread")), QStringLiteral("readings"), Columns,
                    &writer);
    gate.close();
    log.append(At190304_123, fields(0));
    QVERIFY(gate.holdsWriter());
    for (int i = 1; i <= lines; ++i)
        log.append(At190304_123 + i * LineSpacingMSecs, fields(i));
    QCOMPARE(writer.queuedLines(), lines);
    QCOMPARE(writer.droppedLines(), 0);
    QCOMPARE(dropping.count(), 0);

    gate.open();
    QVERIFY(writer.waitIdle(DrainMSecs));
    for (int i = 0; i <= lines; ++i)
        inCall.append(At190304_123 + i * LineSpacingMSecs, fields(i));
    QCOMPARE(tree(tmp.filePath(QStringLiteral("thread"))),
             tree(tmp.filePath(QStringLiteral("call"))));
}

void TestRecordWriter::overflowDropsTheOldest_data()
{
    QTest::addColumn<int>("beyond");
    QTest::newRow("one line beyond the bound") << 1;
    QTest::newRow("a hundred beyond") << 100;
    QTest::newRow("more than the whole queue beyond") << RecordWriter::MaxQueuedLines + 500;
}

// Beyond the bound the oldest waiting lines go; the newest are kept. Dropping is said once as it
// starts, on the caller's thread, and once with the count when the writer has room again.
void TestRecordWriter::overflowDropsTheOldest()
{
    QFETCH(int, beyond);
    QTemporaryDir tmp;
    RecordWriter writer;
    Gate gate(&writer);
    QVector<QThread *> startedOn;
    connect(
        &writer, &RecordWriter::droppingStarted, this,
        [&] { startedOn.append(QThread::currentThread()); }, Qt::DirectConnection);
    QSignalSpy ended(&writer, &RecordWriter::droppingEnded);
    DailyCsvLog inCall(tmp.filePath(QStringLiteral("call")), QStringLiteral("readings"), Columns);
    DailyCsvLog log(tmp.filePath(QStringLiteral("thread")), QStringLiteral("readings"), Columns,
                    &writer);
    gate.close();
    log.append(At190304_123, fields(0));
    QVERIFY(gate.holdsWriter());
    const int last = RecordWriter::MaxQueuedLines + beyond;
    for (int i = 1; i <= last; ++i)
        log.append(At190304_123 + i * LineSpacingMSecs, fields(i));
    QCOMPARE(writer.queuedLines(), RecordWriter::MaxQueuedLines);
    QCOMPARE(writer.droppedLines(), qint64(beyond));
    QCOMPARE(startedOn, QVector<QThread *>{QThread::currentThread()});
    QCOMPARE(ended.count(), 0);

    gate.open();
    QVERIFY(writer.waitIdle(DrainMSecs));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).toLongLong(), qint64(beyond));
    // The line in hand when the disk stalled, then the newest.
    inCall.append(At190304_123, fields(0));
    for (int i = beyond + 1; i <= last; ++i)
        inCall.append(At190304_123 + i * LineSpacingMSecs, fields(i));
    QCOMPARE(tree(tmp.filePath(QStringLiteral("thread"))),
             tree(tmp.filePath(QStringLiteral("call"))));
}

void TestRecordWriter::finishSaysWhatWasNotWritten_data()
{
    QTest::addColumn<bool>("stalled");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("reports");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("all written in time") << false << 12 << 1 << QByteArray();
    QTest::newRow("the line in hand")
        << true << 1 << 0 << QByteArray("Kovrel: 1 record line was not written\n");
    QTest::newRow("twelve lines") << true << 12 << 0
                                  << QByteArray("Kovrel: 12 record lines were not written\n");
    QTest::newRow("lines and a run report")
        << true << 5 << 1
        << QByteArray("Kovrel: 5 record lines and 1 run report were not written\n");
}

// At quit the writer waits for what is queued, at most as long as it is given, and says on
// stderr what it gave up; what comes afterwards is written as before.
void TestRecordWriter::finishSaysWhatWasNotWritten()
{
    QFETCH(bool, stalled);
    QFETCH(int, lines);
    QFETCH(int, reports);
    QFETCH(QByteArray, said);
    QTemporaryDir tmp;
    RecordWriter writer;
    Gate gate(&writer);
    DailyCsvLog log(tmp.path(), QStringLiteral("readings"), Columns, &writer);
    if (stalled)
        gate.close();
    for (int i = 0; i < lines; ++i) {
        log.append(At190304_123 + i, fields(i));
        if (i == 0 && stalled)
            QVERIFY(gate.holdsWriter());
    }
    RecordWriter::Folder report;
    QString error;
    QVERIFY(RunReport::contents(tmp.path(), sampleRun(), &report, &error));
    for (int r = 0; r < reports; ++r)
        writer.add(report);

    int notWritten = -1;
    QByteArray text;
    {
        StderrCapture capture;
        notWritten = writer.finish(stalled ? 0 : RecordWriter::FinishMSecs);
        text = capture.text();
    }
    // Each report given up is named.
    if (stalled && reports > 0)
        said += "Kovrel: run report not written: " + QFile::encodeName(report.path) + '\n';
    QCOMPARE(text, said);
    QCOMPARE(notWritten, stalled ? lines : 0);
    QCOMPARE(writer.queuedLines(), 0);

    gate.open();
    QVERIFY(log.append(At190304_123 + lines, fields(lines)));
    QVERIFY(writer.waitIdle(DrainMSecs));
    const QByteArray file = tree(tmp.path()).value(QStringLiteral("2026-12-18-readings.csv"));
    QVERIFY(file.endsWith(QByteArray::number(lines) + ",v\r\n"));
    QCOMPARE(file.count('\n'), stalled ? 3 : lines + 2);
}

// While the writer stands still nothing of the record reaches the disk, whatever the station
// does: every file is written on the writer's thread, and all of it once the disk answers.
void TestRecordWriter::stationWritesNothingOnTheGuiThread()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.70")));
    station->baseSettings.logFolder = station->dir.filePath(QStringLiteral("logs"));
    QVERIFY(station->start());
    QVERIFY(station->pollCycles(1));
    QVERIFY(station->waitRecordWritten());
    const QMap<QString, QByteArray> before = recordFiles(station->dir.path());
    QVERIFY(before.contains(QStringLiteral("TemperatureRec.dat")));

    Gate gate(w()->recordWriter());
    gate.close();
    station->awaitRecord = false;
    QVERIFY(station->pollCycles(2));
    station->click(QStringLiteral("CS02"));
    runAndStopProgram();
    QVERIFY(gate.holdsWriter());
    QCOMPARE(recordFiles(station->dir.path()), before);

    gate.open();
    QVERIFY(station->waitRecordWritten());
    const QMap<QString, QByteArray> after = recordFiles(station->dir.path());
    QCOMPARE(after.value(QStringLiteral("TemperatureRec.dat")).count('\n'),
             before.value(QStringLiteral("TemperatureRec.dat")).count('\n') + 2);
    QStringList reportFiles;
    for (const QString &name : after.keys())
        if (name.startsWith(QLatin1String("logs/runs/")))
            reportFiles.append(QFileInfo(name).fileName());
    QCOMPARE(reportFiles.size(), 4);
    QVERIFY(reportFiles.contains(QStringLiteral("run.png")));
    QCOMPARE(eventLines(*station, RecordEvent::Kind::ProgramStopped).size(), 1);
    QCOMPARE(eventLines(*station, RecordEvent::Kind::StepStart).size(), 1);

    QVERIFY(!gate.calls().isEmpty());
    for (const Gate::Call &call : gate.calls())
        QVERIFY2(call.thread != QThread::currentThread(), qPrintable(call.path));
}

// A disk that stalls for long: the alarm while lines are being dropped, then one event with
// their number once the writer has room again, and the alarm cleared.
void TestRecordWriter::stationAlarmsAndNotesDroppedLines()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.71")));
    station->baseSettings.logFolder = station->dir.filePath(QStringLiteral("logs"));
    QVERIFY(station->start());
    QVERIFY(station->waitRecordWritten());
    RecordWriter *writer = w()->recordWriter();
    const qint64 droppedBefore = writer->droppedLines();

    Gate gate(writer);
    gate.close();
    station->awaitRecord = false;
    w()->WriteTMPRecord();
    QVERIFY(gate.holdsWriter());
    constexpr int Beyond = 10;
    for (int n = 0; n < RecordWriter::MaxQueuedLines + Beyond; ++n)
        w()->WriteTMPRecord();
    QTRY_VERIFY(w()->alarmBook()->isActive(Alarm::Kind::RecordLinesDropped));
    // The alarm's own event line pushed one more out.
    const qint64 dropped = writer->droppedLines() - droppedBefore;
    QCOMPARE(dropped, qint64(Beyond + 1));

    gate.open();
    QVERIFY(station->waitRecordWritten());
    QVERIFY(!w()->alarmBook()->isActive(Alarm::Kind::RecordLinesDropped));
    const QVector<QStringList> noted = eventLines(*station, RecordEvent::Kind::RecordLinesDropped);
    QCOMPARE(noted.size(), 1);
    QCOMPARE(noted[0].mid(2, 3), (QStringList{QString(), QString::number(dropped), "station"}));
    QCOMPARE(eventLines(*station, RecordEvent::Kind::AlarmCleared).size(), 1);

    // Writing on, nothing more is noted.
    station->awaitRecord = true;
    QVERIFY(station->pollCycles(1));
    QVERIFY(station->waitRecordWritten());
    QCOMPARE(eventLines(*station, RecordEvent::Kind::RecordLinesDropped).size(), 1);
    QCOMPARE(writer->droppedLines() - droppedBefore, dropped);
}

// At quit the station's last lines are on the disk before it goes, and nothing is said.
void TestRecordWriter::stationQuitWritesTheRecordFirst()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.72")));
    station->baseSettings.logFolder = station->dir.filePath(QStringLiteral("logs"));
    QVERIFY(station->start());
    QVERIFY(station->pollCycles(1));
    station->click(QStringLiteral("CS03"));
    QByteArray said;
    {
        StderrCapture capture;
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
        said = capture.text();
    }
    QCOMPARE(said, QByteArray());
    QCOMPARE(eventLines(*station, RecordEvent::Kind::StationExit).size(), 1);
    QCOMPARE(w()->recordWriter()->queuedLines(), 0);
}

void TestRecordWriter::runAndStopProgram()
{
    w()->ProgLines[0]->SetTime(20);
    w()->ProgLines[1]->SetTime(0);
    station->click(QStringLiteral("ProgRun"));
    w()->ProgTimer->stop();
    Clock::advance(10);
    QMetaObject::invokeMethod(w(), "APOneTick");
    QCoreApplication::processEvents();
    station->click(QStringLiteral("ProgRun"));
    QVERIFY(!w()->ProgRunning);
}

void TestRecordWriter::stationWritesAReportAgain_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("nextRun");
    for (const char *fault : {"size limit", "full"}) {
        QTest::addRow("%s, a minute later", fault) << fault << false;
        QTest::addRow("%s, at the next run's end", fault) << fault << true;
    }
}

// A report the disk does not take raises its own alarm and says so in the status bar, even
// where the readings file has just had the record's one message a minute. Once there is room it
// is written whole, a minute later or as the next run ends, and the alarm clears.
void TestRecordWriter::stationWritesAReportAgain()
{
    QFETCH(QString, fault);
    QFETCH(bool, nextRun);
    station.reset(new StationFixture(QStringLiteral("127.0.1.73")));
    const QString logs = station->dir.filePath(QStringLiteral("logs"));
    DiskFault disk(fault, logs);
    if (!disk.usable())
        QSKIP("this user may not mount a file system; the size limit rows cover the fault");
    station->baseSettings.logFolder = logs;
    QVERIFY(station->start());
    QVERIFY(station->pollCycles(1));
    QVERIFY(station->waitRecordWritten());

    QVERIFY(disk.begin());
    QVERIFY(station->pollCycles(1));
    runAndStopProgram();
    QVERIFY(station->waitRecordWritten());
    AlarmBook *alarms = w()->alarmBook();
    QTRY_VERIFY(alarms->isActive(Alarm::Kind::RunReportNotWritten));
    QVERIFY2(w()->statusBar()->currentMessage().contains(QStringLiteral("run report")),
             qPrintable(w()->statusBar()->currentMessage()));
    const QStringList unwritten = w()->recordWriter()->unwrittenFolders();
    QCOMPARE(unwritten.size(), 1);
    QCOMPARE(reportFiles(unwritten[0]), QStringList());

    QVERIFY(disk.end());
    if (nextRun)
        runAndStopProgram();
    else
        Clock::advance(60000);
    QTRY_COMPARE(reportFiles(unwritten[0]),
                 (QStringList{"readings.csv", "run.png", "steps.csv", "unnamed.dat"}));
    QVERIFY(station->waitRecordWritten());
    QTRY_VERIFY(!alarms->isActive(Alarm::Kind::RunReportNotWritten));
    QVERIFY(!QImage(unwritten[0] + QStringLiteral("/run.png")).isNull());
    QCOMPARE(w()->recordWriter()->unwrittenFolders(), QStringList());
    QCOMPARE(QDir(logs + QStringLiteral("/runs"))
                 .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                 .size(),
             nextRun ? 2 : 1);
}

// A report still not written when the station ends is named on stderr, and in an event when
// it starts again; only once.
void TestRecordWriter::stationNamesAReportNotWrittenAtItsNextStart()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.74")));
    const QString logs = station->dir.filePath(QStringLiteral("logs"));
    DiskFault disk(QStringLiteral("size limit"), logs);
    station->baseSettings.logFolder = logs;
    QVERIFY(station->start());
    QVERIFY(station->pollCycles(1));
    QVERIFY(station->waitRecordWritten());

    QVERIFY(disk.begin());
    runAndStopProgram();
    QVERIFY(station->waitRecordWritten());
    QTRY_VERIFY(w()->alarmBook()->isActive(Alarm::Kind::RunReportNotWritten));
    const QStringList unwritten = w()->recordWriter()->unwrittenFolders();
    QCOMPARE(unwritten.size(), 1);
    QByteArray said;
    {
        StderrCapture capture;
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
        said = capture.text();
    }
    QVERIFY(disk.end());
    QCOMPARE(said, "Kovrel: run report not written: " + QFile::encodeName(unwritten[0]) + '\n');

    for (int start = 0; start < 2; ++start) {
        QVERIFY(station->open());
        QVERIFY(station->waitRecordWritten());
        const QVector<QStringList> noted =
            eventLines(*station, RecordEvent::Kind::RunReportNotWritten);
        QCOMPARE(noted.size(), 1);
        QCOMPARE(noted[0].value(3), unwritten[0]);
    }
    QVERIFY(!QFileInfo::exists(unwritten[0]));
}

QTEST_MAIN(TestRecordWriter)
#include "tst_recordwriter.moc"
