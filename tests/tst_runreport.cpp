/*
 * Checks the path from a run's events to its report: a RunRecorder is fed steps, shutters and
 * readings with made-up times, finish() turns them into a RunRecord, and RunReport and RunPicture
 * make files and pictures from it. Most tests start from sampleRun() or a shorter run built in
 * place, then compare file contents exactly and pictures by counting pixels of a channel's colour.
 * Tests that write do so in a temporary folder of their own, so they share no state. The expected
 * names and times hold only in the time zone given below.
 */
#include "chart/chartcolours.h"
#include "record/csvformat.h"
#include "record/readingslog.h"
#include "record/runcomparison.h"
#include "record/runpicture.h"
#include "record/runrecorder.h"
#include "record/runreport.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// The test runs with TZ=Asia/Tokyo (UTC+09:00).
namespace {
// Milliseconds since 1970 in UTC, where it is 10:03:04.123. Folder names show it as
// 2026-12-18T190304, without the fraction, while steps.csv keeps the milliseconds and the offset.
constexpr qint64 At190304_123 = 1797588184123; // 2026-12-18T19:03:04.123+09:00
// The step times of sampleRun() added up, 60 + 120; also handed to xPixel() as the length of the
// time axis.
constexpr double RunSeconds = 180;
const QByteArray ProgramBytes = "60\t0\t900\n120\t0\t950\n";

// Indices into the arrays of targets and readings, in the column order of steps.csv: Be, Ga, Si,
// As4, Al, In, As7, Main Ch, Pre Ch. The gaps are the channels these tests don't use. The first
// seven have shutters, so As4 = 3 is also its place in the shutter lists.
enum Channel
{
    Be,
    Ga,
    As4 = 3,
    MainCh = 7,
    PreCh = 8
};

// Two steps over three minutes: Ga ramps with its shutter open, As4 joins in the second
// step; Main Ch has no readings from 80 s to 100 s; Be and Pre Ch are out of use.
RunRecord sampleRun(RunRecord::End end)
{
    RunRecorder recorder;
    recorder.start(At190304_123, QStringLiteral("/home/op/programs/GaAs buffer.dat"), ProgramBytes);
    std::array<std::optional<double>, RecordChannels::Count> targets;
    targets[Ga] = 900;
    recorder.addStep(At190304_123, 1, 1, 60, {false, true, false, false, false, false, false},
                     targets);
    for (int s = 0; s <= int(RunSeconds); ++s) {
        const qint64 t = At190304_123 + s * 1000;
        // The second step is stamped 10 ms late, so that its planned start, 60.0 s, and its actual
        // start, 60.010 s, differ in steps.csv. The Ga target is overwritten, and the As4 target
        // is set from here on.
        if (s == 60) {
            targets[Ga] = 950;
            targets[As4] = 450;
            recorder.addStep(t + 10, 2, 1, 120, {false, true, false, true, false, false, false},
                             targets);
        }
        ReadingsRow row;
        row.measured[Ga] = 800 + s;
        row.measured[As4] = 400 + 20 * std::sin(s / 20.0);
        // For s = 80 to 100 the value stays unset, which is not the same as zero: the picture must
        // break the curve there. The last value before the gap is at 79 s and the next at 101 s.
        if (s < 80 || s > 100)
            row.measured[MainCh] = 600 - s / 3.0;
        row.shutters = {false, true, false, s >= 60, false, false, false};
        row.program = ReadingsRow::ProgramPosition{s < 60 ? 1 : 2, 1};
        recorder.addReadings(t, row);
    }
    // The run ends at the moment of its last reading, 180 s after the start.
    return recorder.finish(At190304_123 + qint64(RunSeconds * 1000), end);
}

// Counts exact matches only, so pixels blended at a curve's edge are left out. QRect's bottom()
// and right() are the last row and column inside it, hence <=. The area must lie within the image.
int countColour(const QImage &image, const QRect &area, const QColor &colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// A file that can't be opened gives the same empty result as an empty file, so a missing file
// shows up as a failed comparison of contents.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}
} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, which runs once per row.
class TestRunReport : public QObject
{
    Q_OBJECT
private slots:
    void safeName_data();
    void safeName();
    void recorderPlansAndDeduplicates();
    void reportFolder_data();
    void reportFolder();
    void pictureHasCurvesAndShutterBars();
    void pictureOfReadingsBeyondItsGrid_data();
    void pictureOfReadingsBeyondItsGrid();
    void refusedStepMarked_data();
    void refusedStepMarked();
    void programNamedLikeAReportFile();
    void programCopyKeepsItsSuffix_data();
    void programCopyKeepsItsSuffix();
    void unwritableFolderReportsWhere();
    void comparedWithPreviousRun_data();
    void comparedWithPreviousRun();
};

// The rows spell out the rules: only the part after the last slash or backslash counts, a stretch
// of spaces or control characters becomes one underscore, repeated dots become one, leading dots
// go, and letters outside ASCII stay.
void TestRunReport::safeName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");

