/*
 * Renders a small fixed program through ProgramPicture and checks pixels, time mapping and texts
 * against values worked out by hand. The tests take their model from preview(), which unrolls six
 * table rows into steps lying at 0-60 s, three passes of 30 + 20 s up to 210 s, a hold at 210 s
 * and a last step to 220 s. The expected values in the data tables rest on that schedule, so a
 * changed row time or count there shifts them.
 */
#include "chart/chartcolours.h"
#include "record/programpicture.h"

#include <QtTest>

namespace {

ProgramFile::Row row(double time, const QString &group, int times, const QString &be,
                     bool open = false)
{
    ProgramFile::Row r = ProgramFile::newRow();
    r.time = time;
    r.group = group;
    r.times = times;
    r.temps[0] = be;
    r.shutters[0] = open;
    return r;
}

// 60 s to 420, group A three times (30 s open, 20 s closed), a hold, a refused 10 s step.
ProgramPreview preview()
{
    RampRule::Limits limit;
    limit.maxSetPoint = 800.0;
    // NAN marks a channel with no known reading, so just the first channel has a temperature to
    // start its ramp from.
    QVector<double> readings(ProgramFile::TempFields, NAN);
    readings[0] = 400.0;
    const QString none = ProgramFile::NoGroup;
    return ProgramPreview::build(
        {row(60, none, 1, "420"), row(30, "A", 3, "430", true), row(20, "A", 1, "0"),
         row(-1, none, 1, "0"), row(10, none, 1, "1000"), row(0, none, 1, "0")},
        QVector<RampRule::Limits>(ProgramFile::TempFields, limit), readings);
}

} // namespace

class TestProgramPicture : public QObject
{
    Q_OBJECT

private slots:
    void shutterBars_data();
    void shutterBars();
    void refusedStepIsRed();
    void windowMapsTime();
    void hoverNamesStep_data();
    void hoverNamesStep();
};

void TestProgramPicture::shutterBars_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("open");
    QTest::newRow("first step, closed") << 30.0 << false;
    QTest::newRow("A pass 1, open") << 75.0 << true;
    QTest::newRow("A pass 1, second row") << 100.0 << false;
    QTest::newRow("A pass 3, open") << 175.0 << true;
    QTest::newRow("after the hold") << 215.0 << false;
}

void TestProgramPicture::shutterBars()
{
    QFETCH(double, seconds);
    const ProgramPreview model = preview();
    const ProgramPicture picture;
    const QImage image = picture.render(model, QStringLiteral("test.dat"));
    const QRect bar = picture.shutterBar(0);
    // The pixel is taken at the middle height of the first channel's shutter bar. At 175 s, for
    // example, the third pass of A (160-210 s) is in its 30 s open row, so the channel's colour is
    // expected.
    const QColor pixel = image.pixelColor(picture.xPixel(model, seconds), bar.center().y());
    QTEST(pixel == ChartColours::forChannel(0), "open");
}

void TestProgramPicture::refusedStepIsRed()
{
    const ProgramPreview model = preview();
    const ProgramPicture picture;
    const QImage image = picture.render(model, QString());
    const QRect plot = picture.plotRect();
    // The refused step runs from 210 to 220 s, so this is the column where it starts.
    const int x = picture.xPixel(model, 210.0);
    int red = 0;
    // Leaves out the plot's top and bottom pixel rows. More than half of the plot height must be
    // red, so a thin curve or a label crossing the column cannot pass the test.
    for (int y = plot.top() + 1; y < plot.bottom(); ++y) {
        const QColor c = image.pixelColor(x, y);
        red += c.red() > 180 && c.green() < 60 && c.blue() < 60;
    }
    QVERIFY2(red > plot.height() / 2, qPrintable(QString::number(red)));
    QCOMPARE(ProgramPicture::refusalText(model, model.steps.last().refusals.at(0)),
             QStringLiteral("Be: 1000 deg C above the limit 800"));
}

void TestProgramPicture::windowMapsTime()
{
    const ProgramPreview model = preview();
    ProgramPicture picture;
    QCOMPARE(picture.xPixel(model, 0.0), picture.plotRect().left());
    QCOMPARE(picture.xPixel(model, 220.0), picture.plotRect().right());
    picture.setWindow(60.0, 110.0);
    QCOMPARE(picture.xPixel(model, 60.0), picture.plotRect().left());
    QCOMPARE(picture.xPixel(model, 110.0), picture.plotRect().right());
    // The centre is a whole pixel, so its time is rounded before it is compared with (60 + 110) /
    // 2 = 85.
    QCOMPARE(qRound(picture.secondsAt(model, picture.plotRect().center().x())), 85);
}

void TestProgramPicture::hoverNamesStep_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("first") << 10.0 << "step 1, pass 1 of 1, starts at 0 s";
    QTest::newRow("A second pass") << 120.0 << "step 2, pass 2 of 3, starts at 1 min 50 s";
    QTest::newRow("A last pass, second row")
        << 200.0 << "step 3, pass 3 of 3, starts at 3 min 10 s";
    // The hold is step 4 and takes no time, so 215 s already lies in step 5, which starts at the
    // same 210 s.
    QTest::newRow("after the hold") << 215.0 << "step 5, pass 1 of 1, starts at 3 min 30 s";
    QTest::newRow("past the end") << 300.0 << "";
}

void TestProgramPicture::hoverNamesStep()
{
    QFETCH(double, seconds);
    const ProgramPreview model = preview();
    // A negative step means that the time lies outside the program, which the table states as an
    // empty text.
    const int step = ProgramPicture::stepAt(model, seconds);
    QTEST(step < 0 ? QString() : ProgramPicture::stepText(model, step), "text");
}

QTEST_MAIN(TestProgramPicture)
#include "tst_programpicture.moc"
