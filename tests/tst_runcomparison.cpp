/*
 * Builds small run folders on disk, reads them back through RunComparison, and checks the curves,
 * start times, shutter spans, differences and drawn picture that result. The helpers turn a list
 * of points into CSV bytes, and runFolder writes those beside a program copy in a temporary
 * directory. Times in the expected values count from the run's start, which is the first step's
 * actual start or, without steps.csv, the first readings line. Each test makes its own temporary
 * directory, so the tests share no state and can run in any order.
 */
#include "core/recordtime.h"
#include "record/csvformat.h"
#include "record/readingslog.h"
#include "record/runcomparison.h"
#include "record/runcomparisonpicture.h"
#include "record/runreport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

// The test runs with TZ=Asia/Tokyo (UTC+09:00).
namespace {
constexpr qint64 At190304 = 1797588184000; // 2026-12-18T19:03:04.000+09:00
// Channel indices, used both to pick column names through RecordChannels::name and to index a
// run's curves and shutters.
constexpr int Be = 0;
constexpr int Ga = 1;

using Curve = QVector<RunComparison::Point>;

// A reading every listed time of cell ch since firstLine, with Ga's shutter open from
// gaOpen on.
QByteArray readingsFile(qint64 firstLine, int ch, const Curve &curve, double gaOpen = -1)
{
    // Taking the header from ReadingsLog keeps these files in the log's own layout. Cells not set
    // below stay empty, so a channel other than ch has no measured value.
    const QStringList header = ReadingsLog::columns();
    QByteArray out = CsvFormat::line(header);
    for (const RunComparison::Point &p : curve) {
        QStringList fields;
        for (int i = 0; i < header.size(); ++i)
            fields << QString();
        const qint64 t = firstLine + qint64(p.seconds * 1000);
        fields[0] = RecordTime::iso(t);
        // The elapsed column is deliberately 5 s ahead of the time stamps: the line at firstLine
        // says 5, not 0. A reader that took its times from this column instead of the first one
        // would miss the expected seconds by 5.
        fields[1] = RecordTime::seconds(t - firstLine + 5000);
        // The lookup must find the column: indexOf gives -1 for an unknown name, which is not a
        // valid index into fields.
        fields[header.indexOf(RecordChannels::name(ch) + QLatin1String(" measured"))] =
            QString::number(p.value);
        // Shutters get an explicit 0 or 1 on each line. With the default gaOpen of -1, Ga's stays
        // 0 throughout.
        for (int k = 0; k < RecordChannels::Shutters; ++k)
            fields[header.indexOf(RecordChannels::name(k) + QLatin1String(" shutter"))] =
                QLatin1String(k == Ga && gaOpen >= 0 && p.seconds >= gaOpen ? "1" : "0");
        out += CsvFormat::line(fields);
    }
    return out;
}

// A steps file with one step, in which only the actual start is filled in.
QByteArray stepsFile(qint64 actualStart)
{
    QStringList fields;
    for (int i = 0; i < RunReport::stepColumns().size(); ++i)
        fields << QString();
    fields[RunReport::stepColumns().indexOf(QLatin1String("actual start"))] =
        RecordTime::iso(actualStart);
    return CsvFormat::line(RunReport::stepColumns()) + CsvFormat::line(fields);
}

// Returns void because QVERIFY leaves the function with a plain return when it fails. The file is
// flushed and closed when it goes out of scope.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A run folder with the program's copy and, unless readings is empty, its readings.
QString runFolder(const QTemporaryDir &dir, const QString &name, const QByteArray &program,
                  const QByteArray &readings, const QByteArray &steps = QByteArray())
{
    const QString folder = QDir(dir.path()).filePath(name);
    QDir().mkpath(folder);
    put(QDir(folder).filePath(QStringLiteral("GaAs.dat")), program);
    if (!readings.isEmpty())
        put(QDir(folder).filePath(QStringLiteral("readings.csv")), readings);
    // Leaving steps out gives a run whose start has to come from its readings.
    if (!steps.isEmpty())
        put(QDir(folder).filePath(QStringLiteral("steps.csv")), steps);
    return folder;
}

} // namespace

