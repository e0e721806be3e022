#include "chart/curvepainter.h"
#include "chart/tshowview.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

const QSize ViewSize(1010, 510);

enum Data
{
    Record, // the station's generated test signal, one sample per 0.4 s
    Walk,   // a random walk around a level, with jumps and uneven, sometimes equal, times
    Steps,  // levels held for a while: many samples on one pixel, then a jump
    Flat,   // one value throughout
    Spikes, // a flat line with single-sample spikes, some far off the plot
    Sparse, // fewer samples than pixel columns
    Pairs,  // every sample twice, zigzagging: zero-length segments between steep ones
    Gaps,   // the record signal with missing readings (NaN): long and single, and lone samples
    Steep,  // saw teeth over the whole plot: neighbours far apart, hardly ever on one row
    Edges,  // values held on the plot's top and bottom rows, and just inside and beyond them
    Single, // one sample: no line to draw
};

double recordSample(int ch, double t)
{
    return std::sin((0.2 * ch + 1.0) * (t / 60 * 3.14)) * (50 + 10 * ch) + 500 - 30 * ch;
}

// Fills channels 0..channels-1 with samples that end around now.
void fill(TShowView &view, Data data, int channels, int samples, double now, quint32 seed)
{
    QRandomGenerator rng(seed);
    for (int ch = 0; ch < channels; ++ch) {
        double t = now - 0.4 * (samples - 1);
        double v = 500 - 30 * ch;
        int gap = 0;
        QVector<QPointF> points;
        for (int k = 0; k < samples; ++k) {
            double y = 0;
            switch (data) {
            case Record:
                t = now - 0.4 * (samples - 1 - k);
                y = recordSample(ch, t);
                break;
            case Walk:
                t += rng.bounded(4) == 0 ? 0.0 : rng.bounded(1.0);
                v += rng.bounded(20.0) - 10.0 - 0.01 * (v - (500 - 30 * ch));
                if (rng.bounded(500) == 0)
                    v += rng.bounded(1600.0) - 800.0;
                y = v;
                break;
            case Steps:
                t += 0.4;
                y = (k / (700 + 97 * ch)) % 2 == 0 ? 300.0 + 40 * ch : 650.0 - 25 * ch;
                break;
            case Flat:
                t += 0.4;
                y = 420.0 + 35 * ch;
                break;
            case Spikes:
                t += 0.4;
                y = 480.0 - 20 * ch;
                if (rng.bounded(3000) == 0)
                    y += rng.bounded(2) == 0 ? 5000.0 : -rng.bounded(400.0);
                break;
            case Sparse:
                t = now - 390.0 + 390.0 * k / double(samples);
                y = rng.bounded(1000.0);
                break;
            case Gaps:
                t = now - 0.4 * (samples - 1 - k);
                y = recordSample(ch, t);
                // Gaps of 1 to 2000 samples, some with a lone sample inside.
                if (rng.bounded(400) == 0)
                    gap = 1 + rng.bounded(rng.bounded(2) == 0 ? 3 : 2000);
                if (gap > 0) {
                    --gap;
                    if (rng.bounded(50) != 0)
                        y = std::nan("");
                }
                break;
            case Steep:
                t += 0.4;
                y = 20.0 + (k % (5 + 3 * ch)) * (960.0 / (4 + 3 * ch));
                break;
            case Edges: {
                t += 0.4;
                const double edges[] = {0.0, 1000.0, -0.5, 1000.5, 1.0, 999.0, -3.0, 1003.0};
                y = edges[(k / (3 + ch)) % 8];
                break;
            }
            case Single:
                t = now - 100.0 * (ch + 1);
                y = 300.0 + 100 * ch;
                break;
            case Pairs:
                if (k % 2 == 0) {
                    t = now - 0.4 * (samples - 1 - k);
                    v = rng.bounded(1000.0);
                }
                y = v;
                break;
            }
            points.append(QPointF(t, y));
        }
        // The walk's uneven steps end anywhere; its newest sample goes just past now.
        const double shift = data == Walk ? now + 0.2 - points.last().x() : 0.0;
        for (const QPointF &p : qAsConst(points))
            view.addPoint(ch, p.x() + shift, p.y());
        view.setSeriesVisible(ch, true);
    }
}

