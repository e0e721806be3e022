#include "chart/penfootprint.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPointF>
#include <QtTest>

namespace {

const QSize ViewSize(40, 30);

enum Setup
{
    Scaled,      // the chart's pen on a scaled image: known
    Plain,       // no scale: the lines go through the painter as they are
    Antialiased, // edges blended
    Cosmetic,    // a pen whose width ignores the scale
    RoundCap,    // caps the footprint does not take
    Dashed,      // gaps in the line
    Translucent, // overlapping lines blend twice
    HalfOpaque,  // the painter's opacity
    Xor,         // a composition mode other than drawing over
    Rotated,     // a transformation that is no plain scale
    Stretched,   // the axes scaled apart
    Thin,        // no wider than one device pixel: the engine's thin-line way
    OtherEngine, // not the raster engine
};

void prepare(QPainter &p, Setup setup)
{
    QPen pen(Qt::red, 1);
    switch (setup) {
    case Antialiased:
        p.setRenderHint(QPainter::Antialiasing);
        break;
    case Cosmetic:
        pen.setCosmetic(true);
        pen.setWidth(3);
        break;
    case RoundCap:
        pen.setCapStyle(Qt::RoundCap);
        break;
    case Dashed:
        pen.setStyle(Qt::DashLine);
        break;
    case Translucent:
        pen.setColor(QColor(255, 0, 0, 128));
        break;
    case HalfOpaque:
        p.setOpacity(0.5);
        break;
    case Xor:
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case Rotated:
        p.rotate(90);
        break;
    case Stretched:
        p.scale(1, 1.5);
        break;
    case Thin:
        pen.setWidthF(0.4);
        break;
    default:
        break;
    }
    p.setPen(pen);
}

// A line of the pen on a white image of ViewSize at the ratio, moved by offset (as a view
// lies in its window): drawn by the painter, or filled as its footprint. Empty where the
// footprint does not know the pixels.
QImage draw(double ratio, double width, const QPointF &offset, const QLine &line, bool filled)
{
    QImage img(ViewSize * ratio, QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::white);
    QPainter p(&img);
    p.translate(offset);
    p.setPen(QPen(Qt::red, width));
    if (!filled) {
        p.drawLine(line);
        return img;
    }
    const PenFootprint footprint(p);
    PenFootprint::Span columns;
    PenFootprint::Span rows;
    const bool known = line.p1() == line.p2() ? footprint.markColumns(line.x1(), &columns) &&
                                                    footprint.markRows(line.y1(), &rows)
                                              : footprint.lineColumns(line.x1(), &columns) &&
                                                    footprint.lineRows(line.y1(), line.y2(), &rows);
    if (!known)
        return QImage();
    footprint.fill(&p, columns, rows);
    return img;
}

} // namespace

class TestPenFootprint : public QObject
{
    Q_OBJECT
private slots:
    void sameAsTheLine_data();
    void sameAsTheLine();
    void reachCoversTheDevice_data();
    void reachCoversTheDevice();
    void knownOnlyWhereModelled_data();
    void knownOnlyWhereModelled();
};

void TestPenFootprint::sameAsTheLine_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("width");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("allKnown");

    // The station's screens and pens (the highlighted curve is 3 wide), the view at the
    // window's corner or further in (whole view pixels, a fraction of a device pixel at 1.25):
    // no pixel centre meets an edge there.
    for (double ratio : {1.25, 1.5, 2.0}) {
        for (double width : {1.0, 3.0}) {
            for (const QPointF &offset : {QPointF(0, 0), QPointF(3, 7)})
                QTest::addRow("ratio %g, width %g, offset %g,%g", ratio, width, offset.x(),
                              offset.y())
                    << ratio << width << offset << true;
        }
    }
    // Elsewhere centres meet edges, at some positions or all: what is known is still exact.
    for (double ratio : {1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
        for (double width : {1.0, 2.0, 3.0}) {
            for (const QPointF &offset : {QPointF(0.5, 0.25), QPointF(0.3, 0.45)})
                QTest::addRow("ratio %g, width %g, offset %g,%g", ratio, width, offset.x(),
                              offset.y())
                    << ratio << width << offset << false;
        }
    }
}

