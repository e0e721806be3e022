/*
 * Tests a CSV record that keeps one file per local day, using real files in temporary folders.
 * Fields become quoted text in CsvFormat, DailyCsvLog picks the day's file from the time passed
 * with each line, and the tests read the bytes back and compare them whole. One test also sends
 * its lines through a RecordWriter and waits until that is idle before it looks at the files. The
 * failure tests take away the folder or the disk space, give it back, and expect the next append
 * to recover with no other call. MessageThrottle is tested apart, on plain numbers.
 */
#include "base/clock.h"
#include "record/csvformat.h"
#include "record/dailycsvlog.h"
#include "record/messagethrottle.h"
#include "record/recordwriter.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

// The test runs with TZ=Asia/Tokyo (UTC+09:00, no daylight saving time).
namespace {
constexpr qint64 Dec18At235959_5 = 1797605999500; // 2026-12-18T23:59:59.500+09:00
// Exactly nine hours (32400000 ms) after the constant above, so one more second crosses midnight
// in UTC but not in Tokyo.
constexpr qint64 Dec19At085959_5 = 1797638399500; // 2026-12-19T08:59:59.500+09:00 (UTC midnight)

const QStringList Columns{QStringLiteral("time"), QStringLiteral("value")};
const QByteArray Header = "time,value\r\n";

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing file fails the comparisons below,
    // which all expect some content.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QStringList fields(const QString &a, const QString &b)
{
    return {a, b};
}
} // namespace

class TestDailyCsvLog : public QObject
{
    Q_OBJECT
private slots:
    void quoting_data();
    void quoting();
    void headerOnceThenOneLinePerCall();
    void restartAppendsToTheDaysFile();
    void dayFileWithAnotherHeaderIsLeftAsItWas_data();
    void dayFileWithAnotherHeaderIsLeftAsItWas();
    void cutOffLineIsEndedBeforeTheNext();
    void rolloverAtLocalMidnight_data();
    void rolloverAtLocalMidnight();
    void folderThatCannotBeMadeFailsAndResumes();
    void fullDiskKeepsWholeLinesAndResumes();
    void throttle_data();
    void throttle();
};

// Only a comma, a quote, CR or LF puts a field in quotes. Spaces, semicolons, tabs and non-ASCII
// text must pass through unchanged.
void TestDailyCsvLog::quoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");

    QTest::newRow("plain") << "Main Ch"
                           << "Main Ch";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("number") << "1025.5"
                            << "1025.5";
    QTest::newRow("comma") << "a,b"
                           << "\"a,b\"";
    QTest::newRow("quote") << "say \"ER\""
                           << "\"say \"\"ER\"\"\"";
    // The one quote is doubled and the pair is then enclosed, which makes four quote characters.
    QTest::newRow("lone quote") << "\""
                                << "\"\"\"\"";
    QTest::newRow("LF") << "two\nlines"
                        << "\"two\nlines\"";
    QTest::newRow("CR") << "a\rb"
                        << "\"a\rb\"";
    QTest::newRow("CR LF") << "a\r\nb"
                           << "\"a\r\nb\"";
    QTest::newRow("spaces kept") << " 25 "
                                 << " 25 ";
    QTest::newRow("semicolon and tab") << "a;b\tc"
                                       << "a;b\tc";
    QTest::newRow("Japanese") << QString::fromUtf8("成長") << QString::fromUtf8("成長");
}

void TestDailyCsvLog::quoting()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(CsvFormat::field(text), field);
    // The second field shows that the separator comes after the closing quote and that a line ends
    // in CR LF, whatever line ends the first field contains.
    QCOMPARE(CsvFormat::line({text, QStringLiteral("x")}),
             (field + QStringLiteral(",x\r\n")).toUtf8());
    // Read back as written.
    QCOMPARE(CsvFormat::lines(CsvFormat::line({text, QStringLiteral("x")})),
             QVector<QStringList>{(QStringList{text, QStringLiteral("x")})});
}