// A view of ViewSize on a screen with the given device pixel ratio: the painter maps the
// view's pixels to ratio times as many device pixels. The view lies offset into its window,
// as the chart lies in the station's: on a scaled screen the offset can be a fraction of a
// device pixel.
QImage render(TShowView &view, CurvePainter::Drawing drawing, double now, double ratio = 1.0,
              const QPointF &offset = QPointF())
{
    view.curveDrawing = drawing;
    QImage img((ViewSize + QSize(10, 10)) * ratio, QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::white);
    QPainter p(&img);
    p.translate(offset);
    view.drawChart(&p, ViewSize, now);
    return img;
}

QString colourName(QRgb c)
{
    return QStringLiteral("#%1").arg(c & 0xffffff, 6, 16, QLatin1Char('0'));
}

// The first pixels where picture differs from reference; empty when they are the same.
QString differences(const QImage &picture, const QImage &reference)
{
    QStringList first;
    int different = 0;
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb r = reference.pixel(x, y);
            const QRgb s = picture.pixel(x, y);
            if (r == s)
                continue;
            if (++different <= 10)
                first << QStringLiteral("(%1, %2) %3 instead of %4")
                             .arg(x)
                             .arg(y)
                             .arg(colourName(s), colourName(r));
        }
    }
    if (different == 0)
        return QString();
    return QStringLiteral("%1 pixels differ: %2")
        .arg(different)
        .arg(first.join(QStringLiteral(", ")));
}

} // namespace

class TestCurveReduction : public QObject
{
    Q_OBJECT
private slots:
    void sameImage_data();
    void sameImage();
    void unusualValues_data();
    void unusualValues();
    void gapIsNotJoined_data();
    void gapIsNotJoined();
    void fewerLines_data();
    void fewerLines();

private:
    void addSameImageRows(double ratio, bool all);
};

void TestCurveReduction::sameImage_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("data");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("xShift");
    QTest::addColumn<double>("ySpan");
    QTest::addColumn<double>("yOffset");
    QTest::addColumn<int>("selected");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QPointF>("offset");

    // Every row at each device pixel ratio: 1, and those of scaled screens (QT_SCALE_FACTOR,
    // HiDPI monitors), where the painter maps one view pixel to several device pixels. At
    // 1.75 and 3 pixel centres fall on the edges of the pen's lines, where the engine's own
    // rounding decides (there the per-column drawing draws those columns' lines one by one):
    // a few rows there.
    for (double ratio : {1.0, 1.25, 1.5, 2.0})
        addSameImageRows(ratio, true);
    for (double ratio : {1.75, 3.0})
        addSameImageRows(ratio, false);
}

