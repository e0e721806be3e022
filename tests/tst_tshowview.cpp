#include "base/clock.h"
#include "chart/chartlayout.h"
#include "chart/tshowview.h"
#include "eventcounter.h"
#include "ringpoints.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// With these values x = 101 + 2.93 * (t - 700) and y = 470 - 0.445 * v, cut to whole pixels: v =
// 550 gives 225.25, row 225.
const QSize ViewSize(1010, 510); // plot 101..980 x 25..470
const double Now = 1000.0;       // the default window shows 700..1000 s and 0..1000

const QRgb White = qRgb(255, 255, 255);
const QRgb Black = qRgb(0, 0, 0);
const QRgb Red = qRgb(255, 0, 0);
const QRgb Green = qRgb(0, 255, 0);
const QRgb Blue = qRgb(0, 0, 255);

QImage render(TShowView &view, double now = Now, const QSize &size = ViewSize)
{
    // Format_RGB32 has no transparency, so pixel() returns opaque values that compare equal to the
    // qRgb constants.
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    view.drawChart(&p, size, now);
    return img;
}

int count(const QImage &img, QRgb c, const QRect &area)
{
    int n = 0;
    // bottom() and right() of a QRect are the last row and column inside it, hence <=. The area
    // must lie within the image, since pixel() needs valid coordinates.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += img.pixel(x, y) == c;
    return n;
}

int count(const QImage &img, QRgb c)
{
    return count(img, c, img.rect());
}

// A flat curve of channel ch at value v over 600..1100 s, one sample every 100 s.
void flat(TShowView &view, int ch, double v)
{
    // The samples at 600 and 1100 lie on either side of the default window, so the curve crosses
    // the whole plot.
    for (double t = 600; t <= 1100; t += 100)
        view.addPoint(ch, t, v);
}

} // namespace

class TestTShowView : public QObject
{
    Q_OBJECT
private slots:
    void construction();
    void colourTable_data();
    void colourTable();
    void addPointGrowsBuffers();
    void setSeriesVisibleGrowsFlagsAndRepaints();
    void findIndexOfUnknownChannel();
    void drawingSetsTheMapping();
    void frameIsBlack();
    void gridLines();
    void curvePixels_data();
    void curvePixels();
    void hiddenChannelIsAbsent();
    void curveEnteringFromTheLeft();
    void oldChannelDrawsNothing();
    void curveClippedToThePlot();
    void labelsAreDrawn();
    void paintFollowsTheClock();
};

void TestTShowView::construction()
{
    const TShowView view;
    QCOMPARE(view.defaultSpan, 300.0);
    QCOMPARE(view.span, 300.0);
    QCOMPARE(view.xShift, 0.0);
    QCOMPARE(view.xDrag, 0.0);
    QCOMPARE(view.defaultYSpan, 1000.0);
    QCOMPARE(view.ySpan, 1000.0);
    QCOMPARE(view.yOffset, 0.0);
    QCOMPARE(view.yDrag, 0.0);
    QCOMPARE(view.selected, 0);
    QVERIFY(view.series.isEmpty());
    QVERIFY(view.visible.isEmpty());
    QCOMPARE(view.unitNames, QStringList({"sec", "min", "hour", "day"}));
    QCOMPARE(view.colours.size(), 13);
    QVERIFY(!view.mouse.pressed);
}

void TestTShowView::colourTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("colour");
    const QVector<QColor> table{{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                {230, 230, 0}, {230, 0, 230}, {0, 230, 230}, {180, 230, 0},
                                {180, 0, 230}, {0, 180, 230}, {230, 180, 0}, {230, 0, 180},
                                {0, 230, 180}};
    for (int i = 0; i < table.size(); ++i)
        QTest::addRow("%d", i) << i << table.at(i);
}

void TestTShowView::colourTable()
{
    QFETCH(int, index);
    QFETCH(QColor, colour);
    const TShowView view;
    QCOMPARE(view.colours.at(index), colour);
    QCOMPARE(view.colours.at(index).alpha(), 255);
}

void TestTShowView::addPointGrowsBuffers()
{
    TShowView view;
    // Channel 3 needs buffers 0..3, so one sample makes four; the negative channel further down
    // adds none.
    view.addPoint(3, 1.0, 10.0);
    QCOMPARE(view.series.size(), 4);
    for (int ch = 0; ch < 3; ++ch)
        QVERIFY(view.series.at(ch).points.isEmpty());
    view.addPoint(1, 2.0, 20.0);
    QCOMPARE(view.series.size(), 4);
    QCOMPARE(ringPoints(view.series.at(1).points), QVector<QPointF>{QPointF(2.0, 20.0)});
    view.addPoint(-1, 3.0, 30.0);
    QCOMPARE(view.series.size(), 4);
}

