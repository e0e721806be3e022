/*
 * Turns a run's record into one image with a heading, temperature curves and shutter bars on a
 * shared time axis. The layout is worked out from the bottom up: the bars are placed from the
 * image's height and the plot takes the space above them. render() first finds the channels in use
 * and their extreme readings, sets the scales from these and the run's duration, then paints grid,
 * curves, refusals and bars in that order.
 */
#include "record/runpicture.h"

#include "chart/chartcolours.h"
#include "chart/charticks.h"
#include "chart/chcoord.h"
#include "chart/curvepainter.h"
#include "chart/tseries.h"
#include "core/recordtime.h"
#include "record/picturekit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPainter>

#include <climits>
#include <cmath>

namespace {

constexpr int TextPixels = PictureKit::TextPixels;
const QColor StepColour(170, 170, 230);
const QColor RefusedColour(210, 0, 0);

// The measured values of one channel as unbroken stretches: a poll cycle without a reading
// leaves a gap instead of a line across it.
QVector<TSeries> stretches(const RunRecord &run, int ch)
{
    // A NaN closes the current stretch and the next reading opens a new one, so gaps at the start,
    // at the end or several cycles long add no empty series. Readings 20, 21, NaN, NaN, 23 give
    // two stretches, of two points and one.
    QVector<TSeries> out;
    bool open = false;
    for (const RunRecord::Sample &s : run.samples) {
        const float v = s.measured[ch];
        if (std::isnan(v)) {
            open = false;
            continue;
        }
        if (!open) {
            out.append(TSeries());
            out.last().maxPoints = INT_MAX;
            open = true;
        }
        out.last().append(double(s.msecs - run.startMSecs) / 1000.0, double(v));
    }
    return out;
}

} // namespace

RunPicture::RunPicture(const QSize &size) : m_size(size), m_legendMargin(PictureKit::legendMargin())
{
}

