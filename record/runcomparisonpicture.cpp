/*
 * Draws several runs into one picture: their temperature curves over a common time axis, a legend
 * with the largest differences, and the shutter bars below. paint() first takes the ranges over
 * all runs, then lays grid, curves, legend and bars over one another in that order. The first run
 * is the reference: it is drawn solid in full colour, and the others are dashed, paler and
 * measured against it. plotRect() is derived from shutterLane(), so the plot gives way when the
 * bars grow. render() is paint() on a white image.
 */
#include "record/runcomparisonpicture.h"

#include "chart/chartcolours.h"
#include "chart/charticks.h"
#include "chart/chcoord.h"
#include "chart/curvepainter.h"
#include "chart/tseries.h"
#include "core/recordtime.h"
#include "record/picturekit.h"

#include <QFileInfo>
#include <QPainter>
#include <QPolygon>

#include <climits>
#include <cmath>

namespace {

constexpr int TextPixels = PictureKit::TextPixels;
// Left and RightMargin bound both the plot and the shutter bars, so a given time has the same x in
// both. The legend is written in the right margin.
constexpr int Left = 96;
constexpr int RightMargin = 350;

// The folder must be given without a trailing slash, since fileName() would then be empty.
QString runName(const RunComparison::Run &run)
{
    return QFileInfo(run.folder).fileName();
}

} // namespace

RunComparisonPicture::RunComparisonPicture(const QSize &size) : m_size(size) {}

QRect RunComparisonPicture::plotRect() const
{
    const int right = m_size.width() - RightMargin;
    const int bottom = shutterLane(0, 0, 1).top() - 24;
    return QRect(QPoint(Left, 58), QPoint(right, bottom));
}

QRect RunComparisonPicture::shutterLane(int k, int r, int runs) const
{
    const int right = m_size.width() - RightMargin;
    const int lane = qMax(14, m_size.height() / 32);
    const int gap = qMax(4, lane / 4);
    // Counted up from the bottom edge. The last bar has no gap beneath it, hence the gap added
    // back: at height 640 a lane is 20 and a gap 5, and the last bar ends on row 581 whatever the
    // number of shutters.
    const int firstTop = m_size.height() - 58 - RecordChannels::Shutters * (lane + gap) + gap;
    const int top = firstTop + k * (lane + gap);
    const int n = qMax(1, runs);
    // Multiplying before dividing spreads the rounding, so the runs' parts fill the bar with no
    // row between them: 20 rows for three runs become 0 to 5, 6 to 12 and 13 to 19. With more runs
    // than rows, the qMax below still leaves each part one row.
    const int from = top + lane * r / n;
    const int to = top + lane * (r + 1) / n - 1;
    return QRect(QPoint(Left, from), QPoint(right, qMax(from, to)));
}

QColor RunComparisonPicture::colour(int ch, int r)
{
    QColor full = ChartColours::forChannel(ch);
    if (r == 0)
        return full;
    // Later runs mixed with white, a little more for each.
    const double white = qMin(0.75, 0.45 + 0.1 * (r - 1));
    // Moves a component towards 255 by the share of white. Run 1 has a share of 0.45, which turns
    // 100 into 170; from run 4 on the share stays at 0.75, so that the line does not fade out.
    const auto mix = [white](int c) { return qRound(c + (255 - c) * white); };
    return QColor(mix(full.red()), mix(full.green()), mix(full.blue()));
}

QVector<int> RunComparisonPicture::channelsInUse(const QVector<RunComparison::Run> &runs)
{
    QVector<int> out;
    for (int ch = 0; ch < RecordChannels::Count; ++ch)
        for (const RunComparison::Run &run : runs)
            if (!run.curves[ch].isEmpty()) {
                // One run with readings is enough; leaving the inner loop here keeps the channel
                // from being listed twice.
                out.append(ch);
                break;
            }
    return out;
}

QString RunComparisonPicture::differenceText(const QVector<RunComparison::Run> &runs, int r, int ch)
{
    // Run r is held against run 0, so r should be 1 or more.
    const auto d = RunComparison::largestDifference(runs.at(0), runs.at(r), ch);
    if (!d)
        return tr("no shared readings");
    return tr("largest difference %1 °C at %2")
        .arg(QString::number(d->value, 'f', 1), PictureKit::duration(std::llround(d->seconds)));
}