void TestDailyCsvLog::headerOnceThenOneLinePerCall()
{
    QTemporaryDir tmp;
    // Neither folder level exists yet, so the first append has to make both.
    const QString folder = tmp.filePath(QStringLiteral("logs/deeper"));
    DailyCsvLog log(folder, QStringLiteral("readings"), Columns);
    // The two lines are stamped 23:59:57.5 and 23:59:58.5, still on the 18th, so both belong in
    // one file.
    QVERIFY(log.append(Dec18At235959_5 - 2000, fields(QStringLiteral("a"), QStringLiteral("1"))));
    QVERIFY(log.append(Dec18At235959_5 - 1000, fields(QStringLiteral("b"), QStringLiteral("2,5"))));

    const QString path = QDir(folder).filePath(QStringLiteral("2026-12-18-readings.csv"));
    QCOMPARE(log.pathFor(Dec18At235959_5), path);
    QCOMPARE(readAll(path), Header + "a,1\r\nb,\"2,5\"\r\n");
    QVERIFY(log.isWriting());
    QCOMPARE(log.droppedLines(), 0);
}

void TestDailyCsvLog::restartAppendsToTheDaysFile()
{
    QTemporaryDir tmp;
    {
        // The inner block destroys this log before the second one starts, as when the program is
        // restarted on the same day. The second must find the header in place and not write it
        // again.
        DailyCsvLog log(tmp.path(), QStringLiteral("events"), Columns);
        QVERIFY(log.append(Dec18At235959_5, fields(QStringLiteral("before"), QStringLiteral("1"))));
    }
    DailyCsvLog log(tmp.path(), QStringLiteral("events"), Columns);
    QVERIFY(log.append(Dec18At235959_5, fields(QStringLiteral("after"), QStringLiteral("2"))));
    QCOMPARE(readAll(log.pathFor(Dec18At235959_5)), Header + "before,1\r\nafter,2\r\n");
}

void TestDailyCsvLog::dayFileWithAnotherHeaderIsLeftAsItWas_data()
{
    QTest::addColumn<bool>("threaded");
    QTest::addColumn<QList<QByteArray>>("before");
    // The number, counted from 1, of the day file that should receive the lines. One foreign file
    // in the way gives 2, two give 3, and an empty file is used itself, giving 1.
    QTest::addColumn<int>("taken");

    // This header shares its first column with the log's own, so a match on the beginning "time,"
    // alone would wrongly accept it.
    const QByteArray old = "time,shutters,program\r\n2026-12-18T23:00:00.000+09:00,0100000,3/1\r\n";
    const QList<QByteArray> rows[] = {{old}, {"time,val"}, {old, "time,value,more\r\n"}, {""}};
    const int taken[] = {2, 2, 3, 1};
    const char *const names[] = {"an old header", "a header cut short",
                                 "the next file has another header too", "an empty file"};
    for (bool threaded : {false, true})
        for (int i = 0; i < 4; ++i)
            QTest::addRow("%s, %s", names[i], threaded ? "on the writer's thread" : "in the call")
                << threaded << rows[i] << taken[i];
}