    QTest::newRow("plain") << "GaAs-buffer_2"
                           << "GaAs-buffer_2";
    QTest::newRow("spaces") << "GaAs buffer  run"
                            << "GaAs_buffer_run";
    QTest::newRow("extension kept") << "run.dat"
                                    << "run.dat";
    QTest::newRow("parent folders") << "../../etc/passwd"
                                    << "passwd";
    QTest::newRow("Windows folders") << "C:\\programs\\x.dat"
                                     << "x.dat";
    // Once the dots are gone nothing is left, and a fixed name takes the place of an empty one.
    QTest::newRow("only dots") << ".."
                               << "unnamed";
    QTest::newRow("empty") << ""
                           << "unnamed";
    QTest::newRow("hidden") << ".hidden"
                            << "hidden";
    QTest::newRow("dot runs") << "a...b"
                              << "a.b";
    QTest::newRow("control characters") << "a\nb\tc"
                                        << "a_b_c";
    QTest::newRow("Japanese kept")
        << QString::fromUtf8("成長テスト") << QString::fromUtf8("成長テスト");
    // 100 characters are cut to 64.
    QTest::newRow("bounded") << QString(100, QLatin1Char('x')) << QString(64, QLatin1Char('x'));
}

void TestRunReport::safeName()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(RunReport::safeName(name), safe);
}

void TestRunReport::recorderPlansAndDeduplicates()
{
    RunRecorder recorder;
    const std::array<bool, RecordChannels::Shutters> closed{};
    std::array<bool, RecordChannels::Shutters> beOpen{};
    beOpen[0] = true;
    // Readings that come before start() neither begin a run nor turn up in the next one, as the
    // empty samples at the end show.
    recorder.addReadings(1000, ReadingsRow());
    QVERIFY(!recorder.isRunning());

    recorder.start(2000, QString(), QByteArray());
    // A planned start is the sum of the step times before it, with a negative time counted as 0:
    // 0, then 10, then 10 + 0 = 10, then 10 + 20 = 30. The last step's own time plays no part.
    const QVector<double> times{10, -1, 20, 10};
    for (int i = 0; i < times.size(); ++i)
        recorder.addStep(2000 + i, i + 1, 1, times.at(i), closed, {});
    // The repeated closed state leaves a single entry, and the opening at 2200 becomes the second.
    recorder.addShutters(2000, closed);
    recorder.addShutters(2100, closed);
    recorder.addShutters(2200, beOpen);
    const RunRecord run = recorder.finish(3000, RunRecord::End::Stopped);
    QVERIFY(!recorder.isRunning());

    QVector<double> planned;
    for (const RunRecord::Step &s : run.steps)
        planned << s.plannedStartSeconds;
    QCOMPARE(planned, (QVector<double>{0, 10, 10, 30}));
    QCOMPARE(run.shutterChanges.size(), 2);
    QCOMPARE(run.shutterChanges.at(1).msecs, qint64(2200));
    QVERIFY(run.samples.isEmpty());
}

// The end goes through the table as an int, which Qt Test can store without a metatype being
// declared for the enum, and is cast back in the test. Both ends must give the same files.
void TestRunReport::reportFolder_data()
{
    QTest::addColumn<int>("end");
    QTest::newRow("finished") << int(RunRecord::End::Finished);
    QTest::newRow("stopped by the operator") << int(RunRecord::End::Stopped);
}