void TestCurveReduction::addSameImageRows(double ratio, bool all)
{
    QPointF offset;
    auto row = [ratio](const QString &name) -> QTestData & {
        return QTest::newRow(qPrintable(QStringLiteral("%1, ratio %2").arg(name).arg(ratio)))
               << ratio;
    };
    if (!all) {
        for (const QPointF &at : {QPointF(0, 0), QPointF(3, 7), QPointF(0.5, 0.25)}) {
            offset = at;
            const QString where = QStringLiteral(", at %1,%2").arg(at.x()).arg(at.y());
            row(QStringLiteral("record, full, 1 day") + where)
                << int(Record) << 9 << 200000 << 86400.0 << 0.0 << 1000.0 << 0.0 << 4 << 0u
                << offset;
            row(QStringLiteral("walk, 1 hour") + where)
                << int(Walk) << 3 << 60000 << 3600.0 << 0.0 << 1000.0 << 0.0 << 1 << 11u << offset;
            row(QStringLiteral("edges, 1 day") + where)
                << int(Edges) << 3 << 60000 << 86400.0 << 0.0 << 1000.0 << 0.0 << 2 << 0u << offset;
        }
        return;
    }
    const double views[] = {300.0, 3600.0, 86400.0, 2592000.0};
    const char *viewNames[] = {"300 s", "1 hour", "1 day", "30 days"};
    for (int v = 0; v < 4; ++v) {
        row(QString::asprintf("record, full, %s", viewNames[v]))
            << int(Record) << 9 << 200000 << views[v] << 0.0 << 1000.0 << 0.0 << 4 << 0u << offset;
        row(QString::asprintf("walk, %s", viewNames[v]))
            << int(Walk) << 3 << 60000 << views[v] << 0.0 << 1000.0 << 0.0 << 1 << 11u << offset;
        row(QString::asprintf("steps, %s", viewNames[v]))
            << int(Steps) << 4 << 50000 << views[v] << 0.0 << 1000.0 << 0.0 << 2 << 0u << offset;
        row(QString::asprintf("flat, %s", viewNames[v]))
            << int(Flat) << 3 << 50000 << views[v] << 0.0 << 1000.0 << 0.0 << 0 << 0u << offset;
        row(QString::asprintf("spikes, %s", viewNames[v]))
            << int(Spikes) << 3 << 60000 << views[v] << 0.0 << 1000.0 << 0.0 << 2 << 5u << offset;
        row(QString::asprintf("gaps, %s", viewNames[v]))
            << int(Gaps) << 3 << 60000 << views[v] << 0.0 << 1000.0 << 0.0 << 1 << 37u << offset;
        row(QString::asprintf("steep, %s", viewNames[v]))
            << int(Steep) << 3 << 60000 << views[v] << 0.0 << 1000.0 << 0.0 << 0 << 0u << offset;
        row(QString::asprintf("edges, %s", viewNames[v]))
            << int(Edges) << 3 << 60000 << views[v] << 0.0 << 1000.0 << 0.0 << 2 << 0u << offset;
    }
    row(QStringLiteral("single sample"))
        << int(Single) << 3 << 1 << 300.0 << 0.0 << 1000.0 << 0.0 << 1 << 0u << offset;
    row(QStringLiteral("pairs, 300 s"))
        << int(Pairs) << 3 << 2000 << 300.0 << 0.0 << 1000.0 << 0.0 << 1 << 23u << offset;
    row(QStringLiteral("sparse, 300 s"))
        << int(Sparse) << 3 << 300 << 300.0 << 0.0 << 1000.0 << 0.0 << 1 << 7u << offset;
    row(QStringLiteral("walk, scrolled back"))
        << int(Walk) << 3 << 60000 << 3000.0 << 9000.0 << 1000.0 << 0.0 << 0 << 13u << offset;
    row(QStringLiteral("walk, values zoomed in"))
        << int(Walk) << 3 << 60000 << 3600.0 << 0.0 << 40.0 << -480.0 << 1 << 17u << offset;
    row(QStringLiteral("walk, values zoomed out"))
        << int(Walk) << 3 << 60000 << 86400.0 << 0.0 << 50000.0 << 20000.0 << 2 << 19u << offset;
    row(QStringLiteral("record, odd window"))
        << int(Record) << 9 << 200000 << 777.7 << 123.4 << 333.3 << -222.2 << 8 << 0u << offset;
    // Random windows over random data: widths from 10 s to 30 days, scrolled, zoomed.
    QRandomGenerator windows(29);
    for (int k = 0; k < 12; ++k) {
        const double span = std::pow(10.0, 1.0 + windows.bounded(5.41));
        const double shift = windows.bounded(2) == 0 ? 0.0 : windows.bounded(15000.0);
        const double ySpan = std::pow(10.0, 1.0 + windows.bounded(3.0));
        // Centred near the channels' levels (500, 470, 440), so the window meets the curves.
        const double yOffset = ySpan / 2 - 470.0 - windows.bounded(80.0) + 40.0;
        const int data = windows.bounded(2) == 0 ? int(Walk) : int(Spikes);
        row(QString::asprintf("random window %d: %.0f s", k, span))
            << data << 3 << 60000 << span << shift << ySpan << yOffset << int(windows.bounded(4))
            << quint32(100 + k) << offset;
    }
    row(QStringLiteral("record, highlight beyond the buffers"))
        << int(Record) << 9 << 200000 << 86400.0 << 0.0 << 1000.0 << 0.0 << 11 << 0u << offset;
    // In the station's window: whole view pixels from its corner (a quarter of a device pixel
    // at 1.25), and half a view pixel.
    offset = QPointF(3, 7);
    row(QStringLiteral("record, full, 1 day, in a window"))
        << int(Record) << 9 << 200000 << 86400.0 << 0.0 << 1000.0 << 0.0 << 4 << 0u << offset;
    row(QStringLiteral("walk, 1 hour, in a window"))
        << int(Walk) << 3 << 60000 << 3600.0 << 0.0 << 1000.0 << 0.0 << 1 << 11u << offset;
    offset = QPointF(0.5, 0.5);
    row(QStringLiteral("record, full, 1 day, half a pixel in"))
        << int(Record) << 9 << 200000 << 86400.0 << 0.0 << 1000.0 << 0.0 << 4 << 0u << offset;
    row(QStringLiteral("edges, 1 day, half a pixel in"))
        << int(Edges) << 3 << 60000 << 86400.0 << 0.0 << 1000.0 << 0.0 << 2 << 0u << offset;
}