// The lines go to the first of the day's files that is new, empty or begins with the log's own
// header, with that header; the files before it stay as they were, also over a restart.
void TestDailyCsvLog::dayFileWithAnotherHeaderIsLeftAsItWas()
{
    QFETCH(bool, threaded);
    QFETCH(QList<QByteArray>, before);
    QFETCH(int, taken);
    // A folder given relative to the current one is reported as given.
    QTemporaryDir tmp;
    const QString current = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));
    // Restores the current folder however the test ends. It is declared after tmp, so the process
    // leaves the temporary folder before that is removed, and before the writer and the logs, so
    // the relative path stays valid as long as they live.
    struct Back
    {
        QString path;
        ~Back() { QDir::setCurrent(path); }
    } back{current};
    const QString folder = QStringLiteral("logs");
    QVERIFY(QDir().mkpath(folder));
    // This log never appends; it only supplies the file names to compare with.
    const DailyCsvLog names(folder, QStringLiteral("readings"), Columns);
    QCOMPARE(names.pathFor(Dec18At235959_5, 2), QStringLiteral("logs/2026-12-18-readings-2.csv"));
    for (int n = 1; n <= before.size(); ++n) {
        QFile f(names.pathFor(Dec18At235959_5, n));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before[n - 1]);
    }

    // With a null writer, append writes within the call; otherwise the lines go through the
    // writer. The writer is declared outside the loop so that it outlives each log that uses it.
    std::unique_ptr<RecordWriter> writer(threaded ? new RecordWriter : nullptr);
    std::unique_ptr<QSignalSpy> done(writer ? new QSignalSpy(writer.get(), &RecordWriter::lineDone)
                                            : nullptr);
    // Each pass creates a new log, so the second has to find the file the first one chose by its
    // header and continue it.
    for (const QString &text : {QStringLiteral("first"), QStringLiteral("restarted")}) {
        DailyCsvLog log(folder, QStringLiteral("readings"), Columns, writer.get());
        QVERIFY(log.append(Dec18At235959_5, fields(text, QStringLiteral("1"))));
        QVERIFY(log.append(Dec18At235959_5, fields(text, QStringLiteral("2"))));
        // Lines may still be queued when append returns, so the files and the spy are only looked
        // at after this wait.
        if (writer)
            QVERIFY(writer->waitIdle(5000));
    }
    if (done) {
        // Two passes of two lines each give four signals. Each carries the path as argument 1,
        // still relative, and an empty text as argument 2.
        QCOMPARE(done->count(), 4);
        for (const QList<QVariant> &line : qAsConst(*done)) {
            QCOMPARE(line.at(1).toString(), names.pathFor(Dec18At235959_5, taken));
            QCOMPARE(line.at(2).toString(), QString());
        }
    }

    for (int n = 1; n < taken; ++n)
        QCOMPARE(readAll(names.pathFor(Dec18At235959_5, n)), before[n - 1]);
    QCOMPARE(readAll(names.pathFor(Dec18At235959_5, taken)),
             Header + "first,1\r\nfirst,2\r\nrestarted,1\r\nrestarted,2\r\n");
    // The restart must not have moved on to a further file.
    QVERIFY(!QFileInfo::exists(names.pathFor(Dec18At235959_5, taken + 1)));
}

void TestDailyCsvLog::cutOffLineIsEndedBeforeTheNext()
{
    QTemporaryDir tmp;
    DailyCsvLog log(tmp.path(), QStringLiteral("readings"), Columns);
    {
        // The block closes the file, and so flushes it, before the log appends to it.
        QFile f(log.pathFor(Dec18At235959_5));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Header + "whole,1\r\ncut,");
    }
    QVERIFY(log.append(Dec18At235959_5, fields(QStringLiteral("next"), QStringLiteral("2"))));
    QVERIFY(log.append(Dec18At235959_5, fields(QStringLiteral("then"), QStringLiteral("3"))));
    // The cut-off line is ended by a bare LF, not CR LF, and keeps what it had. This happens once:
    // "then" follows "next" with nothing in between.
    QCOMPARE(readAll(log.pathFor(Dec18At235959_5)),
             Header + "whole,1\r\ncut,\nnext,2\r\nthen,3\r\n");
}

void TestDailyCsvLog::rolloverAtLocalMidnight_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<QString>("firstFile");
    QTest::addColumn<QString>("secondFile");

    QTest::newRow("local midnight") << Dec18At235959_5 << "2026-12-18-readings.csv"
                                    << "2026-12-19-readings.csv";
    // One second after 08:59:59.5 a day counted in UTC would change, so this row fails if the file
    // name is taken from the UTC date.
    QTest::newRow("UTC midnight is no day's end") << Dec19At085959_5 << "2026-12-19-readings.csv"
                                                  << "2026-12-19-readings.csv";
}

