// The chart's axis labels are readable in the station's window: their boxes stay where they
// are, their text is no smaller than 9 pixels, and nothing else of the chart changes.
#include "app/mbemain.h"
#include "base/clock.h"
#include "chart/tshow.h"
#include "chart/tshowview.h"
#include "core/stationsettings.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// The resolution of the images the chart is drawn into, so that the texts recorded below
// are laid out as they are in those images.
int imageDpi()
{
    // A one-pixel image is enough, as its resolution does not depend on its size.
    return QImage(1, 1, QImage::Format_RGB32).logicalDpiY();
}

// The texts that reach the paint engine: where they stand and in which font.
struct Text
{
    QString text;
    QRectF rect;
    // Font height in pixels, whether the font was set in pixels or in points.
    double pixels;
};

// A paint engine that keeps the text items and drops the rest: its other drawing overrides are
// empty. The painter hands over text in drawing order, so two recordings of one chart can be
// compared index by index.
class TextRecorder : public QPaintEngine
{
public:
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawLines(const QLine *, int) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        const QFont f = item.font();
        // The point handed over lies on the baseline, so the box reaches up by the ascent and down
        // by the descent: a baseline at 100 with ascent 9 and descent 3 gives 91 to 103. A font
        // set in points reports a pixel size of -1 and is converted, so 9 points at 96 dpi count
        // as 12 pixels.
        texts.append(
            {item.text(),
             QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()),
             f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * imageDpi() / 72});
    }
    Type type() const override { return User; }
    QVector<Text> texts;
};

// A canvas without pixels that routes a QPainter into the recorder. It reports the size and
// resolution of the real images, since text layout depends on both.
class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(const QSize &size) : size(size) {}
    QPaintEngine *paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const and yet has to give the painter an engine it can
    // write to.
    mutable TextRecorder engine;
    const QSize size;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return size.width();
        case PdmHeight:
            return size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return imageDpi();
        case PdmDepth:
            return 32;
        // Qt divides this metric by the same scale factor, so returning the factor means a ratio
        // of exactly 1. The plain 1 of the default branch would be read as a tiny fraction.
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 1;
        }
    }
};

// Passed to both kinds of drawing, so the time labels do not depend on when the test runs.
const double Now = 1000.0;

// Returns the chart's texts in drawing order. The minimum stays set on the view afterwards, so a
// caller passes the one it wants with each call.
QVector<Text> labels(TShowView &view, const QSize &size, int minPixels)
{
    view.labelMinPixels = minPixels;
    RecordingDevice device(size);
    QPainter p(&device);
    view.drawChart(&p, size, Now);
    // Painting ends while the device still exists; the list is then copied out, because the engine
    // goes away with the device.
    p.end();
    return device.engine.texts;
}

QImage render(TShowView &view, const QSize &size, int minPixels)
{
    view.labelMinPixels = minPixels;
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    view.drawChart(&p, size, Now);
    return img;
}

} // namespace

class TestChartLabels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readableLabels_data();
    void readableLabels();

private:
    QTemporaryDir dir;
    MBEMain *window = nullptr;
    // Size of the chart in the real window, measured once and used by the rows that give no size
    // of their own.
    QSize stationView;
};

void TestChartLabels::initTestCase()
{
    // Relative paths opened from here on resolve inside the temporary directory.
    QVERIFY(QDir::setCurrent(dir.path()));
    // Set before the window is built, so whatever reads Clock during construction already gets the
    // fixed time.
    Clock::setTestTime(Q_INT64_C(1700000000000));
    StationSettings settings;
    settings.adapterHost = QStringLiteral("127.0.7.43");
    settings.programDir = dir.filePath(QStringLiteral("progs"));
    window = new MBEMain(settings);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(tabs);
    // A widget on a tab page that is not current is not exposed. The chart's page is brought to
    // the front first, so that the size taken below is the one its layout gives it.
    tabs->setCurrentWidget(window->findChild<QWidget *>(QStringLiteral("tab_10")));
    QVERIFY(QTest::qWaitForWindowExposed(window->Tshow->TSView));
    stationView = window->Tshow->TSView->size();
    QVERIFY2(stationView.height() > 100, qPrintable(QString::number(stationView.height())));
}

void TestChartLabels::cleanupTestCase()
{
    delete window;
    Clock::useSystemTime();
}