void TestCurveReduction::sameImage()
{
    QFETCH(int, data);
    QFETCH(int, channels);
    QFETCH(int, samples);
    QFETCH(double, span);
    QFETCH(double, xShift);
    QFETCH(double, ySpan);
    QFETCH(double, yOffset);
    QFETCH(int, selected);
    QFETCH(quint32, seed);
    QFETCH(double, ratio);
    QFETCH(QPointF, offset);

    const double now = 80000.3;
    TShowView view;
    fill(view, Data(data), channels, samples, now, seed);
    view.span = span;
    view.xShift = xShift;
    view.ySpan = ySpan;
    view.yOffset = yOffset;
    view.selected = selected;

    const QImage reference = render(view, &CurvePainter::drawSegments, now, ratio, offset);

    // The curves are there, but for a lone sample: the picture differs from the chart without
    // them.
    view.visible.fill(false);
    const QImage bare = render(view, &CurvePainter::drawSegments, now, ratio, offset);
    view.visible.fill(true);
    int curvePixels = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x)
            curvePixels += reference.pixel(x, y) != bare.pixel(x, y);
    if (samples > 1)
        QVERIFY2(curvePixels > 20, qPrintable(QString::number(curvePixels)));
    else
        QCOMPARE(curvePixels, 0);

    const QString station =
        differences(render(view, &CurvePainter::drawColumns, now, ratio, offset), reference);
    QVERIFY2(station.isEmpty(), qPrintable(station));
    const QString lines =
        differences(render(view, &CurvePainter::drawColumnLines, now, ratio, offset), reference);
    QVERIFY2(lines.isEmpty(), qPrintable(QStringLiteral("as lines: ") + lines));
}

void TestCurveReduction::unusualValues_data()
{
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("ratio");

    for (double ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        QTest::addRow("plot, ratio %g", ratio) << 25.0 << 470.0 << 1 << ratio;
        QTest::addRow("plot, highlighted, ratio %g", ratio) << 25.0 << 470.0 << 3 << ratio;
        // No height: every finite value maps to one row, infinities to none.
        QTest::addRow("flat plot, ratio %g", ratio) << 200.0 << 200.0 << 1 << ratio;
        QTest::addRow("flat plot, highlighted, ratio %g", ratio) << 200.0 << 200.0 << 3 << ratio;
    }
}

// Values the station does not produce (NaN, infinities, huge numbers), and a plot without
// height, take the drawing's sample-by-sample way through a column: still the same picture.
void TestCurveReduction::unusualValues()
{
    QFETCH(double, top);
    QFETCH(double, bottom);
    QFETCH(int, width);
    QFETCH(double, ratio);

    const double inf = std::numeric_limits<double>::infinity();
    const double special[] = {std::nan(""), inf, -inf, 1e300, -1e300};
    QRandomGenerator rng(31);
    TSeries series;
    for (int k = 0; k < 20000; ++k) {
        double y = 300 + rng.bounded(400.0);
        if (rng.bounded(50) == 0)
            y = special[rng.bounded(5)];
        series.append(0.4 * k, y);
    }
    ChCoord coord;
    coord.setPixelRect(101, top, 980, bottom);
    coord.setRange(2000, 0, 6000, 1000);

    auto draw = [&](CurvePainter::Drawing drawing) {
        QImage img(ViewSize * ratio, QImage::Format_RGB32);
        img.setDevicePixelRatio(ratio);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setClipRect(QRect(QPoint(100, 24), QPoint(980, 470)));
        p.setPen(QPen(Qt::red, width));
        drawing(&p, coord, series, 2000, 6000);
        return img;
    };
    const QImage reference = draw(&CurvePainter::drawSegments);
    QVERIFY(reference != draw([](QPainter *, const ChCoord &, const TSeries &, double, double) {}));
    QCOMPARE(draw(&CurvePainter::drawColumns), reference);
    QCOMPARE(draw(&CurvePainter::drawColumnLines), reference);
}