void TestDailyCsvLog::rolloverAtLocalMidnight()
{
    QFETCH(qint64, first);
    QFETCH(QString, firstFile);
    QFETCH(QString, secondFile);

    QTemporaryDir tmp;
    DailyCsvLog log(tmp.path(), QStringLiteral("readings"), Columns);
    Clock::setTestTime(first);
    QVERIFY(log.append(Clock::nowMSecs(), fields(QStringLiteral("before"), QStringLiteral("1"))));
    // The second line is stamped 00:00:00.5 on the 19th in the first row and 09:00:00.5 on the
    // same day in the second.
    Clock::advance(1000);
    QVERIFY(log.append(Clock::nowMSecs(), fields(QStringLiteral("after"), QStringLiteral("2"))));

    const QDir dir(tmp.path());
    // Without a change of day there is one file with one header; with it, each file starts with a
    // header of its own.
    if (firstFile == secondFile) {
        QCOMPARE(readAll(dir.filePath(firstFile)), Header + "before,1\r\nafter,2\r\n");
    } else {
        QCOMPARE(readAll(dir.filePath(firstFile)), Header + "before,1\r\n");
        QCOMPARE(readAll(dir.filePath(secondFile)), Header + "after,2\r\n");
    }
}

void TestDailyCsvLog::folderThatCannotBeMadeFailsAndResumes()
{
    // A regular file where a folder should be stops even root from making the folder.
    QTemporaryDir tmp;
    const QString blocker = tmp.filePath(QStringLiteral("blocker"));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, leaving an empty file behind.
    QFile(blocker).open(QIODevice::WriteOnly);
    const QString folder = blocker + QStringLiteral("/logs");

    DailyCsvLog log(folder, QStringLiteral("readings"), Columns);
    QSignalSpy failed(&log, &DailyCsvLog::writeFailed);
    QSignalSpy resumed(&log, &DailyCsvLog::writingResumed);

    QVERIFY(!log.append(Dec18At235959_5, fields(QStringLiteral("lost"), QStringLiteral("1"))));
    // Each failed append tries again, emits writeFailed again and counts one more dropped line;
    // the signal is not limited to the first failure.
    QVERIFY(!log.append(Dec18At235959_5, fields(QStringLiteral("lost"), QStringLiteral("2"))));
    QVERIFY(!log.isWriting());
    // The folder is named here, not the day's file, because making the folder is the step that
    // failed.
    QCOMPARE(log.failedWhere(), folder);
    QVERIFY2(!log.failureReason().isEmpty(), "a reason is given");
    QCOMPARE(failed.count(), 2);
    QCOMPARE(failed.at(0).at(0).toString(), folder);
    QCOMPARE(log.droppedLines(), 2);
    QCOMPARE(resumed.count(), 0);

    QVERIFY(QFile::remove(blocker));
    // The next append makes the folder by itself. Its success clears the failure and emits
    // writingResumed once, with the path of the file.
    QVERIFY(log.append(Dec18At235959_5, fields(QStringLiteral("back"), QStringLiteral("3"))));
    QVERIFY(log.isWriting());
    QVERIFY(log.failedWhere().isEmpty());
    QCOMPARE(resumed.count(), 1);
    QCOMPARE(resumed.at(0).at(0).toString(), log.pathFor(Dec18At235959_5));
    // The two lost lines are not kept for later: only the line appended after the recovery is in
    // the file.
    QCOMPARE(readAll(log.pathFor(Dec18At235959_5)), Header + "back,3\r\n");
}

