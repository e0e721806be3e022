// The time chart of a running station while the wall clock is stepped (an NTP correction, the
// system time changed by hand).
#include "chart/curvepainter.h"
#include "chart/tshow.h"
#include "chart/tshowview.h"
#include "stationfixture.h"

#include <QImage>
#include <QPainter>

namespace {

QImage render(TShowView &view, CurvePainter::Drawing drawing)
{
    const QSize size(1010, 510);
    view.curveDrawing = drawing;
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    view.drawChart(&p, size, view.nowSeconds());
    return img;
}

} // namespace

class TestChartClock : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void wallClockStepKeepsTheChartInOrder_data();
    void wallClockStepKeepsTheChartInOrder();

private:
    std::unique_ptr<StationFixture> station;
};

void TestChartClock::init()
{
    station.reset(new StationFixture(QStringLiteral("127.0.7.41")));
    QVERIFY(station->start());
}

void TestChartClock::cleanup()
{
    station.reset();
    Clock::useSystemTime();
}

void TestChartClock::wallClockStepKeepsTheChartInOrder_data()
{
    QTest::addColumn<qint64>("step");
    QTest::newRow("set back 120 s") << Q_INT64_C(-120000);
    QTest::newRow("set forward an hour") << Q_INT64_C(3600000);
}

void TestChartClock::wallClockStepKeepsTheChartInOrder()
{
    QFETCH(qint64, step);

    // A sample every 5 s over 200 s before the step and 200 s after it, on a ten-hour chart:
    // several samples to a pixel column, so a step back revisits columns already drawn.
    TShowView *view = station->window->Tshow->TSView;
    view->span = 36000;
    auto run = [&] {
        for (int k = 0; k < 40; ++k) {
            if (!station->pollCycles(1))
                return false;
            Clock::advance(5000);
        }
        return true;
    };
    QVERIFY(run());
    const double beforeStep = view->series.at(0).points.last().x();
    Clock::stepWallClock(step);
    QVERIFY(run());
    for (int ch = 0; ch < view->series.size(); ++ch) {
        const PointRing &points = view->series.at(ch).points;
        QCOMPARE(points.size(), 80);
        for (int i = 1; i < points.size(); ++i)
            QVERIFY2(points.at(i).x() >= points.at(i - 1).x(),
                     qPrintable(QStringLiteral("channel %1: %2 s after %3 s")
                                    .arg(ch)
                                    .arg(points.at(i).x())
                                    .arg(points.at(i - 1).x())));
    }
    // The cycle after the step follows the one before it, as any other cycle does.
    const double afterStep = view->series.at(0).points.at(40).x();
    QVERIFY2(afterStep - beforeStep < 10,
             qPrintable(QStringLiteral("%1 s after %2 s").arg(afterStep).arg(beforeStep)));

    // No line runs back across the chart: per column it is the per-segment picture.
    QCOMPARE(render(*view, &CurvePainter::drawColumns), render(*view, &CurvePainter::drawSegments));
}

QTEST_MAIN(TestChartClock)
#include "tst_chartclock.moc"