// Curve travels through QVariant in addColumn and QFETCH, so it must be a known metatype. The
// macro has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Curve)

class TestRunComparison : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a _data slot with the test of the same name and runs that test once per row.
    void largestDifference_data();
    void largestDifference();
    void startAndShutters();
    void refusals_data();
    void refusals();
    void picture();
};

void TestRunComparison::largestDifference_data()
{
    // The column names must match the QFETCH names, and each row streams its values in this order.
    // Where compared is false, the last two values are fillers that are not checked.
    QTest::addColumn<Curve>("first");
    QTest::addColumn<Curve>("second");
    QTest::addColumn<bool>("compared");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("seconds");

    // Ties go to the earliest time: the difference is 0 at both 0 s and 10 s, and 0 s is expected.
    // The interpolated row relies on this too, with 605 against 600 at 5 s and 610 against 615 at
    // 10 s.
    QTest::newRow("equal curves") << Curve{{0, 600}, {10, 610}} << Curve{{0, 600}, {10, 610}}
                                  << true << 0.0 << 0.0;
    QTest::newRow("at a shared time")
        << Curve{{0, 600}, {10, 620}, {20, 630}} << Curve{{0, 601}, {10, 610}, {20, 629}} << true
        << 10.0 << 10.0;
    // The second run read at 5 s only; the first is interpolated there (605) and the second
    // at the first's 10 s (607.5).
    QTest::newRow("interpolated between readings")
        << Curve{{0, 600}, {10, 610}} << Curve{{0, 600}, {5, 600}, {10, 615}} << true << 5.0 << 5.0;
    // The second run ends at 10 s, so the first run's 700 at 30 s does not count. What remains is
    // 1 at 0 s and 2 at 10 s.
    QTest::newRow("only over the shared time") << Curve{{0, 600}, {10, 600}, {30, 700}}
                                               << Curve{{0, 601}, {10, 598}} << true << 2.0 << 10.0;
    // At 10 s the first run interpolates to 600 against 610, a difference of 10; at 20 s it is 700
    // against 685, which is 15. The result is a magnitude, whichever run is higher.
    QTest::newRow("later start of the second")
        << Curve{{0, 500}, {20, 700}} << Curve{{10, 610}, {20, 685}} << true << 15.0 << 20.0;
    QTest::newRow("no readings in one")
        << Curve{{0, 600}, {10, 610}} << Curve{} << false << 0.0 << 0.0;
    QTest::newRow("no shared time")
        << Curve{{0, 600}, {10, 610}} << Curve{{20, 600}, {30, 610}} << false << 0.0 << 0.0;
}

void TestRunComparison::largestDifference()
{
    QFETCH(Curve, first);
    QFETCH(Curve, second);
    QFETCH(bool, compared);
    QFETCH(double, value);
    QFETCH(double, seconds);

    QTemporaryDir dir;
    QString error;
    // Both runs start at their first step, a day apart.
    const qint64 secondStart = At190304 + 86400000;
    // The steps file pins the start to the curve's zero. Without it, a curve whose first point is
    // at 10 s would be counted from that reading and shift to 0 s.
    const auto a =
        RunComparison::read(runFolder(dir, QStringLiteral("a"), "1",
                                      readingsFile(At190304, Ga, first), stepsFile(At190304)),
                            &error);
    QVERIFY2(a, qPrintable(error));
    // An empty curve would give a file with a header and no lines. A single Be reading gives a
    // readable run that still has no Ga values.
    const QByteArray secondReadings = second.isEmpty() ? readingsFile(secondStart, Be, {{0, 600}})
                                                       : readingsFile(secondStart, Ga, second);
    const auto b = RunComparison::read(
        runFolder(dir, QStringLiteral("b"), "1", secondReadings, stepsFile(secondStart)), &error);
    QVERIFY2(b, qPrintable(error));

    const auto d = RunComparison::largestDifference(*a, *b, Ga);
    QCOMPARE(bool(d), compared);
    if (d) {
        QCOMPARE(d->value, value);
        QCOMPARE(d->seconds, seconds);
    }
    // The first run never has Be readings, so there is nothing to compare even in the row where
    // the second run has one.
    QCOMPARE(RunComparison::largestDifference(*a, *b, Be).has_value(), false);
}