void TestDailyCsvLog::fullDiskKeepsWholeLinesAndResumes()
{
    QTemporaryDir tmp;
    const QString disk = tmp.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=16k"), QStringLiteral("tmpfs"), disk});
    // waitForFinished also returns false when the mount program could not be started, so that case
    // is skipped too.
    if (!mount.waitForFinished() || mount.exitStatus() != QProcess::NormalExit ||
        mount.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("a small tmpfs cannot be mounted here (needs root): ") +
                         QString::fromLocal8Bit(mount.readAllStandardError()).trimmed()));
    // Unmounted before the temporary folder is removed, however the test ends.
    struct Unmount
    {
        QString path;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
    } unmount{disk};

    // Half the disk is taken by a file that is removed later to make room again.
    const QString filler = QDir(disk).filePath(QStringLiteral("filler"));
    {
        QFile f(filler);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(QByteArray(8192, 'x')), qint64(8192));
    }

    // Declared after unmount and therefore destroyed before it; a file still open on the disk
    // would make umount fail.
    DailyCsvLog log(disk, QStringLiteral("readings"), Columns);
    QSignalSpy failed(&log, &DailyCsvLog::writeFailed);
    // Lines of 101 bytes do not end on the disk's 4096-byte pages.
    const QString payload(97, QLatin1Char('v'));
    int written = 0;
    // The first append that fails ends the loop and is not counted. The limit of 1000 lines is far
    // beyond 16 KB and only stops a log that never reports the full disk.
    for (int i = 0;
         i < 1000 && log.append(Dec18At235959_5, fields(QString::number(i % 10), payload)); ++i)
        ++written;
    QVERIFY2(written > 0 && written < 1000, "the disk fills up");
    QVERIFY(!log.isWriting());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(log.failedWhere(), log.pathFor(Dec18At235959_5));
    QCOMPARE(log.failureReason(), QString::fromLocal8Bit(std::strerror(ENOSPC)));

    // The file holds the header and whole lines only.
    const QByteArray content = readAll(log.pathFor(Dec18At235959_5));
    QCOMPARE(content.size(), Header.size() + written * 101);
    QVERIFY(content.endsWith("\r\n"));

    QVERIFY(!log.append(Dec18At235959_5, fields(QStringLiteral("still"), payload)));
    // Removing the filler frees its two pages, and the next append succeeds on the same log.
    QVERIFY(QFile::remove(filler));
    QVERIFY(log.append(Dec18At235959_5, fields(QStringLiteral("room"), QStringLiteral("again"))));
    QVERIFY(log.isWriting());
    QVERIFY(
        readAll(log.pathFor(Dec18At235959_5)).endsWith(payload.toUtf8() + "\r\nroom,again\r\n"));
}

void TestDailyCsvLog::throttle_data()
{
    QTest::addColumn<QVector<qint64>>("calls");
    QTest::addColumn<QVector<bool>>("allowed");

    QTest::newRow("first at once") << QVector<qint64>{5000} << QVector<bool>{true};
    // The limit is inclusive: 59999 ms after the first message is refused and 60000 is allowed.
    // The minute then restarts, so 119999 is refused and 120000 allowed.
    QTest::newRow("one a minute") << QVector<qint64>{0, 400, 59999, 60000, 60400, 119999, 120000}
                                  << QVector<bool>{true, false, false, true, false, false, true};
    // 140000 is only 50000 after the message shown at 90000 and is refused. That refusal does not
    // restart the wait, so 150000 passes.
    QTest::newRow("counted from the last shown")
        << QVector<qint64>{0, 90000, 140000, 150000} << QVector<bool>{true, true, false, true};
    // A time before the last shown one is allowed at once and becomes the new start, so 30000 is
    // refused as 10000 after it. Otherwise nothing would show until 160000.
    QTest::newRow("clock set back")
        << QVector<qint64>{100000, 20000, 30000} << QVector<bool>{true, true, false};
}

void TestDailyCsvLog::throttle()
{
    QFETCH(QVector<qint64>, calls);
    QFETCH(QVector<bool>, allowed);
    // One throttle serves the whole row, since each answer depends on the calls before it.
    MessageThrottle throttle;
    QVector<bool> got;
    for (qint64 t : calls)
        got << throttle.allow(t);
    QCOMPARE(got, allowed);
}

QTEST_GUILESS_MAIN(TestDailyCsvLog)
#include "tst_dailycsvlog.moc"