QRect RunPicture::plotRect() const
{
    // Left and right match those in shutterBar(), so a moment has the same x in the plot and in
    // the bars; change them together.
    const int left = 96;
    const int right = m_size.width() - m_legendMargin;
    const int top = 58;
    const int bottom = shutterBar(0).top() - 24;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect RunPicture::shutterBar(int k) const
{
    const int left = 96;
    const int right = m_size.width() - m_legendMargin;
    const int lane = qMax(14, m_size.height() / 32);
    const int gap = qMax(4, lane / 4);
    // Bars are stacked up from 58 pixels above the image's bottom; the added gap takes back the
    // one after the last bar. At height 800 a lane is 25 and a gap 6, so the tops lie 31 apart and
    // the last bar ends at y 741.
    const int firstTop = m_size.height() - 58 - RecordChannels::Shutters * (lane + gap) + gap;
    const int top = firstTop + k * (lane + gap);
    return QRect(QPoint(left, top), QPoint(right, top + lane - 1));
}

int RunPicture::refusalX(const RunRecord &run, const RunRecord::Step &step) const
{
    // Floored at one second just as in render(), or the mark would sit on another scale than the
    // curves in a very short run.
    const double duration = qMax(1.0, double(run.endMSecs - run.startMSecs) / 1000.0);
    return xPixel(double(step.startMSecs - run.startMSecs) / 1000.0, duration);
}

int RunPicture::xPixel(double seconds, double durationSeconds) const
{
    const QRect plot = plotRect();
    // Not clamped: seconds outside the run give an x outside the plot, so render() bounds the
    // shutter bars itself. With a plot from 96 to 996, 600 s of 1200 s gives 96 + 900 * 0.5 = 546.
    return ChCoord::truncPixel(plot.left() +
                               (plot.right() - plot.left()) * seconds / qMax(1.0, durationSeconds));
}

QVector<int> RunPicture::channelsInUse(const RunRecord &run)
{
    QVector<int> out;
    for (int ch = 0; ch < RecordChannels::Count; ++ch) {
        for (const RunRecord::Sample &s : run.samples) {
            if (!std::isnan(s.measured[ch])) {
                out.append(ch);
                break;
            }
        }
    }
    return out;
}

QImage RunPicture::render(const RunRecord &run) const
{
    QImage image(m_size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);

    const double duration = qMax(1.0, double(run.endMSecs - run.startMSecs) / 1000.0);
    const QRect plot = plotRect();
    const QVector<int> inUse = channelsInUse(run);

    // Without a single reading these stay infinite and the wrong way round, low above high, and
    // valueAxis() is handed them like that.
    double low = INFINITY;
    double high = -INFINITY;
    for (const RunRecord::Sample &s : run.samples) {
        for (int ch : inUse) {
            const float v = s.measured[ch];
            if (!std::isnan(v)) {
                low = qMin(low, double(v));
                high = qMax(high, double(v));
            }
        }
    }
    const PictureKit::ValueAxis axis = PictureKit::valueAxis(low, high, duration);
    const ChartTicks &steps = axis.ticks;
    const double ymin = axis.ymin;
    const double ymax = axis.ymax;

    ChCoord coord;
    coord.setPixelRect(plot.left(), plot.top(), plot.right(), plot.bottom());
    coord.setRange(0, ymin, duration, ymax);

    // Title.
    const QString name =
        run.programPath.isEmpty() ? tr("unnamed program") : QFileInfo(run.programPath).fileName();
    const QString stamp =
        RecordTime::iso(run.startMSecs).left(19).replace(QLatin1Char('T'), QLatin1Char(' '));
    int refused = 0;
    // Counts ramps, not steps: a step with two channels refused adds two.
    for (const RunRecord::Step &s : run.steps)
        for (const QString &why : s.refused)
            refused += !why.isEmpty();
    // The first call fills three markers and leaves %4 for the number of steps. The duration is
    // cut to whole seconds: 61900 ms counts as 61.
    QString summary = tr("run started %1, %2, %3, %4 steps")
                          .arg(stamp, PictureKit::duration((run.endMSecs - run.startMSecs) / 1000),
                               run.end == RunRecord::End::Finished ? tr("finished")
                                                                   : tr("stopped by the operator"))
                          .arg(run.steps.size());
    if (refused > 0)
        summary += tr(", %1 ramps refused").arg(refused);
    PictureKit::heading(&p, plot, plot.width(), name, summary);

    // Grids: value lines across the plot, time lines across the plot and the shutter bars.
    const auto x = [&coord](double t) { return ChCoord::truncPixel(coord.toPixelX(t)); };
    const auto y = [&coord](double v) { return ChCoord::truncPixel(coord.toPixelY(v)); };
    const QVector<double> times = PictureKit::gridValues(0, duration + 1e-9, steps.timeStep);
    const int barsBottom = shutterBar(RecordChannels::Shutters - 1).bottom();
    const QVector<double> values =
        PictureKit::gridValues(ymin, ymax + steps.valueStep / 2, steps.valueStep);
    PictureKit::grid(&p, plot, shutterBar(0).top(), barsBottom, values, y, times, x);
    // Above 100 steps the dotted lines are left out, as they would crowd the plot; refused steps
    // are still marked further down.
    if (run.steps.size() <= 100) {
        p.setPen(QPen(StepColour, 1, Qt::DotLine));
        for (const RunRecord::Step &s : run.steps) {
            const int at = x(double(s.startMSecs - run.startMSecs) / 1000);
            p.drawLine(at, plot.top(), at, barsBottom);
        }
    }

    // Curves, with the station's chart drawing.
    p.setClipRect(plot.adjusted(-1, -1, 1, 1));
    for (int ch : inUse) {
        p.setPen(QPen(ChartColours::forChannel(ch), 2));
        for (const TSeries &s : stretches(run, ch)) {
            // A single reading between two gaps has no neighbour to be joined to, so it gets a dot
            // of its own.
            if (s.points.size() == 1)
                p.drawPoint(x(s.points.at(0).x()), y(s.points.at(0).y()));
            CurvePainter::drawColumns(&p, coord, s, 0, duration);
        }
    }
    // Steps with a refused ramp, over the curves: a red line at the step's start and the
    // channels it names.
    p.setFont(PictureKit::font(TextPixels));
    for (const RunRecord::Step &s : run.steps) {
        QStringList names;
        for (int ch = 0; ch < RecordChannels::Count; ++ch)
            if (!s.refused[ch].isEmpty())
                names << PictureKit::channelName(ch);
        if (names.isEmpty())
            continue;
        const int at = refusalX(run, s);
        p.setPen(QPen(RefusedColour, 2));
        p.drawLine(at, plot.top(), at, plot.bottom());
        p.drawText(QRect(at + 4, plot.top() + 2, plot.right() - at - 4, TextPixels + 4),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   tr("step %1 refused: %2").arg(s.step).arg(names.join(QStringLiteral(", "))));
    }
    PictureKit::frame(&p, plot);
    if (inUse.isEmpty())
        p.drawText(plot, Qt::AlignCenter, tr("no measured temperatures"));

    PictureKit::valueLabels(&p, plot, values, y, tr("temperature [deg C]"));

    // Legend of the curves, right of the plot.
    int legendY = plot.top() + 4;
    for (int ch : inUse) {
        legendY = PictureKit::legendEntry(&p, plot, legendY, ChartColours::forChannel(ch),
                                          PictureKit::channelName(ch));
    }

    // Shutter timeline: one bar per shutter, filled in its channel's colour while open.
    for (int k = 0; k < RecordChannels::Shutters; ++k) {
        const QRect bar = shutterBar(k);
        const QColor colour = ChartColours::forChannel(k);
        for (int i = 0; i < run.shutterChanges.size(); ++i) {
            if (!run.shutterChanges.at(i).open[k])
                continue;
            // An entry holds the state of all shutters until the next entry, the last one until
            // the run's end. If this shutter is open from 0 to 90 s and another one moves at 60 s,
            // the bar is painted in two pieces, 0 to 60 and 60 to 90.
            const qint64 from = run.shutterChanges.at(i).msecs;
            const qint64 to = i + 1 < run.shutterChanges.size() ? run.shutterChanges.at(i + 1).msecs
                                                                : run.endMSecs;
            // A state recorded before the run's start or lasting past its end is cut to the bar.
            const int x0 = qMax(bar.left(), xPixel(double(from - run.startMSecs) / 1000, duration));
            const int x1 = qMin(bar.right(), xPixel(double(to - run.startMSecs) / 1000, duration));
            // Equal ends still paint one column, since both corners belong to the rectangle, so an
            // opening shorter than a pixel stays visible.
            if (x1 >= x0)
                p.fillRect(QRect(QPoint(x0, bar.top()), QPoint(qMax(x0, x1), bar.bottom())),
                           colour);
        }
        PictureKit::shutterBar(&p, bar, k);
    }
    const int barsTop = shutterBar(0).top();
    // On a whole pixel, as the bars.
    PictureKit::verticalTitle(&p, (barsTop + barsBottom) / 2, barsBottom - barsTop, tr("shutters"));

    PictureKit::timeLabels(&p, plot, barsBottom, times, x, steps, tr("time since run start [%1]"));
    return image;
}