void TestRunComparison::startAndShutters()
{
    QTemporaryDir dir;
    QString error;
    // The first step started 10 s before the run's first readings line.
    const auto a = RunComparison::read(
        runFolder(dir, QStringLiteral("a"), "60\t0\t900\n",
                  readingsFile(At190304, Ga, {{0, 500}, {10, 700}, {20, 700}, {30, 710}}, 10),
                  stepsFile(At190304 - 10000)),
        &error);
    QVERIFY2(a, qPrintable(error));
    const auto b = RunComparison::read(
        runFolder(dir, QStringLiteral("b"), "60\t0\t900\n",
                  readingsFile(At190304, Ga, {{0, 600}, {10, 700}, {20, 720}}, 5)),
        &error);
    QVERIFY2(b, qPrintable(error));
    const auto c = RunComparison::read(runFolder(dir, QStringLiteral("c"), "60\t0\t901\n",
                                                 readingsFile(At190304, Ga, {{0, 600}}, 5)),
                                       &error);
    QVERIFY2(c, qPrintable(error));

    // Starting 10 s before the first line moves everything by 10: the first reading is at 10 s,
    // the last at 30 + 10 = 40 s, and the shutter that opens at 10 s shows as 20 s. It is still
    // open at the last reading, so its span ends there.
    QCOMPARE(a->startMSecs, At190304 - 10000);
    QCOMPARE(a->curves[Ga].first().seconds, 10.0);
    QCOMPARE(a->length, 40.0);
    QCOMPARE(a->programName, QStringLiteral("GaAs.dat"));
    QCOMPARE(a->shutters[Ga].size(), 1);
    QCOMPARE(a->shutters[Ga].first().from, 20.0);
    QCOMPARE(a->shutters[Ga].first().to, 40.0);
    QVERIFY(a->shutters[Be].isEmpty());
    // Without steps.csv the run starts at its first readings line.
    QCOMPARE(b->startMSecs, At190304);
    // The shutter was set to open at 5 s, but the first line that shows it open is the one at 10
    // s.
    QCOMPARE(b->shutters[Ga].first().from, 10.0);

    // At 10 s since start the first run read 500, the second 700.
    const auto d = RunComparison::largestDifference(*a, *b, Ga);
    // The runs overlap from 10 s to 20 s. At 20 s they read 700 and 720, only 20 apart, so the
    // larger gap is at 10 s.
    QVERIFY(d);
    QCOMPARE(d->value, 200.0);
    QCOMPARE(d->seconds, 10.0);
    QVERIFY(RunComparison::sameProgram(*a, *b));
    QVERIFY(!RunComparison::sameProgram(*a, *c));
}

void TestRunComparison::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    QTest::newRow("no readings.csv")
        << QStringLiteral("old") << QStringLiteral("/old: no readings.csv");
    QTest::newRow("no folder") << QStringLiteral("missing")
                               << QStringLiteral("/missing: not a run folder");
}

