/*
 * Checks the numbers behind a chart without drawing one: the pixel layout for a given widget size,
 * and the grid steps, tick positions and label texts for a given time and value window. Qt Test
 * pairs each test slot with the slot of the same name ending in _data and runs it once per row.
 * Both classes under test are reached through static functions that return a filled object, so the
 * tests share no state and may run in any order.
 */
#include "chart/charticks.h"
#include "chart/chartlayout.h"

#include <QtTest>

#include <cmath>

class TestChartTicks : public QObject
{
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void labelBoxes();
    void timeUnits_data();
    void timeUnits();
    void valueSteps_data();
    void valueSteps();
    void defaultWindow();
    void windowShiftedBack();
    void valuesBeyondTheWindow_data();
    void valuesBeyondTheWindow();
    void lostPrecisionStaysBounded_data();
    void lostPrecisionStaysBounded();
    void labelFormat_data();
    void labelFormat();
};

void TestChartTicks::layout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QVector<int>>("expected"); // L, R, T, B, plot w, plot h, Xr, Yb, gx, gy

    // The margins follow the size with fractions dropped: 1010 / 10 gives 101 on the left, 510 /
    // 20 gives 25 on top. The plot takes the rest, 1010 - 101 - 30 = 879 wide, and its right edge
    // is 101 + 879 = 980.
    QTest::newRow("1010 x 510") << QSize(1010, 510)
                                << QVector<int>{101, 30, 25, 40, 879, 445, 980, 470, 20, 10};
    QTest::newRow("1000 x 500") << QSize(1000, 500)
                                << QVector<int>{100, 30, 25, 40, 870, 435, 970, 460, 20, 10};
    // At 40 pixels the label steps gx and gy truncate to 0, while the margins and the 35 x 35 plot
    // still add up to the full size.
    QTest::newRow("tiny, no label steps")
        << QSize(40, 40) << QVector<int>{4, 1, 2, 3, 35, 35, 39, 37, 0, 0};
}

void TestChartTicks::layout()
{
    QFETCH(QSize, size);
    QFETCH(QVector<int>, expected);

    const ChartLayout l = ChartLayout::forSize(size);
    const QVector<int> got{l.left,       l.right, l.top, l.bottom, l.plotWidth,
                           l.plotHeight, l.xr,    l.yb,  l.gx,     l.gy};
    QCOMPARE(got, expected);
    // A QRect built from two points includes both corners, so the clip reaches one pixel beyond
    // the plot on the left and top and takes in xr and yb themselves.
    QCOMPARE(l.plotClip(), QRect(QPoint(l.left - 1, l.top - 1), QPoint(l.xr, l.yb)));
}

void TestChartTicks::labelBoxes()
{
    const ChartLayout l = ChartLayout::forSize(QSize(1010, 510));
    // The box is centred on the tick's y: 247 - 5 = 242 with a height of 10. It ends at 81, one gx
    // of 20 pixels before the plot's left edge at 101.
    const QRectF value = l.valueLabelBox(247);
    QCOMPARE(value, QRectF(0, 242, 81, 10));
    QCOMPARE(l.left - value.right(), 20.0);
    QCOMPARE(l.timeLabelBox(980), QRectF(880, 475, 200, 10));
    QCOMPARE(l.unitLabelBox(), QRectF(880, 486, 110, 10));
}

void TestChartTicks::timeUnits_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<int>("unitIndex");
    QTest::addColumn<double>("divisor");
    QTest::addColumn<double>("step");

    // The rows sit on both sides of each switch. A step grows tenfold once the span holds about
    // 31.6 (10 to the power 1.5) of the smaller ones: 31.6 x 60 s is about 1897 s. Hours and days
    // start from half a unit, so hours switch near 31.6 x 1800 s = 56921 s.
    QTest::newRow("1 s") << 1.0 << 0 << 1.0 << 1.0;
    QTest::newRow("31 s") << 31.0 << 0 << 1.0 << 1.0;
    QTest::newRow("32 s") << 32.0 << 0 << 1.0 << 10.0;
    QTest::newRow("just below 300 s") << 299.9 << 0 << 1.0 << 10.0;
    QTest::newRow("300 s is minutes") << 300.0 << 1 << 60.0 << 60.0;
    QTest::newRow("1896 s") << 1896.0 << 1 << 60.0 << 60.0;
    QTest::newRow("1898 s") << 1898.0 << 1 << 60.0 << 600.0;
    QTest::newRow("just below 7200 s") << 7199.0 << 1 << 60.0 << 600.0;
    QTest::newRow("7200 s is hours") << 7200.0 << 2 << 3600.0 << 1800.0;
    QTest::newRow("56920 s") << 56920.0 << 2 << 3600.0 << 1800.0;
    QTest::newRow("56922 s") << 56922.0 << 2 << 3600.0 << 18000.0;
    QTest::newRow("just below 259200 s") << 259199.0 << 2 << 3600.0 << 18000.0;
    QTest::newRow("259200 s is days") << 259200.0 << 3 << 86400.0 << 43200.0;
    QTest::newRow("1366103 s") << 1366103.0 << 3 << 86400.0 << 43200.0;
    QTest::newRow("1366105 s") << 1366105.0 << 3 << 86400.0 << 432000.0;
    QTest::newRow("30 days") << 2592000.0 << 3 << 86400.0 << 432000.0;
}

void TestChartTicks::timeUnits()
{
    QFETCH(double, span);
    QFETCH(int, unitIndex);
    QFETCH(double, divisor);
    QFETCH(double, step);

    // Later than the longest span, 2592000 s, so the window's start stays positive in each row.
    const double now = 5e6;
    const ChartTicks t = ChartTicks::compute(span, now, now - span, now, 0, 1000);
    QCOMPARE(t.unitIndex, unitIndex);
    QCOMPARE(t.unitDivisor, divisor);
    QCOMPARE(t.timeStep, step);
}