void TestRunReport::reportFolder()
{
    QFETCH(int, end);
    QTemporaryDir tmp;
    const RunRecord run = sampleRun(RunRecord::End(end));
    QString error;
    const QString folder = RunReport::write(tmp.path(), run, &error);
    QCOMPARE(error, QString());
    // The start time to the second, then the program's name without its suffix, with the space
    // turned into an underscore.
    QCOMPARE(folder, tmp.filePath(QStringLiteral("runs/2026-12-18T190304-GaAs_buffer")));

    const QDir dir(folder);
    // No compare.png here, because the folder holds no earlier run to compare with.
    QCOMPARE(dir.entryList(QDir::Files, QDir::Name),
             (QStringList{"GaAs_buffer.dat", "readings.csv", "run.png", "steps.csv"}));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("GaAs_buffer.dat"))), ProgramBytes);
    // The record carries its readings as finished CSV text, so the file is the header line
    // followed by those bytes.
    QCOMPARE(readAll(dir.filePath(QStringLiteral("readings.csv"))),
             CsvFormat::line(ReadingsLog::columns()) + run.readings);
    // Planned starts have one decimal and actual starts three. A target that was not set is an
    // empty field rather than 0, and lines end in CR LF.
    QCOMPARE(readAll(dir.filePath(QStringLiteral("steps.csv"))),
             QByteArray("step,repeat,step time_s,planned start_s,actual start_s,actual start,"
                        "Be shutter,Ga shutter,Si shutter,As4 shutter,Al shutter,In shutter,"
                        "As7 shutter,Be target,Ga target,Si target,As4 target,Al target,"
                        "In target,As7 target,Main Ch target,Pre Ch target,refused\r\n"
                        "1,1,60,0.0,0.000,2026-12-18T19:03:04.123+09:00,0,1,0,0,0,0,0,,900,,,,,"
                        ",,,\r\n"
                        "2,1,120,60.0,60.010,2026-12-18T19:04:04.133+09:00,0,1,0,1,0,0,0,,950,,"
                        "450,,,,,,\r\n"));
    const QImage png(dir.filePath(QStringLiteral("run.png")));
    QCOMPARE(png.size(), QSize(1200, 800));
    // The plot area is taken from a default RunPicture, so the written picture has to share that
    // layout.
    QVERIFY(countColour(png, RunPicture().plotRect(), ChartColours::forChannel(Ga)) > 100);

    // A second run in the same second gets a folder of its own.
    QCOMPARE(RunReport::write(tmp.path(), run, &error), folder + QStringLiteral("-2"));
}

void TestRunReport::pictureHasCurvesAndShutterBars()
{
    const RunPicture picture;
    const RunRecord run = sampleRun(RunRecord::End::Finished);
    const QImage image = picture.render(run);
    const QRect plot = picture.plotRect();

    // In channel order. A channel without readings, target or open shutter, such as Be here, is
    // not in use.
    QCOMPARE(RunPicture::channelsInUse(run), (QVector<int>{Ga, As4, MainCh}));
    for (int ch : {Ga, As4, MainCh})
        QVERIFY2(countColour(image, plot, ChartColours::forChannel(ch)) > 100,
                 qPrintable(RecordChannels::name(ch)));
    // Searched over the whole image, so an unused channel must not show up outside the plot
    // either.
    QCOMPARE(countColour(image, image.rect(), ChartColours::forChannel(PreCh)), 0);

    // Main Ch's missing readings leave a gap in its curve.
    const QRect gap(QPoint(picture.xPixel(82, RunSeconds), plot.top()),
                    QPoint(picture.xPixel(98, RunSeconds), plot.bottom()));
    QCOMPARE(countColour(image, gap, ChartColours::forChannel(MainCh)), 0);
    // Ga has readings in the same stretch, which proves that the rectangle does lie over drawn
    // curves and that the count of zero above means something.
    QVERIFY(countColour(image, gap, ChartColours::forChannel(Ga)) > 0);

    // The pixel halfway up a channel's shutter bar at a given time: the channel's colour while the
    // shutter is open, white while it is closed. As4 opens at 60 s, so its bar is white at 35 s
    // and coloured at 125 s.
    auto barPixel = [&](int k, double seconds) {
        return image.pixelColor(picture.xPixel(seconds, RunSeconds),
                                picture.shutterBar(k).center().y());
    };
    QCOMPARE(barPixel(Ga, 35), ChartColours::forChannel(Ga));
    QCOMPARE(barPixel(Ga, 175), ChartColours::forChannel(Ga));
    QCOMPARE(barPixel(As4, 35), QColor(Qt::white));
    QCOMPARE(barPixel(As4, 125), ChartColours::forChannel(As4));
    QCOMPARE(barPixel(Be, 95), QColor(Qt::white));
    // Shrunk by one pixel on each side, so that the bar's outermost pixels are not counted.
    const QRect beBar = picture.shutterBar(Be).adjusted(1, 1, -1, -1);
    QCOMPARE(countColour(image, beBar, ChartColours::forChannel(Be)), 0);
}