// Filling the footprint of a vertical or a zero-length line gives the line's pixels exactly.
void TestPenFootprint::sameAsTheLine()
{
    QFETCH(double, ratio);
    QFETCH(double, width);
    QFETCH(QPointF, offset);
    QFETCH(bool, allKnown);

    int known = 0;
    int lines = 0;
    for (int x = 4; x < 12; ++x) {
        for (int y = 4; y < 8; ++y) {
            for (int length : {0, 1, 2, 7}) {
                const QLine line(x, y, x, y + length);
                const QImage filled = draw(ratio, width, offset, line, true);
                ++lines;
                if (filled.isNull())
                    continue;
                ++known;
                const QImage drawn = draw(ratio, width, offset, line, false);
                QVERIFY2(filled == drawn, qPrintable(QStringLiteral("(%1, %2) to (%3, %4)")
                                                         .arg(line.x1())
                                                         .arg(line.y1())
                                                         .arg(line.x2())
                                                         .arg(line.y2())));
            }
        }
    }
    if (allKnown)
        QCOMPARE(known, lines);
}

void TestPenFootprint::reachCoversTheDevice_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QPointF>("offset");

    QTest::newRow("ratio 2") << 2.0 << QPointF(0, 0);
    QTest::newRow("ratio 1.25, moved down") << 1.25 << QPointF(0, 9.5);
    QTest::newRow("ratio 1.5, moved up") << 1.5 << QPointF(0, -6);
}

// The rows beyond the reach draw nothing on the device, however long the line from them.
void TestPenFootprint::reachCoversTheDevice()
{
    QFETCH(double, ratio);
    QFETCH(QPointF, offset);

    QImage img(ViewSize * ratio, QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::white);
    QPainter p(&img);
    p.translate(offset);
    p.setPen(QPen(Qt::red, 3));
    const PenFootprint footprint(p);
    QVERIFY(footprint.known());
    const PenFootprint::Span reach = footprint.reach();
    p.drawLine(5, reach.first - 1000, 5, reach.first - 1);
    p.drawLine(6, reach.last + 1, 6, reach.last + 1000);
    p.drawLine(7, reach.first - 1, 7, reach.first - 1);
    p.drawLine(8, reach.last + 1, 8, reach.last + 1);
    p.end();
    QImage white(img.size(), QImage::Format_RGB32);
    white.setDevicePixelRatio(ratio);
    white.fill(Qt::white);
    QCOMPARE(img, white);

    // And a line over the reach covers the device from top to bottom.
    PenFootprint::Span rows;
    QVERIFY(footprint.lineRows(reach.first - 1, reach.last + 1, &rows));
    QVERIFY(rows.first < 0);
    QVERIFY(rows.last >= img.height());
}

void TestPenFootprint::knownOnlyWhereModelled_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<bool>("known");

    QTest::newRow("scaled") << int(Scaled) << true;
    QTest::newRow("plain") << int(Plain) << false;
    QTest::newRow("antialiased") << int(Antialiased) << false;
    QTest::newRow("cosmetic pen") << int(Cosmetic) << false;
    QTest::newRow("round cap") << int(RoundCap) << false;
    QTest::newRow("dashed") << int(Dashed) << false;
    QTest::newRow("translucent") << int(Translucent) << false;
    QTest::newRow("half opaque") << int(HalfOpaque) << false;
    QTest::newRow("xor") << int(Xor) << false;
    QTest::newRow("rotated") << int(Rotated) << false;
    QTest::newRow("stretched") << int(Stretched) << false;
    QTest::newRow("thin") << int(Thin) << false;
    QTest::newRow("other engine") << int(OtherEngine) << false;
}

void TestPenFootprint::knownOnlyWhereModelled()
{
    QFETCH(int, setup);
    QFETCH(bool, known);

    QImage img(ViewSize * 2, QImage::Format_RGB32);
    img.setDevicePixelRatio(setup == Plain ? 1.0 : 2.0);
    QPicture picture;
    QPainter p;
    if (setup == OtherEngine)
        p.begin(&picture);
    else
        p.begin(&img);
    if (setup == OtherEngine)
        p.scale(2, 2);
    prepare(p, Setup(setup));
    QCOMPARE(PenFootprint(p).known(), known);
}

QTEST_MAIN(TestPenFootprint)
#include "tst_penfootprint.moc"
