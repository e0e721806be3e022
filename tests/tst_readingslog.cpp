/*
 * Checks the text of the readings log: its time format, its column names, the fields of one row,
 * and which poll cycles get a line. The formatting tests compare whole lines, while the others
 * write through a log in a temporary folder and read the day's file back. Times are fixed numbers,
 * so the results depend on the time zone but not on the moment of the run.
 */
#include "base/clock.h"
#include "core/recordtime.h"
#include "record/dailycsvlog.h"
#include "record/readingslog.h"

#include <QTemporaryDir>
#include <QtTest>

// The test runs with TZ=Asia/Tokyo (UTC+09:00).
namespace {
constexpr qint64 Start = 1797588184123 - 12345; // 12.345 s before 2026-12-18T19:03:04.123+09:00
constexpr qint64 At190304_123 = 1797588184123;

QList<QByteArray> lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Each line ends in a newline, so the split leaves an empty piece at the end, which is
    // dropped. The carriage return stays on each line.
    QList<QByteArray> out = f.readAll().split('\n');
    out.removeLast();
    return out;
}

ReadingsRow fullRow()
{
    // Gives each channel values of its own, so that a swapped column shows: channel 0 has 1025.5
    // and 1030, channel 8 has 225.5 and 230. Only channel 1 ramps.
    ReadingsRow row;
    for (int ch = 0; ch < RecordChannels::Count; ++ch) {
        row.measured[ch] = 1025.5 - 100 * ch;
        row.setPoint[ch] = 1030 - 100 * ch;
    }
    row.ramp[1] = true;
    row.shutters = {true, false, true, false, false, false, true};
    row.program = ReadingsRow::ProgramPosition{12, 3};
    return row;
}
} // namespace

Q_DECLARE_METATYPE(ReadingsRow)

class TestReadingsLog : public QObject
{
    Q_OBJECT
private slots:
    void timeText();
    void columns();
    void fields_data();
    void fields();
    void oneLinePerCycle();
    void interval_data();
    void interval();
};

void TestReadingsLog::timeText()
{
    QCOMPARE(RecordTime::iso(At190304_123), QStringLiteral("2026-12-18T19:03:04.123+09:00"));
    // Taking off 19 h, 3 min and 4.123 s lands on local midnight, where zeros must still be
    // written out in full.
    QCOMPARE(RecordTime::iso(At190304_123 - 19 * 3600000 - 3 * 60000 - 4123),
             QStringLiteral("2026-12-18T00:00:00.000+09:00"));
    QCOMPARE(RecordTime::seconds(12345), QStringLiteral("12.345"));
}

void TestReadingsLog::columns()
{
    const QString expected =
        "time,elapsed_s,Be measured,Be set point,Be ramp,Ga measured,Ga set point,Ga ramp,"
        "Si measured,Si set point,Si ramp,As4 measured,As4 set point,As4 ramp,Al measured,"
        "Al set point,Al ramp,In measured,In set point,In ramp,As7 measured,As7 set point,"
        "As7 ramp,Main Ch measured,Main Ch set point,Main Ch ramp,Pre Ch measured,"
        "Pre Ch set point,Pre Ch ramp,Be shutter,Ga shutter,Si shutter,As4 shutter,Al shutter,"
        "In shutter,As7 shutter,step,pass";
    QCOMPARE(ReadingsLog::columns().join(QLatin1Char(',')), expected);
}

void TestReadingsLog::fields_data()
{
    QTest::addColumn<ReadingsRow>("row");
    QTest::addColumn<QString>("line");

    QTest::newRow("every channel read, a program running")
        << fullRow()
        << "2026-12-18T19:03:04.123+09:00,12.345,1025.5,1030,0,925.5,930,1,825.5,830,0,725.5,730,"
           "0,625.5,630,0,525.5,530,0,425.5,430,0,325.5,330,0,225.5,230,0,1,0,1,0,0,0,1,12,3";

    // A reading of 0 on the last channel must come out as "0", while channels without a reading
    // stay empty. Ramps and shutters have no empty state and read 0, and without a program the
    // line ends in two empty fields.
    ReadingsRow missing;
    missing.measured[0] = 25;
    missing.measured[8] = 0;
    missing.setPoint[3] = 500;
    QTest::newRow("no readings are empty, no program")
        << missing
        << "2026-12-18T19:03:04.123+09:00,12.345,25,,0,,,0,,,0,,500,0,,,0,,,0,,,0,,,0,0,,0,"
           "0,0,0,0,0,0,0,,";
}

