/*
 * Keeps samples per channel and paints them in a time window that ends at now less the scroll.
 * Mouse handlers change the window's state, and drawChart at the next repaint turns that state
 * into ranges, sets the pixel mapping in coord and draws curves, grid and labels through it. The
 * handlers use the same mapping to turn mouse pixels into data units, so they depend on an earlier
 * drawing pass. A drag collects in xDrag or yDrag and is folded into xShift or yOffset on release.
 */
#include "chart/tshowview.h"

#include "base/clock.h"
#include "base/logging.h"
#include "chart/charticks.h"
#include "chart/chartlayout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr double MinSpan = 1.0;
// In seconds: 30 days of 86400.
constexpr double MaxSpan = 2592000.0;
constexpr double MinYSpan = 1.0;
constexpr double ZoomIn = 0.9;

QVector<QColor> curveColours()
{
    return {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {230, 230, 0},
            {230, 0, 230}, {0, 230, 230}, {180, 230, 0}, {180, 0, 230}, {0, 180, 230},
            {230, 180, 0}, {230, 0, 180}, {0, 230, 180}};
}
} // namespace

TShowView::TShowView(QWidget *parent)
    : QFrame(parent), startTime(Clock::nowMSecs()),
      colours(curveColours()), unitNames{tr("sec"), tr("min"), tr("hour"), tr("day")}
{
}

void TShowView::addPoint(int ch, double sec, double T)
{
    if (ch < 0)
        return;
    // A first sample for channel 3 also creates empty buffers for any missing channels below it.
    if (ch >= series.size())
        series.resize(ch + 1);
    if (!series[ch].append(sec, T))
        qCDebug(lcChart) << "chart sample of channel" << ch << "at" << sec
                         << "s dropped: out of time order";
}

void TShowView::setSeriesVisible(int ch, bool f)
{
    if (ch < 0)
        return;
    // Channels skipped over count as shown, which matches how drawCurves and valueRange treat a
    // channel that has no entry yet.
    while (visible.size() <= ch)
        visible.append(true);
    visible[ch] = f;
    update();
}

int TShowView::findIndex(int ch, double t) const
{
    if (ch < 0 || ch >= series.size())
        return 0;
    return series.at(ch).findIndex(t);
}

double TShowView::nowSeconds() const
{
    return double(Clock::nowMSecs() - startTime) / 1000.0;
}

void TShowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The clock is read once, so window, grid and labels of a pass agree on the same now.
    drawChart(&painter, size(), nowSeconds());
}

void TShowView::drawChart(QPainter *painter, const QSize &size, double now)
{
    const ChartLayout l = ChartLayout::forSize(size);
    // With now 1000, a shift of 100 and a span of 300 the window is 600 to 900.
    const double xmax = now - xShift - xDrag;
    const double xmin = xmax - span;
    double low = 0.0;
    double high = 0.0;
    // The fit is stored in the fields themselves, so a later gesture continues from it: a fitted
    // range of 200 to 800 gives yOffset -200 and ySpan 600, hence ymin 200.
    if (fitValues && valueRange(xmin, xmax, &low, &high)) {
        const QPair<double, double> fitted = ChartTicks::fittedValues(low, high);
        yOffset = -fitted.first;
        yDrag = 0.0;
        ySpan = fitted.second - fitted.first;
    }
    const double ymin = -yOffset - yDrag;
    const double ymax = ymin + ySpan;

    painter->setClipRect(l.plotClip(), Qt::ReplaceClip);
    // Must precede the curves, ticks and labels, which all convert through coord.
    coord.setPixelRect(l.left, l.top, l.xr, l.yb);
    coord.setRange(xmin, ymin, xmax, ymax);

    if (!gridUnderCurves)
        drawCurves(painter, xmin, xmax);

    painter->setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter->drawLine(l.left, l.top, l.xr, l.top);
    painter->drawLine(l.xr, l.top, l.xr, l.yb);
    painter->drawLine(l.xr, l.yb, l.left, l.yb);
    painter->drawLine(l.left, l.yb, l.left, l.top);

    const ChartTicks ticks = ChartTicks::compute(span, now, xmin, xmax, ymin, ymax);
    for (double v : ticks.values) {
        const int y = ChCoord::truncPixel(coord.toPixelY(v));
        painter->drawLine(l.left, y, l.xr, y);
    }
    for (double t : ticks.times) {
        // Time ticks are ages counted back from now, so the position on the axis is now - t.
        const int x = ChCoord::truncPixel(coord.toPixelX(now - t));
        painter->drawLine(x, l.top, x, l.yb);
    }
    if (gridUnderCurves) {
        drawCurves(painter, xmin, xmax);
        // The curves leave their own pen behind; the labels need the black one again.
        painter->setPen(QPen(Qt::black, 1, Qt::SolidLine));
    }

    // The corners of this QRect are inclusive, hence the - 1.
    painter->setClipRect(QRect(QPoint(0, 0), QPoint(l.width - 1, l.height - 1)), Qt::ReplaceClip);

    const QFont font;
    const QStringList valueTexts = ticks.valueLabels();
    for (int i = 0; i < ticks.values.size(); ++i) {
        const int y = ChCoord::truncPixel(coord.toPixelY(ticks.values[i]));
        coord.drawFittedText(painter, l.valueLabelBox(y), font, Qt::AlignRight | Qt::AlignVCenter,
                             1, valueTexts[i], labelMinPixels);
    }
    const QStringList timeTexts = ticks.timeLabels();
    for (int i = 0; i < ticks.times.size(); ++i) {
        const int x = ChCoord::truncPixel(coord.toPixelX(now - ticks.times[i]));
        coord.drawFittedText(painter, l.timeLabelBox(x), font, Qt::AlignHCenter | Qt::AlignVCenter,
                             1, timeTexts[i], labelMinPixels);
    }
    coord.drawFittedText(painter, l.unitLabelBox(), font, Qt::AlignRight | Qt::AlignVCenter, 1,
                         QStringLiteral("[%1]").arg(unitNames.value(ticks.unitIndex)),
                         labelMinPixels);
}