// Readings so large that adding a grid step no longer moves the value (a garbled reply), or
// no number at all: the picture is still drawn, in bounded time, with its shutter bars.
void TestRunReport::pictureOfReadingsBeyondItsGrid_data()
{
    // Above 2^53, about 9.007e15, a double can no longer hold every whole number. At 9.1e15
    // neighbouring values are 2 apart and at 2e16 they are 4 apart, so adding 1 may change
    // nothing.
    QTest::addColumn<double>("reading");
    QTest::newRow("9.1e15") << 9.1e15;
    QTest::newRow("2e16") << 2e16;
    QTest::newRow("1e30") << 1e30;
    QTest::newRow("NaN") << double(NAN);
}

void TestRunReport::pictureOfReadingsBeyondItsGrid()
{
    QFETCH(double, reading);
    RunRecorder recorder;
    recorder.start(At190304_123, QStringLiteral("/home/op/programs/odd.dat"), ProgramBytes);
    recorder.addStep(At190304_123, 1, 1, 60, {false, true, false, false, false, false, false}, {});
    for (int s = 0; s <= 60; ++s) {
        ReadingsRow row;
        // At 1e30 neighbouring doubles are about 1.4e14 apart, so all 61 readings are equal and
        // span no range. NaN plus s stays NaN.
        row.measured[Ga] = reading + s;
        row.shutters = {false, true, false, false, false, false, false};
        recorder.addReadings(At190304_123 + s * 1000, row);
    }
    const RunRecord run = recorder.finish(At190304_123 + 60000, RunRecord::End::Finished);
    const RunPicture picture;
    const QImage image = picture.render(run);
    QVERIFY(!image.isNull());
    // Checked at 30 s of 60. The shutter was open throughout, so its bar must be drawn whatever
    // became of the curve.
    QCOMPARE(image.pixelColor(picture.xPixel(30, 60), picture.shutterBar(Ga).center().y()),
             ChartColours::forChannel(Ga));
}

// A step whose ramps were refused says so in steps.csv and has its red mark in run.png; the
// other step has neither.
void TestRunReport::refusedStepMarked_data()
{
    // A flat list of pairs: a channel's name, then the reason its ramp was refused.
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("field");
    QTest::newRow("one channel") << QStringList{"Ga", "no reading to start from"}
                                 << "Ga: no reading to start from";
    // Given with As4 first but expected with Ga first: the field follows the channel numbers, 1
    // before 3, not the order in which the refusals came. Entries are joined by a semicolon and a
    // space.
    QTest::newRow("two channels, in channel order")
        << QStringList{"As4", "rise of 80 deg C/min faster than the limit 50", "Ga",
                       "target 1300 above the limit 1200"}
        << "Ga: target 1300 above the limit 1200; As4: rise of 80 deg C/min faster than the "
           "limit 50";
}

void TestRunReport::refusedStepMarked()
{
    QFETCH(QStringList, refused);
    QFETCH(QString, field);
    RunRecorder recorder;
    recorder.start(At190304_123, QStringLiteral("/home/op/programs/refused.dat"), ProgramBytes);
    recorder.addStep(At190304_123, 1, 1, 60, {}, {});
    recorder.addStep(At190304_123 + 60000, 2, 1, 60, {}, {});
    // addRefusal() isn't told a step; the refusal goes to the step added last. Both steps must
    // therefore be added before this loop, and the first one's field stays empty.
    for (int i = 0; i + 1 < refused.size(); i += 2)
        recorder.addRefusal(refused[i] == QLatin1String("Ga") ? Ga : As4, refused[i + 1]);
    for (int s = 0; s <= 120; ++s) {
        ReadingsRow row;
        row.measured[Ga] = 800 + s;
        recorder.addReadings(At190304_123 + s * 1000, row);
    }
    const RunRecord run = recorder.finish(At190304_123 + 120000, RunRecord::End::Finished);
    // The refusals are in the last column, which is what lets the two checks below read them with
    // last().
    QCOMPARE(RunReport::stepColumns().last(), QStringLiteral("refused"));
    QCOMPARE(RunReport::stepFields(run, run.steps[0]).last(), QString());
    QCOMPARE(RunReport::stepFields(run, run.steps[1]).last(), field);

    const RunPicture picture;
    const QImage image = picture.render(run);
    // Has to equal the colour of the mark exactly, as countColour() accepts no near match.
    const QColor red(210, 0, 0);
    // Counts the red pixels in a single pixel column over the height of the plot.
    const auto redIn = [&](int x) {
        return countColour(image,
                           QRect(x, picture.plotRect().top(), 1, picture.plotRect().height()), red);
    };
    // More than half the height is enough, so the mark need not be an unbroken line. The other
    // column checked, at 30 s of 120, lies in the middle of the step that wasn't refused.
    QVERIFY(redIn(picture.refusalX(run, run.steps[1])) > picture.plotRect().height() / 2);
    QCOMPARE(redIn(picture.xPixel(30, 120)), 0);
}