void TestReadingsLog::fields()
{
    QFETCH(ReadingsRow, row);
    QFETCH(QString, line);
    QTemporaryDir tmp;
    const ReadingsLog log(tmp.path(), Start);
    QCOMPARE(log.fields(At190304_123, row).join(QLatin1Char(',')), line);
}

void TestReadingsLog::oneLinePerCycle()
{
    QTemporaryDir tmp;
    ReadingsLog log(tmp.path(), Start);
    QVERIFY(log.write(At190304_123, fullRow()));
    QVERIFY(log.write(At190304_123 + 360, ReadingsRow()));

    // The file is named after the local date.
    const QList<QByteArray> got =
        lines(QDir(tmp.path()).filePath(QStringLiteral("2026-12-18-readings.csv")));
    QCOMPARE(got.size(), 3);
    QCOMPARE(got.at(0), ReadingsLog::columns().join(QLatin1Char(',')).toUtf8() + "\r");
    QVERIFY(got.at(1).startsWith("2026-12-18T19:03:04.123+09:00,12.345,1025.5,"));
    // 360 ms after the first line, so both the time and the 12.345 s elapsed move on by 0.36 s.
    QVERIFY(got.at(2).startsWith("2026-12-18T19:03:04.483+09:00,12.705,,,0,"));
    // One byte more for the newline that the split took away.
    qInfo("A readings line of nine channels read with four-digit values: %d bytes",
          int(got.at(1).size() + 1));
}

void TestReadingsLog::interval_data()
{
    QTest::addColumn<int>("intervalSeconds");
    QTest::addColumn<QStringList>("elapsed");

    // Cycles of 0.36 s from the station's start over 125 s: each line is the first cycle at or
    // after its whole interval from the start, so the lines keep their grid instead of
    // drifting by the cycle each time.
    QTest::newRow("every cycle") << 0 << QStringList();
    // The line at 50.040 tells the two ways apart: 10 s counted from the line before, at 40.320,
    // would give 50.400 instead. At 90.000 a cycle falls exactly on the grid and is taken.
    QTest::newRow("every 10 s") << 10
                                << QStringList{"0.000",   "10.080",  "20.160", "30.240", "40.320",
                                               "50.040",  "60.120",  "70.200", "80.280", "90.000",
                                               "100.080", "110.160", "120.240"};
    QTest::newRow("every 60 s") << 60 << QStringList{"0.000", "60.120", "120.240"};
}

void TestReadingsLog::interval()
{
    QFETCH(int, intervalSeconds);
    QFETCH(QStringList, elapsed);
    QTemporaryDir tmp;
    ReadingsLog log(tmp.path(), Start, intervalSeconds);
    int cycles = 0;
    // A cycle that is due no line must still return true, since a false would mean a failed write.
    // The loop runs 348 cycles, the last at 124.920 s.
    for (qint64 t = Start; t < Start + 125000; t += 360, ++cycles)
        QVERIFY(log.write(t, ReadingsRow()));

    QList<QByteArray> got = lines(log.file()->pathFor(Start));
    // The first line is the header.
    got.removeFirst();
    // Too many lines to list, so only their number is compared with the cycles run.
    if (intervalSeconds == 0) {
        QCOMPARE(got.size(), cycles);
        return;
    }
    QStringList times;
    for (const QByteArray &l : got)
        times << QString::fromUtf8(l.split(',').at(1));
    QCOMPARE(times, elapsed);
}

QTEST_GUILESS_MAIN(TestReadingsLog)
#include "tst_readingslog.moc"