void TestTShowView::setSeriesVisibleGrowsFlagsAndRepaints()
{
    TShowView view;
    view.resize(200, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    EventCounter counter(&view, QEvent::Paint);

    view.setSeriesVisible(2, false);
    QCOMPARE(view.visible, QVector<bool>({true, true, false}));
    QTRY_VERIFY(counter.count > 0);
    view.setSeriesVisible(0, false);
    QCOMPARE(view.visible, QVector<bool>({false, true, false}));
}

void TestTShowView::findIndexOfUnknownChannel()
{
    TShowView view;
    for (int t = 0; t < 5; ++t)
        view.addPoint(0, t, 0);
    // The sample at time 2 is the last one not after 2.5. Channels 1 and -1 have no buffer and
    // give 0 instead of reading out of range.
    QCOMPARE(view.findIndex(0, 2.5), 2);
    QCOMPARE(view.findIndex(1, 2.5), 0);
    QCOMPARE(view.findIndex(-1, 2.5), 0);
}

void TestTShowView::drawingSetsTheMapping()
{
    TShowView view;
    view.xShift = 90;
    view.yOffset = 200;
    // Drawing is what sets coord, so the image itself is not needed. An xShift of 90 moves the
    // window back to 610..910 s, and a yOffset of 200 moves it down to -200..800.
    render(view);
    QCOMPARE(view.coord.toPixelX(910), 980.0);
    QCOMPARE(view.coord.toPixelX(610), 101.0);
    QCOMPARE(view.coord.toPixelY(-200), 470.0);
    QCOMPARE(view.coord.toPixelY(800), 25.0);
}

void TestTShowView::frameIsBlack()
{
    TShowView view;
    const QImage img = render(view);
    for (int y = 25; y <= 470; y += 15) {
        QCOMPARE(img.pixel(101, y), Black);
        QCOMPARE(img.pixel(980, y), Black);
    }
    for (int x = 101; x <= 980; x += 15) {
        QCOMPARE(img.pixel(x, 25), Black);
        QCOMPARE(img.pixel(x, 470), Black);
    }
    // Nothing of the plot strays into the top margin or past the right edge.
    QCOMPARE(count(img, Black, QRect(QPoint(0, 0), QPoint(1009, 23))), 0);
    QCOMPARE(count(img, Black, QRect(QPoint(982, 0), QPoint(1009, 470))), 0);
}

void TestTShowView::gridLines()
{
    TShowView view;
    const QImage img = render(view);
    // Value lines every 100 map to y = trunc(470 - 0.445 v).
    for (int v = 0; v <= 1000; v += 100) {
        const int y = int(470 - 0.445 * v);
        // Columns 102..979 are the 878 between the sides of the frame, so the line must have no
        // gap. For v = 100 the position is 425.5, row 425.
        QCOMPARE(count(img, Black, QRect(QPoint(102, y), QPoint(979, y))), 878);
    }
    // Time lines every minute before now, at x = trunc(101 + 2.93 (300 - 60 j)).
    for (int j = 0; j <= 5; ++j) {
        const int x = int(101 + 879.0 / 300 * (300 - 60 * j));
        // Rows 26..469 make 444. For j = 1 the position is 101 + 2.93 * 240 = 804.2, column 804.
        QCOMPARE(count(img, Black, QRect(QPoint(x, 26), QPoint(x, 469))), 444);
    }
    // Between the lines the plot is empty.
    QCOMPARE(count(img, Black, QRect(QPoint(460, 115), QPoint(620, 157))), 0);
}

void TestTShowView::curvePixels_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("rows");

    QTest::newRow("thin") << 0 << 1;
    QTest::newRow("highlighted") << 1 << 3;
    // There are just buffers 0 and 1 here, so index 9 matches no curve and channel 1 stays thin.
    QTest::newRow("highlight beyond the buffers") << 9 << 1;
}

void TestTShowView::curvePixels()
{
    QFETCH(int, selected);
    QFETCH(int, rows);

    TShowView view;
    flat(view, 1, 550); // y = trunc(470 - 0.445 * 550) = 225
    view.selected = selected;
    const QImage img = render(view);
    // Integer division: 3 rows give 225 - 1 to 225 + 1, and 1 row gives 225 alone.
    const int top = 225 - rows / 2;
    const int bottom = 225 + rows / 2;
    // Steps of 7 from 110 pass through 271 and 278 and so miss the black time line at column 276;
    // the loop ends before the next one at 452. On a time line the check for white would fail.
    for (int x = 110; x < 450; x += 7) {
        for (int y = top - 1; y <= bottom + 1; ++y)
            QCOMPARE(img.pixel(x, y), (y >= top && y <= bottom) ? Red : White);
    }
    QCOMPARE(count(img, Red, QRect(QPoint(0, 0), QPoint(1009, top - 1))), 0);
    QCOMPARE(count(img, Red, QRect(QPoint(0, bottom + 1), QPoint(1009, 509))), 0);
}