void TestRunComparison::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QString folder = QDir(dir.path()).filePath(name);
    // The "missing" folder is never created; any other name gets a folder holding the program but
    // no readings.csv.
    if (name != QLatin1String("missing"))
        folder = runFolder(dir, name, "1", QByteArray());
    QString error;
    QVERIFY(!RunComparison::read(folder, &error));
    // The temporary directory's path differs on each run, so only the end of the path and the
    // reason are matched.
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestRunComparison::picture()
{
    QTemporaryDir dir;
    QString error;
    const auto a = RunComparison::read(
        runFolder(dir, QStringLiteral("a"), "1",
                  readingsFile(At190304, Ga, {{0, 600}, {10, 700}, {20, 700}, {60, 700}}, 10),
                  stepsFile(At190304)),
        &error);
    const auto b = RunComparison::read(
        runFolder(dir, QStringLiteral("b"), "1",
                  readingsFile(At190304, Ga, {{0, 600}, {10, 690}, {20, 700}, {60, 700}}, 20),
                  stepsFile(At190304)),
        &error);
    QVERIFY2(a && b, qPrintable(error));
    const QVector<RunComparison::Run> runs{*a, *b};

    // Be has a shutter column of zeros and no measured values, which does not make it a channel in
    // use.
    QCOMPARE(RunComparisonPicture::channelsInUse(runs), QVector<int>{Ga});
    QCOMPARE(RunComparisonPicture::differenceText(runs, 1, Ga),
             QStringLiteral("largest difference 10.0 °C at 10 s"));
    QCOMPARE(RunComparisonPicture::programText(runs),
             QStringLiteral("the program copies are identical"));
    // The pixel checks below tell the runs apart by exact colour, so the two must differ.
    QVERIFY(RunComparisonPicture::colour(Ga, 0) != RunComparisonPicture::colour(Ga, 1));

    const RunComparisonPicture picture;
    const QImage image = picture.render(runs);
    QCOMPARE(image.size(), QSize(1200, 800));
    // Each run's curve in its own colour and each run's shutter lane filled while open: the
    // first run's from 10 s, the second's from 20 s.
    int first = 0;
    int second = 0;
    const QRect plot = picture.plotRect();
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        for (int x = plot.left(); x <= plot.right(); ++x) {
            // Only exact matches count, so pixels blended at a line's edge are left out and the
            // limits are lower bounds. From 20 s on both curves lie at 700, where one can cover
            // the other.
            const QRgb c = image.pixel(x, y);
            first += c == RunComparisonPicture::colour(Ga, 0).rgb();
            second += c == RunComparisonPicture::colour(Ga, 1).rgb();
        }
    QVERIFY(first > 100);
    QVERIFY(second > 50);
    // Maps seconds to a pixel column, assuming the axis runs from 0 to the 60 s of the last
    // readings. 15 s falls a quarter of the way across the plot.
    const auto xAt = [&](double seconds) {
        return plot.left() + int((plot.right() - plot.left()) * seconds / 60.0);
    };
    const QRect lane0 = picture.shutterLane(Ga, 0, 2);
    const QRect lane1 = picture.shutterLane(Ga, 1, 2);
    // At 15 s only the first run's shutter is open. The check at 40 s shows that the second lane
    // does get filled once its own shutter opens.
    QCOMPARE(image.pixelColor(xAt(15), lane0.center().y()), RunComparisonPicture::colour(Ga, 0));
    QVERIFY(image.pixelColor(xAt(15), lane1.center().y()) != RunComparisonPicture::colour(Ga, 1));
    QCOMPARE(image.pixelColor(xAt(40), lane1.center().y()), RunComparisonPicture::colour(Ga, 1));

    // On a screen of two device pixels to a pixel, the same drawing at twice the pixels.
    const QImage sharp = picture.render(runs, 2);
    QCOMPARE(sharp.size(), QSize(2400, 1600));
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
    // pixelColor takes device pixels, while plotRect and shutterLane are in the 1200 by 800
    // layout, hence the factor of 2.
    QCOMPARE(sharp.pixelColor(2 * xAt(40), 2 * lane1.center().y()),
             RunComparisonPicture::colour(Ga, 1));
    QCOMPARE(sharp.pixelColor(2 * xAt(15), 2 * lane0.center().y()),
             RunComparisonPicture::colour(Ga, 0));
}

// The moc include below is needed because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(TestRunComparison)
#include "tst_runcomparison.moc"