void TestCurveReduction::gapIsNotJoined_data()
{
    QTest::addColumn<bool>("columns");
    QTest::newRow("per segment") << false;
    QTest::newRow("per column") << true;
}

// A missing reading leaves the columns between its neighbours empty, instead of a line down
// to the lowest row and back.
void TestCurveReduction::gapIsNotJoined()
{
    QFETCH(bool, columns);
    TSeries series;
    for (int k = 0; k <= 1000; ++k)
        series.append(k, k >= 400 && k < 600 ? std::nan("") : 500.0);
    ChCoord coord;
    coord.setPixelRect(0, 0, 1000, 100);
    coord.setRange(0, 0, 1000, 1000);
    QImage img(1001, 101, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setPen(QPen(Qt::red, 1));
        (columns ? &CurvePainter::drawColumns : &CurvePainter::drawSegments)(&p, coord, series, 0,
                                                                             1000);
    }
    // The curve is one row, with nothing drawn towards the gap's missing values.
    QSet<int> rows;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) {
                rows.insert(y);
                QVERIFY2(x < 400 || x >= 600, qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
            }
    QCOMPARE(rows.size(), 1);
    QCOMPARE(img.pixel(399, *rows.begin()), qRgb(255, 0, 0));
    QCOMPARE(img.pixel(600, *rows.begin()), qRgb(255, 0, 0));
}

void TestCurveReduction::fewerLines_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<int>("segmentCalls");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<double>("ratio");

    // 200000 samples 0.4 s apart cover 80000 s: 27 columns of the 30-day view.
    QTest::newRow("30 days") << 2592000.0 << 199999 << 100 << 1.0;
    QTest::newRow("1 day") << 86400.0 << 199999 << 2000 << 1.0;
    // 0.4 s is 1.17 columns of the default view: each sample has a column of its own.
    QTest::newRow("300 s") << 300.0 << 750 << 750 << 1.0;
    // A scaled device also gets a mark for each row where neighbouring samples meet.
    QTest::newRow("30 days, ratio 2") << 2592000.0 << 199999 << 2000 << 2.0;
    QTest::newRow("1 day, ratio 2") << 86400.0 << 199999 << 50000 << 2.0;
    QTest::newRow("300 s, ratio 2") << 300.0 << 750 << 750 << 2.0;
}

namespace {

// Counts the lines that reach the paint engine.
class LineCounter : public QPaintEngine
{
public:
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    using QPaintEngine::drawLines;
    void drawLines(const QLine *, int count) override
    {
        lines += count;
        ++calls;
    }
    Type type() const override { return User; }
    int lines = 0;
    int calls = 0;
};

class CountingDevice : public QPaintDevice
{
public:
    explicit CountingDevice(double ratio) : ratio(ratio) {}
    QPaintEngine *paintEngine() const override { return &engine; }
    mutable LineCounter engine;
    const double ratio;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return ViewSize.width();
        case PdmHeight:
            return ViewSize.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return int(ratio);
        case PdmDevicePixelRatioScaled:
            return int(ratio * QPaintDevice::devicePixelRatioFScale());
        default:
            return 1;
        }
    }
};

} // namespace

void TestCurveReduction::fewerLines()
{
    QFETCH(double, span);
    QFETCH(int, segmentCalls);
    QFETCH(int, maxLines);
    QFETCH(double, ratio);

    const double now = 80000.3;
    TShowView view;
    fill(view, Record, 1, 200000, now, 0);
    view.span = span;
    view.coord.setPixelRect(101, 25, 980, 470);
    view.coord.setRange(now - span, 0, now, 1000);

    CountingDevice segments(ratio);
    {
        QPainter p(&segments);
        CurvePainter::drawSegments(&p, view.coord, view.series.at(0), now - span, now);
    }
    QCOMPARE(segments.engine.lines, segmentCalls);
    QCOMPARE(segments.engine.calls, segmentCalls);

    CountingDevice columns(ratio);
    {
        QPainter p(&columns);
        QCOMPARE(p.deviceTransform().m11(), ratio);
        CurvePainter::drawColumns(&p, view.coord, view.series.at(0), now - span, now);
    }
    QVERIFY2(columns.engine.lines <= maxLines, qPrintable(QString::number(columns.engine.lines)));
    QCOMPARE(columns.engine.calls, 1);
}

QTEST_MAIN(TestCurveReduction)
#include "tst_curvereduction.moc"