void TestTShowView::hiddenChannelIsAbsent()
{
    TShowView view;
    flat(view, 1, 550);
    flat(view, 2, 650);
    view.setSeriesVisible(2, false);
    QImage img = render(view);
    QVERIFY(count(img, Red) > 0);
    QCOMPARE(count(img, Green), 0);

    // Samples keep arriving while hidden; shown again, the whole buffer is drawn.
    view.addPoint(2, 1200, 650);
    view.setSeriesVisible(2, true);
    img = render(view, 1150);
    QCOMPARE(img.pixel(500, int(470 - 0.445 * 650)), Green);
    // With now at 1150, column 975 stands for about 1148 s, between the samples at 1100 and 1200.
    // Green here shows that the sample added while hidden was kept.
    QCOMPARE(img.pixel(975, int(470 - 0.445 * 650)), Green);
}

void TestTShowView::curveEnteringFromTheLeft()
{
    // One segment from (0 s, 0) to (2000 s, 1000): it starts far left of the plot.
    TShowView view;
    // No sample lies within 700..1000 s, so the drawing has to start from the one before the
    // window. The value on the segment is t / 2.
    view.addPoint(3, 0, 0);
    view.addPoint(3, 2000, 1000);
    const QImage img = render(view);
    for (int x = 150; x < 950; x += 50) {
        const double t = 700 + (x - 101) * 300.0 / 879;
        const int y = int(470 - 0.445 * (t / 2));
        // One row either way is allowed, because the rounding of a sloping line is left to the
        // painter.
        QVERIFY2(count(img, Blue, QRect(x, y - 1, 1, 3)) > 0, qPrintable(QString::number(x)));
    }
}

void TestTShowView::oldChannelDrawsNothing()
{
    TShowView view;
    for (int t = 100; t <= 600; t += 50)
        view.addPoint(3, t, 500);
    // The eleven samples end at 600 s, so the search gives the last index, 10, and no segment
    // follows it.
    QCOMPARE(view.findIndex(3, 700), 10);
    QCOMPARE(count(render(view), Blue), 0);
}

void TestTShowView::curveClippedToThePlot()
{
    // Rows 7 and 483 are inside the 510 rows of the image, so it is the clipping to the plot that
    // keeps these curves out, not the image edge.
    TShowView view;
    flat(view, 1, 1040); // above the window: y = 7, in the top margin
    flat(view, 3, -30);  // below the window: y = 483, among the time labels
    const QImage img = render(view);
    QCOMPARE(count(img, Red), 0);
    QCOMPARE(count(img, Blue), 0);
}

void TestTShowView::labelsAreDrawn()
{
    TShowView view;
    const QImage img = render(view);
    const ChartLayout l = ChartLayout::forSize(ViewSize);
    auto inked = [&](const QRectF &box) {
        return box.toRect().width() * box.toRect().height() -
               count(img, White, box.toRect().intersected(img.rect()));
    };
    QVERIFY(inked(l.valueLabelBox(int(470 - 0.445 * 500))) > 0);
    QVERIFY(inked(l.timeLabelBox(980)) > 0);
    QVERIFY(inked(l.unitLabelBox()) > 0);
    // Between the labels the margins stay blank.
    QCOMPARE(inked(QRectF(0, 0, 1010, 20)), 0);
    // Rows 255..269 lie between the value lines for 500 at row 247 and for 400 at row 292.
    QCOMPARE(inked(QRectF(0, 255, 90, 15)), 0);
}

void TestTShowView::paintFollowsTheClock()
{
    const qint64 start = Q_INT64_C(1700000000000);
    // The clock counts milliseconds: 1000000 after start is 1000 s, equal to Now, so the positions
    // used above hold here too.
    Clock::setTestTime(start + 1000000);
    TShowView view;
    view.setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    view.startTime = start;
    view.resize(ViewSize);
    QCOMPARE(view.nowSeconds(), Now);
    flat(view, 1, 550);

    // grab() paints the widget into a pixmap without the window being shown.
    QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.pixel(500, 225), Red);

    // Ten minutes later the window lies after the last sample.
    Clock::advance(600000);
    // Now is 1600 s and the window 1300..1600 s, while the samples end at 1100 s.
    shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(count(shot, Red), 0);
    QCOMPARE(view.coord.toPixelX(1600), 980.0);
    Clock::useSystemTime();
}

QTEST_MAIN(TestTShowView)
#include "tst_tshowview.moc"