void TestRunReport::programNamedLikeAReportFile()
{
    QTemporaryDir tmp;
    RunRecord run = sampleRun(RunRecord::End::Finished);
    // The copy of this program would take the name of the report's own picture. The copy gives
    // way, with program- put before its name, and the picture stays readable as run.png.
    run.programPath = QStringLiteral("/home/op/run.png");
    QString error;
    const QDir dir(RunReport::write(tmp.path(), run, &error));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("program-run.png"))), ProgramBytes);
    QVERIFY(!QImage(dir.filePath(QStringLiteral("run.png"))).isNull());
}

void TestRunReport::programCopyKeepsItsSuffix_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("folder");

    const QString longName(100, QLatin1Char('x'));
    const QString longJapanese(70, QChar(0x6210));
    QTest::newRow("plain") << "/home/op/GaAs buffer.dat"
                           << "GaAs_buffer.dat"
                           << "2026-12-18T190304-GaAs_buffer";
    // The limit of 64 applies to the name before the suffix, so the copy's name has 68 characters,
    // and a cut never takes the .dat away.
    QTest::newRow("long name") << "/home/op/" + longName + ".dat" << longName.left(64) + ".dat"
                               << "2026-12-18T190304-" + longName.left(64);
    // The limit counts characters, not bytes: 64 of these take 192 bytes in UTF-8.
    QTest::newRow("long Japanese name")
        << "/home/op/" + longJapanese + ".dat" << longJapanese.left(64) + ".dat"
        << "2026-12-18T190304-" + longJapanese.left(64);
    QTest::newRow("long name, other suffix")
        << "/home/op/" + longName + ".txt" << longName.left(64) + ".txt"
        << "2026-12-18T190304-" + longName.left(64);
    QTest::newRow("no suffix") << "/home/op/buffer"
                               << "buffer"
                               << "2026-12-18T190304-buffer";
    QTest::newRow("suffix of odd characters") << "/home/op/buffer.d t"
                                              << "buffer.d_t"
                                              << "2026-12-18T190304-buffer";
    // What follows the dot is too long to be kept as a suffix, so the limit covers the whole name:
    // 2 characters for "b." and 62 more. The folder's name still ends at the dot.
    QTest::newRow("a long suffix is part of the name")
        << "/home/op/b." + longName << "b." + longName.left(62) << "2026-12-18T190304-b";
    // A program without a path still gets a name, and the .dat suffix with it.
    QTest::newRow("never saved") << ""
                                 << "unnamed.dat"
                                 << "2026-12-18T190304-unnamed";
}

// However long its name, the copy of the program is still a program file by its suffix.
void TestRunReport::programCopyKeepsItsSuffix()
{
    QFETCH(QString, program);
    QFETCH(QString, copy);
    QFETCH(QString, folder);
    RunRecord run = sampleRun(RunRecord::End::Finished);
    run.programPath = program;
    RecordWriter::Folder report;
    QString error;
    // contents() puts the report together in memory, so /logs need not exist and nothing is
    // written there.
    QVERIFY(RunReport::contents(QStringLiteral("/logs"), run, &report, &error));
    QCOMPARE(report.path, QStringLiteral("/logs/runs/") + folder);
    // The program's copy comes first in the list. value(0) gives an empty entry if the list is
    // empty, so the check fails instead of reading past the end.
    QCOMPARE(report.files.value(0).name, copy);
    QCOMPARE(report.files.value(0).bytes, ProgramBytes);
}

void TestRunReport::unwritableFolderReportsWhere()
{
    QTemporaryDir tmp;
    // An ordinary file where the log folder should be, so that no folder can be made beneath it.
    const QString blocker = tmp.filePath(QStringLiteral("blocker"));
    QFile(blocker).open(QIODevice::WriteOnly);
    QString error;
    // A failed write returns an empty path, and the error begins with the path that could not be
    // written.
    QCOMPARE(RunReport::write(blocker, sampleRun(RunRecord::End::Stopped), &error), QString());
    QVERIFY2(error.startsWith(blocker + QStringLiteral("/runs/")), qPrintable(error));
}