void TestChartTicks::valueSteps_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("step");

    // The step changes at powers of ten times the square root of ten: 316 still gives 10, 317
    // gives 100. A height of 1 keeps the step at 1 and does not go down to 0.1.
    QTest::newRow("1") << 1.0 << 1.0;
    QTest::newRow("31") << 31.0 << 1.0;
    QTest::newRow("32") << 32.0 << 10.0;
    QTest::newRow("316") << 316.0 << 10.0;
    QTest::newRow("317") << 317.0 << 100.0;
    QTest::newRow("1000") << 1000.0 << 100.0;
    QTest::newRow("3162") << 3162.0 << 100.0;
    QTest::newRow("3163") << 3163.0 << 1000.0;
}

void TestChartTicks::valueSteps()
{
    QFETCH(double, height);
    QFETCH(double, step);
    QCOMPARE(ChartTicks::compute(300, 1000, 700, 1000, 0, height).valueStep, step);
}

void TestChartTicks::defaultWindow()
{
    const ChartTicks t = ChartTicks::compute(300, 1000, 700, 1000, 0, 1000);
    QCOMPARE(t.valueStep, 100.0);
    QCOMPARE(t.valueLabels(), QStringList({"0", "100", "200", "300", "400", "500", "600", "700",
                                           "800", "900", "1000"}));
    QCOMPARE(t.unitIndex, 1);
    QCOMPARE(t.timeStep, 60.0);
    // Tick times count seconds back from now, not positions on the axis; the labels are these
    // times divided by the unit, so 300 / 60 reads 5.
    QCOMPARE(t.times, QVector<double>({0, 60, 120, 180, 240, 300}));
    QCOMPARE(t.timeLabels(), QStringList({"0", "1", "2", "3", "4", "5"}));
}

void TestChartTicks::windowShiftedBack()
{
    // The right edge lies 90 s before now: tick 1 is out of the plot, tick 6 inside.
    const ChartTicks t = ChartTicks::compute(300, 1000, 610, 910, 0, 1000);
    // The window covers ages 90 to 390 s. Dropping the fractions of 90 / 60 and 390 / 60 gives
    // ticks 1 and 6, that is 60 and 360 s.
    QCOMPARE(t.times.first(), 60.0);
    QCOMPARE(t.times.last(), 360.0);
    QCOMPARE(t.timeLabels(), QStringList({"1", "2", "3", "4", "5", "6"}));
}

void TestChartTicks::valuesBeyondTheWindow_data()
{
    QTest::addColumn<double>("ymin");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");

    // The ends are cut toward zero to whole steps of 100: 250 starts at 200, below the window, and
    // a top of -250 ends at -200, above it.
    QTest::newRow("positive ymin, first tick below it") << 250.0 << 200.0 << 1200.0;
    QTest::newRow("negative ymax, last tick above it") << -1250.0 << -1200.0 << -200.0;
    QTest::newRow("around zero") << -450.0 << -400.0 << 500.0;
}

void TestChartTicks::valuesBeyondTheWindow()
{
    QFETCH(double, ymin);
    QFETCH(double, first);
    QFETCH(double, last);

    const ChartTicks t = ChartTicks::compute(300, 1000, 700, 1000, ymin, ymin + 1000);
    QCOMPARE(t.values.first(), first);
    QCOMPARE(t.values.last(), last);
    // A tick at negative zero would print as "-0" with the usual number formatting.
    QVERIFY(!t.valueLabels().contains(QStringLiteral("-0")));
}

void TestChartTicks::lostPrecisionStaysBounded_data()
{
    QTest::addColumn<double>("ymin");
    QTest::addColumn<double>("ymax");

    // Next to 1e20 a double cannot hold the added 1, so ymin and ymax are equal and the height is
    // 0.
    QTest::newRow("offset far beyond the height") << 1e20 << 1e20 + 1;
    QTest::newRow("infinite height") << 0.0 << double(INFINITY);
    QTest::newRow("not a number") << double(NAN) << double(NAN);
    // The height of 10 is harmless, but a tick index near 1e12 does not fit in a 32-bit int.
    QTest::newRow("beyond int") << 1e12 << 1e12 + 10;
}

void TestChartTicks::lostPrecisionStaysBounded()
{
    QFETCH(double, ymin);
    QFETCH(double, ymax);

    const ChartTicks t = ChartTicks::compute(300, 1000, 700, 1000, ymin, ymax);
    // The bound guards against an endless or huge tick loop; an empty list passes as well.
    QVERIFY(t.values.size() <= 40);
    for (double v : t.values)
        QVERIFY(std::isfinite(v));
}

void TestChartTicks::labelFormat_data()
{
    QTest::addColumn<double>("v");
    QTest::addColumn<QString>("text");

    QTest::newRow("whole") << 100.0 << "100";
    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("negative") << -200.0 << "-200";
    QTest::newRow("six digits") << 123456.0 << "123456";
    // Labels carry six significant digits, so the seventh forces the exponent form and rounds
    // 1.234567 to 1.23457.
    QTest::newRow("seven digits") << 1234567.0 << "1.23457e+06";
}

void TestChartTicks::labelFormat()
{
    QFETCH(double, v);
    QFETCH(QString, text);
    QCOMPARE(ChartTicks::label(v), text);
}

QTEST_GUILESS_MAIN(TestChartTicks)
#include "tst_chartticks.moc"
