/*
 * Checks the mapping between chart data and pixels, and the drawing of text scaled to fit a box.
 * The mapping tests set a pixel rectangle and a data range, then compare single conversions both
 * ways, the limits of truncation to int, and the axis objects that repeat the same mapping. The
 * text tests paint into an image through the class, paint the expected result into a second image
 * with a known font, and compare the two pixel by pixel. Each test builds its own coordinate
 * object, painter and images.
 */
#include "chart/chcoord.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

class TestChCoord : public QObject
{
    Q_OBJECT
private slots:
    void mappings_data();
    void mappings();
    void freshObjectHasNoMapping();
    void truncPixel_data();
    void truncPixel();
    void axesMapAsToPixel_data();
    void axesMapAsToPixel();
    void fittedText_data();
    void fittedText();
    void fittedTextWithPixelSizedFont();
    void fittedTextMinimumSize_data();
    void fittedTextMinimumSize();
};

namespace {

// Tells mappings() which conversion a row exercises; it travels through the data table as an int.
enum Mapping
{
    PixelX,
    PixelY,
    DataX,
    DataY
};

QFont pointFont(double pt)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(pt);
    return f;
}

// A new QImage has undefined pixels, so it must be filled before two images can be compared.
QImage blank()
{
    QImage img(600, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// Measuring and drawing must use the same text and flags, or the expected picture would not match.
const QString Sample = QStringLiteral("0.5 min");
const int Flags = Qt::AlignLeft | Qt::AlignTop;

} // namespace

void TestChCoord::mappings_data()
{
    QTest::addColumn<QRectF>("pixels"); // left, top, right, bottom as x, y, width, height edges
    QTest::addColumn<QRectF>("range");  // xmin, ymin, xmax, ymax likewise
    QTest::addColumn<int>("mapping");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("expected");

    // Here one unit of time is 800 / 400 = 2 pixels, so 150 lands on 100 + 300 = 400. Values run
    // upwards while pixels run downwards: 1000 units take 500 pixels, and pixel 600, 100 below the
    // plot, reads as -200.
    const QRectF px(QPointF(100, 0), QPointF(900, 500));
    const QRectF data(QPointF(0, 0), QPointF(400, 1000));
    QTest::newRow("time 150 to pixel") << px << data << int(PixelX) << 150.0 << 400.0;
    QTest::newRow("pixel 400 to time") << px << data << int(DataX) << 400.0 << 150.0;
    QTest::newRow("left edge") << px << data << int(PixelX) << 0.0 << 100.0;
    QTest::newRow("right edge") << px << data << int(PixelX) << 400.0 << 900.0;
    QTest::newRow("fractional pixel") << px << data << int(PixelX) << 0.25 << 100.5;
    QTest::newRow("left of the plot, no clamp") << px << data << int(PixelX) << -100.0 << -100.0;
    QTest::newRow("right of the plot, no clamp") << px << data << int(PixelX) << 500.0 << 1100.0;
    QTest::newRow("value 0 at the bottom") << px << data << int(PixelY) << 0.0 << 500.0;
    QTest::newRow("value 1000 at the top") << px << data << int(PixelY) << 1000.0 << 0.0;
    QTest::newRow("pixel 250 to value") << px << data << int(DataY) << 250.0 << 500.0;
    QTest::newRow("below the plot, no clamp") << px << data << int(DataY) << 600.0 << -200.0;

    // Neither range starts at 0 here. Value 0 lies 200 above the bottom, 200 x 445 / 1000 = 89
    // pixels, hence 470 - 89 = 381.
    const QRectF view(QPointF(101, 25), QPointF(980, 470));
    const QRectF window(QPointF(700, -200), QPointF(1000, 800));
    QTest::newRow("shifted window, now") << view << window << int(PixelX) << 1000.0 << 980.0;
    QTest::newRow("shifted window, value 0") << view << window << int(PixelY) << 0.0 << 381.0;
    QTest::newRow("shifted window, bottom") << view << window << int(DataY) << 470.0 << -200.0;
}

void TestChCoord::mappings()
{
    QFETCH(QRectF, pixels);
    QFETCH(QRectF, range);
    QFETCH(int, mapping);
    QFETCH(double, input);
    QFETCH(double, expected);

    ChCoord c;
    // The rectangles only carry four edges. QRectF::right() and bottom() return the exact edges,
    // without the offset of one that QRect has.
    c.setPixelRect(pixels.left(), pixels.top(), pixels.right(), pixels.bottom());
    c.setRange(range.left(), range.top(), range.right(), range.bottom());
    double got = 0;
    switch (mapping) {
    case PixelX:
        got = c.toPixelX(input);
        break;
    case PixelY:
        got = c.toPixelY(input);
        break;
    case DataX:
        got = c.toDataX(input);
        break;
    case DataY:
        got = c.toDataY(input);
        break;
    }
    QCOMPARE(got, expected);
}

void TestChCoord::freshObjectHasNoMapping()
{
    const ChCoord c;
    // Before a pixel rectangle and a range are set, the result is infinite or not a number, so it
    // cannot pass for a real coordinate.
    QVERIFY(!std::isfinite(c.toDataX(10)));
    QVERIFY(!std::isfinite(c.toDataY(10)));
}

void TestChCoord::truncPixel_data()
{
    QTest::addColumn<double>("v");
    QTest::addColumn<int>("expected");
    QTest::newRow("positive") << 2.7 << 2;
    QTest::newRow("negative toward zero") << -2.7 << -2;
    QTest::newRow("whole") << 980.0 << 980;
    // Converting a double that does not fit in an int is undefined in C++, so values far out stop
    // at plus or minus 2^30, infinity included.
    QTest::newRow("far right") << 1e15 << (1 << 30);
    QTest::newRow("far left") << -1e15 << -(1 << 30);
    QTest::newRow("infinite") << double(INFINITY) << (1 << 30);
}

void TestChCoord::truncPixel()
{
    QFETCH(double, v);
    QFETCH(int, expected);
    QCOMPARE(ChCoord::truncPixel(v), expected);
}

void TestChCoord::fittedText_data()
{
    QTest::addColumn<double>("painterPt");
    QTest::addColumn<double>("fontPt");
    QTest::addColumn<double>("boxW"); // box size as multiples of the measured text
    QTest::addColumn<double>("boxH");
    QTest::addColumn<int>("fit");
    QTest::addColumn<int>("drawnPt");

    // The scale is the smaller of the two box ratios, applied to the font's points and truncated:
    // 4.0 and 0.5 turn 10 points into 5.
    QTest::newRow("twice the text doubles") << 10.0 << 10.0 << 2.0 << 2.0 << 1 << 20;
    QTest::newRow("half as high halves") << 10.0 << 10.0 << 4.0 << 0.5 << 1 << 5;
    QTest::newRow("half as wide halves") << 10.0 << 10.0 << 0.5 << 4.0 << 1 << 5;
    // 4 x 0.2 = 0.8 truncates to 0, which is no usable size, so the font stays at 4 points.
    QTest::newRow("truncating to 0 keeps the size") << 10.0 << 4.0 << 0.2 << 4.0 << 1 << 4;
    // The text is measured at the painter's 10 points, not at the font's 20. The box is twice that
    // measure, so 20 becomes 40; measured at 20 points it would have stayed at 20.
    QTest::newRow("measured with the painter's font") << 10.0 << 20.0 << 2.0 << 2.0 << 1 << 40;
    QTest::newRow("no fit draws the font as it is") << 10.0 << 12.0 << 2.0 << 2.0 << 0 << 12;
    // Only a fit of 1 scales among the values tried; with 2 the 12 points stay although the box is
    // too small.
    QTest::newRow("fit 2 is no fit") << 10.0 << 12.0 << 0.5 << 0.5 << 2 << 12;
}

void TestChCoord::fittedText()
{
    QFETCH(double, painterPt);
    QFETCH(double, fontPt);
    QFETCH(double, boxW);
    QFETCH(double, boxH);
    QFETCH(int, fit);
    QFETCH(int, drawnPt);

    QImage fitted = blank();
    QPainter p(&fitted);
    p.setFont(pointFont(painterPt));
    const QRectF text = p.boundingRect(QRectF(0, 0, 1000, 1000), Flags, Sample);
    const QRectF box(20, 30, text.width() * boxW, text.height() * boxH);

    const ChCoord c;
    const QRectF br = c.drawFittedText(&p, box, pointFont(fontPt), Flags, fit, Sample);
    // The returned rectangle has the size measured with the painter's font before the call, not
    // the size drawn, and starts at the box's bottom left corner, where a caller can place the
    // next line.
    QCOMPARE(br.size(), text.size());
    QCOMPARE(br.topLeft(), QPointF(box.x(), box.y() + box.height()));
    // The painter is left with the caller's font at its own size, neither the scaled font nor the
    // one set before the call.
    QCOMPARE(p.font().pointSizeF(), fontPt);
    p.end();

    QImage expected = blank();
    QPainter q(&expected);
    QFont drawn = pointFont(drawnPt);
    q.setFont(drawn);
    q.drawText(box, Flags, Sample);
    q.end();
    // Without this, two empty images would count as a match.
    QVERIFY(fitted != blank());
    QCOMPARE(fitted, expected);

    // Where the size should change, the picture must also differ from the unscaled one. Rows that
    // keep the size would fail this, so they skip it.
    if (drawnPt != int(fontPt)) {
        QImage unscaled = blank();
        QPainter u(&unscaled);
        u.setFont(pointFont(fontPt));
        u.drawText(box, Flags, Sample);
        u.end();
        QVERIFY(fitted != unscaled);
    }
}

void TestChCoord::fittedTextWithPixelSizedFont()
{
    QImage img = blank();
    QPainter p(&img);
    QFont f(QStringLiteral("DejaVu Sans"));
    // A font set in pixels reports a point size of -1, so there are no points to scale and it must
    // come through unchanged.
    f.setPixelSize(14);
    const ChCoord c;
    c.drawFittedText(&p, QRectF(10, 10, 200, 50), f, Flags, 1, Sample);
    QCOMPARE(p.font().pixelSize(), 14);
}

void TestChCoord::fittedTextMinimumSize_data()
{
    QTest::addColumn<double>("boxH");     // box height as a multiple of the measured text
    QTest::addColumn<int>("fontPixels");  // the caller's font in pixels; 0: 10 points
    QTest::addColumn<int>("drawnPixels"); // 0: as fitted

    // 10 points are 13.3 pixels on the image: half as high is 5 points, 6.7 pixels.
    QTest::newRow("fitted below the minimum") << 0.5 << 0 << 9;
    QTest::newRow("fitted above the minimum") << 2.0 << 0 << 0;
    // A pixel font is not scaled to the box, yet its 6 pixels are still raised to the minimum of
    // 9.
    QTest::newRow("pixel font, no fit possible") << 0.5 << 6 << 9;
}

// A box too small for a readable text still gets it whole, at the minimum size, about the
// box's alignment; the painter keeps the caller's font.
void TestChCoord::fittedTextMinimumSize()
{
    QFETCH(double, boxH);
    QFETCH(int, fontPixels);
    QFETCH(int, drawnPixels);

    QFont font = pointFont(10);
    if (fontPixels > 0)
        font.setPixelSize(fontPixels);
    const int flags = Qt::AlignRight | Qt::AlignVCenter;
    QImage drawn = blank();
    QPainter p(&drawn);
    p.setFont(pointFont(10));
    const QRectF text = p.boundingRect(QRectF(0, 0, 1000, 1000), flags, Sample);
    // The box is four times as wide as the text, so the height alone decides the scale.
    const QRectF box(20, 30, text.width() * 4, text.height() * boxH);
    const ChCoord c;
    c.drawFittedText(&p, box, font, flags, 1, Sample, 9);
    // One of the two sizes is -1, depending on how the font was set; comparing both also shows
    // that its kind was kept.
    QCOMPARE(p.font().pointSizeF(), font.pointSizeF());
    QCOMPARE(p.font().pixelSize(), font.pixelSize());
    p.end();

    QImage expected = blank();
    QPainter q(&expected);
    if (drawnPixels > 0) {
        QFont f = font;
        f.setPixelSize(drawnPixels);
        q.setFont(f);
        // At 9 pixels the text is taller than the box, and drawText would cut it off at the edges
        // without this flag.
        q.drawText(box, flags | Qt::TextDontClip, Sample);
    } else {
        q.setFont(pointFont(10));
        // Above the minimum the result must equal a call that passes no minimum at all.
        c.drawFittedText(&q, box, font, flags, 1, Sample);
    }
    q.end();
    QCOMPARE(drawn, expected);
}

void TestChCoord::axesMapAsToPixel_data()
{
    QTest::addColumn<quint32>("seed");
    // Fixed seeds let a failing row be run again by its name.
    for (quint32 seed = 1; seed <= 8; ++seed)
        QTest::addRow("%u", seed) << seed;
}

// The curves map their samples with the axes; the numbers must be the very same.
void TestChCoord::axesMapAsToPixel()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    // Gives a number from -scale / 2 up to scale / 2. In the pixel rectangle below, the offsets
    // keep left under 200 and right at 880 or more, so the width cannot reach 0.
    auto any = [&rng](double scale) { return (rng.generateDouble() - 0.5) * scale; };
    ChCoord c;
    c.setPixelRect(any(200) + 100, any(100) + 25, any(200) + 980, any(100) + 470);
    const double xmin = any(1e6);
    const double ymin = any(2000);
    // The time span runs from 1 to 10^7. The height may come out negative, which turns the value
    // axis upside down.
    c.setRange(xmin, ymin, xmin + std::pow(10, 7 * rng.generateDouble()), ymin + any(4000) + 1);
    const ChCoord::Axis ax = c.axisX();
    const ChCoord::Axis ay = c.axisY();
    for (int i = 0; i < 1000; ++i) {
        const double x = any(1e7);
        const double y = any(1e4);
        // QCOMPARE on doubles allows a small relative difference. A float distance of 0 demands
        // the same number, so a curve cannot drift from the grid by rounding.
        QCOMPARE(qint64(qFloatDistance(ax.toPixel(x), c.toPixelX(x))), qint64(0));
        QCOMPARE(qint64(qFloatDistance(ay.toPixel(y), c.toPixelY(y))), qint64(0));
    }
}

// Fonts and text drawing need a QGuiApplication, which the guiless main does not create.
QTEST_MAIN(TestChCoord)
#include "tst_chcoord.moc"