void TestRunReport::comparedWithPreviousRun_data()
{
    QTest::addColumn<QStringList>("withReadings");
    QTest::addColumn<QStringList>("withoutReadings");
    QTest::addColumn<QString>("previous");

    // This run's folder is 2026-12-18T190304-GaAs_buffer.
    QTest::newRow("first run") << QStringList() << QStringList() << QString();
    QTest::newRow("the newest earlier run")
        << QStringList{"2026-12-16T080000-GaAs_buffer", "2026-12-17T093000-GaAs_buffer"}
        << QStringList() << QStringLiteral("2026-12-17T093000-GaAs_buffer");
    // The existing folder has the very name this run would get. It counts as earlier, since a
    // second run in the same second is given the ending -2.
    QTest::newRow("a run in the same second")
        << QStringList{"2026-12-18T190304-GaAs_buffer"} << QStringList()
        << QStringLiteral("2026-12-18T190304-GaAs_buffer");
    QTest::newRow("the second run of a second")
        << QStringList{"2026-12-17T093000-GaAs_buffer-2"} << QStringList()
        << QStringLiteral("2026-12-17T093000-GaAs_buffer-2");
    QTest::newRow("past a run without readings") << QStringList{"2026-12-16T080000-GaAs_buffer"}
                                                 << QStringList{"2026-12-17T093000-GaAs_buffer"}
                                                 << QStringLiteral("2026-12-16T080000-GaAs_buffer");
    QTest::newRow("only runs without readings")
        << QStringList() << QStringList{"2026-12-17T093000-GaAs_buffer"} << QString();
    // Only a number after a hyphen marks another run of the same program. The endings _2 and -x
    // make it a different name, and GaAs is merely the beginning of this one.
    QTest::newRow("other programs")
        << QStringList{"2026-12-17T093000-GaAs", "2026-12-17T093000-GaAs_buffer_2",
                       "2026-12-17T093000-GaAs_buffer-x"}
        << QStringList() << QString();
    QTest::newRow("a later run") << QStringList{"2026-12-19T080000-GaAs_buffer"} << QStringList()
                                 << QString();
}

void TestRunReport::comparedWithPreviousRun()
{
    QFETCH(QStringList, withReadings);
    QFETCH(QStringList, withoutReadings);
    QFETCH(QString, previous);

    QTemporaryDir tmp;
    const RunRecord run = sampleRun(RunRecord::End::Finished);
    // One set of files serves all the earlier folders. Their contents are therefore alike, and the
    // rows differ in the folders' names and in whether readings.csv is there.
    RecordWriter::Folder earlier;
    QString error;
    QVERIFY(RunReport::contents(tmp.path(), run, &earlier, &error));
    for (const QString &name : withReadings + withoutReadings) {
        const QDir dir(tmp.filePath(QStringLiteral("runs/") + name));
        QVERIFY(QDir().mkpath(dir.path()));
        for (const RecordWriter::File &file : earlier.files) {
            if (file.name == QLatin1String("readings.csv") && withoutReadings.contains(name))
                continue;
            QFile out(dir.filePath(file.name));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file.bytes);
        }
    }

    RecordWriter::Folder report;
    QVERIFY2(RunReport::contents(tmp.path(), run, &report, &error), qPrintable(error));
    // The comparison is made as the writer makes it, on its thread before the folder is written.
    QVERIFY(report.prepare);
    // prepare() is handed the folder it belongs to and adds the comparison to its files, so the
    // names are collected after this call.
    report.prepare(&report);
    // Checks the choice of the earlier run on its own; the picture below shows only that one was
    // found. No match gives an empty path.
    QCOMPARE(RunComparison::previousFolder(tmp.filePath(QStringLiteral("runs")),
                                           RunReport::folderName(run)),
             previous.isEmpty() ? QString() : tmp.filePath(QStringLiteral("runs/") + previous));
    QStringList names;
    for (const RecordWriter::File &file : report.files)
        names << file.name;
    QCOMPARE(names.contains(QStringLiteral("compare.png")), !previous.isEmpty());
    if (!previous.isEmpty()) {
        // The comparison is the last file in the list. If those bytes were not a PNG, the image
        // would be null and its size 0 x 0.
        const QImage png = QImage::fromData(report.files.last().bytes, "PNG");
        QCOMPARE(png.size(), QSize(1200, 800));
    }
}

QTEST_MAIN(TestRunReport)
#include "tst_runreport.moc"