void TShowView::drawCurves(QPainter *painter, double xmin, double xmax)
{
    for (int ch = 0; ch < series.size(); ++ch) {
        if (ch < visible.size() && !visible.at(ch))
            continue;
        painter->setPen(QPen(colours.at(ch % colours.size()), ch == selected ? 3 : 1));
        curveDrawing(painter, coord, series.at(ch), xmin, xmax);
    }
}

bool TShowView::valueRange(double xmin, double xmax, double *low, double *high) const
{
    *low = INFINITY;
    *high = -INFINITY;
    for (int ch = 0; ch < series.size(); ++ch) {
        if (ch < visible.size() && !visible.at(ch))
            continue;
        const PointRing &points = series.at(ch).points;
        // The search may return a point before xmin, which the range test below skips: with points
        // at 0, 10 and 20 and xmin 12 it starts at 10, and only 20 counts.
        for (int i = series.at(ch).findIndex(xmin); i < points.size(); ++i) {
            const QPointF &p = points.at(i);
            if (p.x() > xmax)
                break;
            if (p.x() >= xmin && std::isfinite(p.y())) {
                *low = std::min(*low, p.y());
                *high = std::max(*high, p.y());
            }
        }
    }
    // Without any reading low is still +infinity and high -infinity, so this is false.
    return *low <= *high;
}

void TShowView::mousePressEvent(QMouseEvent *ev)
{
    mouse.press(ev);
    // While fitting is on, each drawing pass overwrites yOffset and clears yDrag, which would undo
    // the drag.
    if (ev->button() == Qt::RightButton)
        fitValues = false;
    update();
}

void TShowView::mouseMoveEvent(QMouseEvent *ev)
{
    mouse.move(ev);
    if (mouse.pressed && mouse.modifiers == 0) {
        // Before the first drawing pass the mapping is degenerate; such a distance is no drag.
        if (mouse.button == Qt::LeftButton) {
            const double d = coord.toDataX(mouse.curX) - coord.toDataX(mouse.pressX);
            if (std::isfinite(d))
                xDrag = d;
        } else if (mouse.button == Qt::RightButton) {
            const double d = coord.toDataY(mouse.curY) - coord.toDataY(mouse.pressY);
            if (std::isfinite(d))
                yDrag = d;
        }
    }
    update();
}

void TShowView::mouseReleaseEvent(QMouseEvent *ev)
{
    mouse.release(ev);
    if (mouse.modifiers == 0) {
        if (mouse.button == Qt::LeftButton) {
            xShift += xDrag;
            xDrag = 0.0;
            // A negative shift would end the window after now. Dragging by -50 from a shift of 20
            // shows 30 s past now until the release snaps it back to 0.
            if (xShift < 0)
                xShift = 0.0;
        } else if (mouse.button == Qt::RightButton) {
            yOffset += yDrag;
            yDrag = 0.0;
        }
    }
    update();
}

void TShowView::wheelEvent(QWheelEvent *ev)
{
    // The larger axis and its sign, as the event's single delta of earlier Qt: a tilt wheel or
    // a sideways swipe zooms as a turn of the wheel does; a tie counts as vertical.
    const QPoint angle = ev->angleDelta();
    const int delta = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
    // One notch of 120 gives 120 * 0.125 / 15 = 1, but only the sign is used below: a notch
    // forward takes a span of 300 to 270.
    const double steps = delta * 0.125 / 15;
    if (!mouse.pressed) {
        span = steps > 0 ? span * ZoomIn : span / ZoomIn;
        span = qBound(MinSpan, span, MaxSpan);
    } else if (mouse.button == Qt::RightButton) {
        const double old = ySpan;
        double scaled = steps > 0 ? old * ZoomIn : old / ZoomIn;
        if (scaled < MinYSpan)
            scaled = MinYSpan;
        // Taken after the lower bound is applied, so the offset matches the span really used.
        const double r = (scaled - old) / old;
        const double y = coord.toDataY(mouse.curY);
        // Keeps the value under the pointer at its place. y + yDrag + yOffset is its height above
        // ymin: with ymin 0, ySpan 1000 and y 500, zooming in gives r = -0.1 and offset -50, so
        // the axis runs from 50 to 950 with 500 still in the middle.
        const double offset = yOffset + r * (y + yDrag + yOffset);
        // Zooming out without end would overflow to infinity and leave no window to draw.
        if (std::isfinite(scaled) && std::isfinite(offset)) {
            ySpan = scaled;
            yOffset = offset;
        }
    }
    update();
}

void TShowView::mouseDoubleClickEvent(QMouseEvent *ev)
{
    span = defaultSpan;
    ySpan = defaultYSpan;
    xShift = 0.0;
    // Cleared along with the shift, so the release that follows the double-click adds no leftover
    // drag.
    xDrag = 0.0;
    yOffset = 0.0;
    yDrag = 0.0;
    // The press that came before a right double-click has already switched fitting off.
    fitValues = defaultFitValues;
    mouse.doubleClick(ev);
}