void TestChartLabels::readableLabels_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("span");

    // A default QSize is invalid and counts as empty, which makes the test take the measured
    // station size.
    QTest::newRow("station window, 5 min") << QSize() << 300.0;
    QTest::newRow("station window, 1 hour") << QSize() << 3600.0;
    QTest::newRow("station window, 1 day") << QSize() << 86400.0;
    QTest::newRow("1010 x 510") << QSize(1010, 510) << 300.0;
    // Boxes large enough for 9 pixels: the labels are fitted to them as before.
    QTest::newRow("1600 x 1200") << QSize(1600, 1200) << 300.0;
}

void TestChartLabels::readableLabels()
{
    QFETCH(QSize, size);
    QFETCH(double, span);
    if (size.isEmpty())
        size = stationView;

    TShowView view;
    view.span = span;
    // Nine channels of 2001 samples fill the window exactly, from Now - span at k = 0 to Now at k
    // = 2000. Channel 0 swings over about 200 to 800 and channel 8 over about 40 to 640.
    for (int ch = 0; ch < 9; ++ch) {
        for (int k = 0; k <= 2000; ++k) {
            const double t = Now - span * (1 - k / 2000.0);
            view.addPoint(ch, t, 500 + 300 * std::sin(t / span * 6.28 + ch) - 20 * ch);
        }
    }

    // Fitted to their boxes only, as the chart drew them before, and as the station does.
    const QVector<Text> fitted = labels(view, size, 0);
    const QVector<Text> readable = labels(view, size, 9);
    QCOMPARE(readable.size(), fitted.size());
    // Keeps the loop below from passing on an empty or nearly empty list.
    QVERIFY(readable.size() >= 3);
    QRegion labelArea;
    for (int i = 0; i < readable.size(); ++i) {
        const Text &before = fitted.at(i);
        const Text &now = readable.at(i);
        QCOMPARE(now.text, before.text);
        QVERIFY2(now.pixels >= 9,
                 qPrintable(QStringLiteral("\"%1\" at %2 pixels").arg(now.text).arg(now.pixels)));
        QVERIFY(now.pixels >= before.pixels);
        // Where the text outgrows its box, it grows about the box's centre line; the value
        // labels (in the left margin) and the unit label (the last) keep their right ends,
        // the time labels their centres.
        QVERIFY2(std::abs(now.rect.center().y() - before.rect.center().y()) <= 1.5,
                 qPrintable(now.text));
        // The test is made on the old box, before any growth. At a width of 1010 the limit is 101;
        // a time label centred on or right of that line ends beyond it and is compared by its
        // centre.
        const bool rightAligned =
            i == readable.size() - 1 || before.rect.right() < 0.1 * size.width();
        if (rightAligned)
            QVERIFY2(std::abs(now.rect.right() - before.rect.right()) <= 1.5, qPrintable(now.text));
        else
            QVERIFY2(std::abs(now.rect.center().x() - before.rect.center().x()) <= 1.5,
                     qPrintable(now.text));
        // Old and new boxes are both excluded from the pixel comparison, since the old text
        // vanishes from one and the new appears in the other. The extra pixel allows for glyph
        // edges that spill over the measured box.
        labelArea += now.rect.toAlignedRect().adjusted(-1, -1, 1, 1);
        labelArea += before.rect.toAlignedRect().adjusted(-1, -1, 1, 1);
    }

    const QImage before = render(view, size, 0);
    const QImage now = render(view, size, 9);
    int changed = 0;
    QString first;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (labelArea.contains(QPoint(x, y)) || before.pixel(x, y) == now.pixel(x, y))
                continue;
            // Counts all differing pixels but notes only the first, in row order, for the message.
            if (++changed == 1)
                first = QStringLiteral("(%1, %2)").arg(x).arg(y);
        }
    }
    QVERIFY2(changed == 0, qPrintable(QStringLiteral("%1 pixels changed outside the labels, "
                                                     "the first at %2")
                                          .arg(changed)
                                          .arg(first)));
    // Without this, a view that ignored the minimum would still pass the pixel comparison. The
    // pictures may be equal only if the first label already had 9 pixels.
    QVERIFY(before != now || fitted.first().pixels >= 9);
}

QTEST_MAIN(TestChartLabels)
#include "tst_chartlabels.moc"
