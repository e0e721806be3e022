// What the chart draws over what: the generated chart as it has always been drawn, the
// measured chart's curves over its grid, and the value axis fitted to the readings.
#include "chart/chartlayout.h"
#include "chart/tshowview.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QtTest>

#include <cmath>

namespace {

const QSize ViewSize(1010, 510); // plot 101..980 x 25..470
const double Now = 1000.0;       // the default window shows 700..1000 s and 0..1000

const QRgb Black = qRgb(0, 0, 0);
const QRgb Red = qRgb(255, 0, 0);

QImage render(TShowView &view, double now = Now)
{
    QImage img(ViewSize, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    view.drawChart(&p, ViewSize, now);
    return img;
}

// The plot with its frame: the part of the picture no label's font reaches.
QImage plotArea(const QImage &img)
{
    return img.copy(ChartLayout::forSize(ViewSize).plotClip());
}

// Five channels of the generated signal's kinds over 0..1100 s, a sample every 2 s: one held
// on a grid value, a wave, a ramp, a step and a hidden one; the wave is highlighted.
void fillScene(TShowView &view)
{
    for (double t = 0; t <= 1100; t += 2) {
        view.addPoint(0, t, 600.0);
        view.addPoint(1, t, 300.0);
        view.addPoint(2, t, 450.0 + 200.0 * std::sin(t / 20.0));
        view.addPoint(3, t, 100.0 + 0.7 * t);
        view.addPoint(4, t, t < 850 ? 200.0 : 650.0);
        view.addPoint(5, t, 800.0);
    }
    view.setSeriesVisible(5, false);
    view.selected = 2;
}

QString dataFile(const QString &name)
{
    return QStringLiteral(KOVREL_TEST_DATA_DIR "/") + name;
}

// A flat curve of channel ch at value v over 600..1100 s, one sample every 10 s.
void flat(TShowView &view, int ch, double v)
{
    for (double t = 600; t <= 1100; t += 10)
        view.addPoint(ch, t, v);
}

} // namespace

class TestChartLayers : public QObject
{
    Q_OBJECT
private slots:
    void generatedChartAsBefore_data();
    void generatedChartAsBefore();
    void curveOnAGridLine_data();
    void curveOnAGridLine();
    void fittedValueAxis_data();
    void fittedValueAxis();
    void fittedAxisFollowsTheReadings();
    void rightButtonTakesOverTheFittedAxis();
};

void TestChartLayers::generatedChartAsBefore_data()
{
    QTest::addColumn<double>("yOffset");
    QTest::addColumn<double>("ySpan");
    QTest::addColumn<double>("xShift");
    QTest::addColumn<double>("span");
    QTest::addColumn<QString>("picture");

    QTest::newRow("default window")
        << 0.0 << 1000.0 << 0.0 << 300.0 << QStringLiteral("chart-generated-default.png");
    QTest::newRow("values 550..650, 2 min shifted back")
        << -550.0 << 100.0 << 30.0 << 120.0 << QStringLiteral("chart-generated-zoomed.png");
}

// The pictures were drawn by the chart before the measured chart's layering and fitting
// existed; the generated chart keeps every pixel of them.
void TestChartLayers::generatedChartAsBefore()
{
    QFETCH(double, yOffset);
    QFETCH(double, ySpan);
    QFETCH(double, xShift);
    QFETCH(double, span);
    QFETCH(QString, picture);

    TShowView view;
    fillScene(view);
    view.yOffset = yOffset;
    view.ySpan = ySpan;
    view.xShift = xShift;
    view.span = span;
    QImage expected(dataFile(picture));
    QVERIFY2(!expected.isNull(), qPrintable(dataFile(picture)));
    expected = expected.convertToFormat(QImage::Format_RGB32);
    const QImage drawn = plotArea(render(view));
    QCOMPARE(drawn.size(), expected.size());
    QCOMPARE(drawn, expected);
}

void TestChartLayers::curveOnAGridLine_data()
{
    QTest::addColumn<bool>("gridUnderCurves");
    QTest::addColumn<double>("value");
    QTest::addColumn<QRgb>("onTheLine");

    QTest::newRow("generated: 600 under its line") << false << 600.0 << Black;
    QTest::newRow("generated: 100 under its line") << false << 100.0 << Black;
    QTest::newRow("measured: 600 over its line") << true << 600.0 << Red;
    QTest::newRow("measured: 100 over its line") << true << 100.0 << Red;
}

void TestChartLayers::curveOnAGridLine()
{
    QFETCH(bool, gridUnderCurves);
    QFETCH(double, value);
    QFETCH(QRgb, onTheLine);

    TShowView view;
    view.gridUnderCurves = gridUnderCurves;
    flat(view, 1, value);
    view.selected = -1;
    const QImage img = render(view);
    const int y = ChCoord::truncPixel(view.coord.toPixelY(value));
    const ChartLayout l = ChartLayout::forSize(ViewSize);
    int curvePixels = 0;
    for (int x = l.left + 1; x < l.xr; ++x) {
        // The time lines cross the value line: the curve passes over them as well.
        QCOMPARE(img.pixel(x, y), onTheLine);
        curvePixels += img.pixel(x, y) == Red;
    }
    QCOMPARE(curvePixels, onTheLine == Red ? l.xr - l.left - 1 : 0);
    // The labels keep the grid's black, whatever curve was drawn last.
    int redLabelPixels = 0;
    for (int row = 0; row < ViewSize.height(); ++row)
        for (int x = 0; x < l.left - 1; ++x)
            redLabelPixels += qRed(img.pixel(x, row)) > 2 * qGreen(img.pixel(x, row)) + 20;
    QCOMPARE(redLabelPixels, 0);
}

void TestChartLayers::fittedValueAxis_data()
{
    QTest::addColumn<QVector<double>>("readings");
    QTest::addColumn<double>("ymin");
    QTest::addColumn<double>("ymax");

    QTest::newRow("25 to 100") << QVector<double>{25, 40, 60, 100, 80} << 20.0 << 110.0;
    QTest::newRow("held at 600") << QVector<double>{600, 600, 600} << 595.0 << 605.0;
    QTest::newRow("below zero") << QVector<double>{-50, -10} << -60.0 << 0.0;
    QTest::newRow("gaps without readings")
        << QVector<double>{NAN, 300, NAN, 700, NAN} << 200.0 << 800.0;
    QTest::newRow("no readings: as it was") << QVector<double>{NAN, NAN} << 0.0 << 1000.0;
}

void TestChartLayers::fittedValueAxis()
{
    QFETCH(QVector<double>, readings);
    QFETCH(double, ymin);
    QFETCH(double, ymax);

    TShowView view;
    view.gridUnderCurves = true;
    view.fitValues = true;
    // Channel 2 spreads its readings over the window; hidden channel 3 and the readings of
    // channel 1 long before the window take no part.
    for (int i = 0; i < readings.size(); ++i)
        view.addPoint(2, 710.0 + 280.0 * i / qMax(1, readings.size() - 1), readings.at(i));
    view.addPoint(3, 800.0, 5000.0);
    view.setSeriesVisible(3, false);
    view.addPoint(1, 100.0, -3000.0);
    render(view);
    QCOMPARE(-view.yOffset - view.yDrag, ymin);
    QCOMPARE(-view.yOffset - view.yDrag + view.ySpan, ymax);
}

void TestChartLayers::fittedAxisFollowsTheReadings()
{
    TShowView view;
    view.gridUnderCurves = true;
    view.fitValues = true;
    for (double t = 700; t <= 1000; t += 10)
        view.addPoint(1, t, 25.0 + 75.0 * (t - 700) / 300);
    QImage img = render(view);
    QCOMPARE(-view.yOffset, 20.0);
    QCOMPARE(view.ySpan, 90.0);
    // Readings of 25..100 fill most of the plot's height instead of lying on its bottom.
    int top = ViewSize.height();
    int bottom = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (img.pixel(x, y) == Red) {
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    const ChartLayout l = ChartLayout::forSize(ViewSize);
    QVERIFY2(bottom - top > l.plotHeight * 3 / 4,
             qPrintable(QStringLiteral("%1..%2").arg(top).arg(bottom)));

    // Five minutes later the window holds the readings of 1010..1310 s only: the axis follows
    // what is shown.
    for (double t = 1010; t <= 1310; t += 10)
        view.addPoint(1, t, 600.0);
    render(view, 1310.0);
    QCOMPARE(-view.yOffset, 595.0);
    QCOMPARE(view.ySpan, 10.0);
}

void TestChartLayers::rightButtonTakesOverTheFittedAxis()
{
    TShowView view;
    view.resize(ViewSize);
    view.gridUnderCurves = true;
    view.fitValues = true;
    view.defaultFitValues = true;
    flat(view, 1, 600.0);
    render(view);
    QCOMPARE(view.ySpan, 10.0);

    // A right-button drag moves the fitted window and leaves it where the operator put it.
    const QPoint at(500, 200);
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    QVERIFY(!view.fitValues);
    QCOMPARE(view.ySpan, 10.0);
    QCOMPARE(view.yOffset, -595.0);
    QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &release);
    render(view);
    QCOMPARE(view.ySpan, 10.0);
    QCOMPARE(view.yOffset, -595.0);

    // A double-click gives the axis back to the readings.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &twice);
    QVERIFY(view.fitValues);
    render(view);
    QCOMPARE(view.yOffset, -595.0);
    QCOMPARE(view.ySpan, 10.0);
}

QTEST_MAIN(TestChartLayers)
#include "tst_chartlayers.moc"