QString RunComparisonPicture::programText(const QVector<RunComparison::Run> &runs)
{
    // Comparing each run with the first is enough, as copies equal to it are equal to one another.
    // A single run has nothing to differ from and gives the second text.
    for (int r = 1; r < runs.size(); ++r)
        if (!RunComparison::sameProgram(runs.at(0), runs.at(r)))
            return tr("the program copies differ");
    return tr("the program copies are identical");
}

QImage RunComparisonPicture::render(const QVector<RunComparison::Run> &runs, qreal pixelRatio) const
{
    // The image has size times ratio real pixels. With the ratio set before the painter is made,
    // paint() goes on working in the units of m_size, and the picture is only sharper. A new
    // QImage is not initialised, hence the fill.
    QImage image(m_size * pixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    QPainter p(&image);
    paint(&p, runs);
    return image;
}

void RunComparisonPicture::paint(QPainter *painter, const QVector<RunComparison::Run> &runs) const
{
    QPainter &p = *painter;
    const QRect plot = plotRect();
    const QVector<int> inUse = channelsInUse(runs);
    // Starts at 1 so that the time axis has a width even for runs without length.
    double duration = 1;
    double low = INFINITY;
    double high = -INFINITY;
    // One range over all runs puts their curves on the same scale. Without any reading, low and
    // high stay infinite and go to valueAxis() like that.
    for (const RunComparison::Run &run : runs) {
        duration = qMax(duration, run.length);
        for (int ch : inUse)
            for (const RunComparison::Point &pt : run.curves[ch]) {
                low = qMin(low, pt.value);
                high = qMax(high, pt.value);
            }
    }
    const PictureKit::ValueAxis axis = PictureKit::valueAxis(low, high, duration);
    const ChartTicks &steps = axis.ticks;
    const double ymin = axis.ymin;
    const double ymax = axis.ymax;
    ChCoord coord;
    coord.setPixelRect(plot.left(), plot.top(), plot.right(), plot.bottom());
    coord.setRange(0, ymin, duration, ymax);
    const auto x = [&coord](double t) { return ChCoord::truncPixel(coord.toPixelX(t)); };
    const auto y = [&coord](double v) { return ChCoord::truncPixel(coord.toPixelY(v)); };

    // Title: the runs by their folders, and whether they ran the same program.
    QStringList names;
    for (const RunComparison::Run &run : runs)
        names << runName(run);
    PictureKit::heading(&p, plot, m_size.width() - plot.left() - 8,
                        tr("comparison of %1").arg(names.join(QStringLiteral(", "))),
                        programText(runs));

    const int barsTop = shutterLane(0, 0, 1).top();
    // This repeats the lane height computed in shutterLane(); change both together, or the grid
    // and the time labels no longer meet the last bar.
    const int barsBottom =
        shutterLane(RecordChannels::Shutters - 1, 0, 1).top() + qMax(14, m_size.height() / 32) - 1;
    // The upper ends are raised slightly, by 1e-9 s and by half a value step, so that a grid line
    // right at the end is not lost to rounding.
    QVector<double> times = PictureKit::gridValues(0, duration + 1e-9, steps.timeStep);
    const QVector<double> values =
        PictureKit::gridValues(ymin, ymax + steps.valueStep / 2, steps.valueStep);
    PictureKit::grid(&p, plot, barsTop, barsBottom, values, y, times, x);

    // The later runs first, so that the first run's curves lie on top.
    p.setClipRect(plot.adjusted(-1, -1, 1, 1));
    for (int r = runs.size() - 1; r >= 0; --r) {
        for (int ch : inUse) {
            const QVector<RunComparison::Point> &curve = runs.at(r).curves[ch];
            if (curve.isEmpty())
                continue;
            TSeries s;
            s.maxPoints = INT_MAX;
            for (const RunComparison::Point &pt : curve)
                s.append(pt.seconds, pt.value);
            p.setPen(QPen(colour(ch, r), 2, r == 0 ? Qt::SolidLine : Qt::DashLine));
            // A single reading makes no line, so it is drawn as a point.
            if (s.points.size() == 1)
                p.drawPoint(x(s.points.at(0).x()), y(s.points.at(0).y()));
            if (r == 0) {
                CurvePainter::drawSegments(&p, coord, s, 0, duration);
                continue;
            }
            // One line through all readings, so the dashes run on across them.
            QPolygon line;
            for (const RunComparison::Point &pt : curve)
                line << QPoint(x(pt.seconds), y(pt.value));
            p.drawPolyline(line);
        }
    }
    PictureKit::frame(&p, plot);
    if (inUse.isEmpty())
        p.drawText(plot, Qt::AlignCenter,
                   QCoreApplication::translate("RunPicture", "no measured temperatures"));
    PictureKit::valueLabels(&p, plot, values, y,
                            QCoreApplication::translate("RunPicture", "temperature [deg C]"));

    // Legend: the runs' line styles, then each cell with its largest differences.
    int row = plot.top() + 4;
    const int legendX = plot.right() + 12;
    // The text begins 30 to the right of legendX, behind the line sample. The margins make this
    // 296 wide at any picture size, ending 12 short of the right edge.
    const int textWidth = m_size.width() - legendX - 42;
    for (int r = 0; r < runs.size(); ++r) {
        // Channel 0's colour stands in for all cells here, as only the line style is being shown.
        // darker(100) changes nothing; 130 makes the pale colours of later runs easier to see.
        p.setPen(QPen(colour(0, r).darker(r == 0 ? 100 : 130), 2,
                      r == 0 ? Qt::SolidLine : Qt::DashLine));
        p.drawLine(legendX, row + TextPixels / 2, legendX + 24, row + TextPixels / 2);
        p.setPen(Qt::black);
        p.drawText(QRect(legendX + 30, row, textWidth, TextPixels + 2),
                   Qt::AlignLeft | Qt::AlignVCenter, runName(runs.at(r)));
        row += TextPixels + 6;
    }
    row += 8;
    for (int ch : inUse) {
        p.setPen(QPen(colour(ch, 0), 3));
        p.drawLine(legendX, row + TextPixels / 2, legendX + 24, row + TextPixels / 2);
        p.setPen(Qt::black);
        p.setFont(PictureKit::font(TextPixels, true));
        p.drawText(QRect(legendX + 30, row, textWidth, TextPixels + 2),
                   Qt::AlignLeft | Qt::AlignVCenter, PictureKit::channelName(ch));
        p.setFont(PictureKit::font(TextPixels));
        row += TextPixels + 4;
        // Starts at 1, because the first run would only be compared with itself.
        for (int r = 1; r < runs.size(); ++r) {
            p.drawText(QRect(legendX + 30, row, textWidth, TextPixels + 2),
                       Qt::AlignLeft | Qt::AlignVCenter, differenceText(runs, r, ch));
            row += TextPixels + 4;
        }
        row += 6;
    }

    // Shutters: one bar each, one lane per run, filled in the run's colour while open.
    for (int k = 0; k < RecordChannels::Shutters; ++k) {
        for (int r = 0; r < runs.size(); ++r) {
            const QRect lane = shutterLane(k, r, runs.size());
            for (const RunComparison::Interval &open : runs.at(r).shutters[k]) {
                // An interval is cut to the lane, as it may begin before the run's start. One
                // entirely outside gives x1 < x0 and is skipped, while one shorter than a pixel
                // still fills one column, both corners being included. Shutter k borrows the
                // colour of channel k.
                const int x0 = qMax(lane.left(), x(open.from));
                const int x1 = qMin(lane.right(), x(open.to));
                if (x1 >= x0)
                    p.fillRect(QRect(QPoint(x0, lane.top()), QPoint(x1, lane.bottom())),
                               colour(k, r));
            }
        }
        // Drawn after the fills and over the full bar, not over one run's part of it.
        PictureKit::shutterBar(&p, shutterLane(k, 0, 1), k);
    }
    PictureKit::verticalTitle(&p, (barsTop + barsBottom) / 2, barsBottom - barsTop,
                              QCoreApplication::translate("RunPicture", "shutters"));

    // The labels stand below the bars and use the same times and x as the grid, so one time axis
    // serves both the curves and the shutters.
    PictureKit::timeLabels(&p, plot, barsBottom, times, x, steps,
                           QCoreApplication::translate("RunPicture", "time since run start [%1]"));
}
