/*
 * Draws a planned program onto a painter or into an image, and turns a pixel back into a time, a
 * step and its text. The geometry is worked out afresh from the size on each call: the shutter
 * bars are stacked up from the bottom margin and the plot takes what is left above them. The
 * window set beforehand decides which seconds fill the plot's width. xPixel() places every time in
 * the plot and on the bars, and secondsAt() reverses it, so the two must change together.
 */
#include "record/programpicture.h"

#include "chart/chartcolours.h"
#include "chart/charticks.h"
#include "chart/chcoord.h"
#include "record/picturekit.h"
#include "record/recordchannels.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int TextPixels = PictureKit::TextPixels;
const QColor GroupColour(90, 90, 170);
const QColor HoldColour(230, 140, 0);
const QColor RefusedColour(210, 0, 0);

// Up to ten significant digits without trailing zeros, so 615 reads "615" and 612.3 reads "612.3".
QString general(double v)
{
    return QString::number(v, 'g', 10);
}

} // namespace

ProgramPicture::ProgramPicture(const QSize &size)
    : m_size(size), m_legendMargin(PictureKit::legendMargin())
{
}

void ProgramPicture::setSize(const QSize &size)
{
    m_size = size;
}

void ProgramPicture::setWindow(double from, double to)
{
    m_from = from;
    m_to = to;
}

// A window that is empty or reversed, as the initial 0 and 0 are, counts as unset, and the picture
// then starts at second 0.
double ProgramPicture::windowFrom(const ProgramPreview &) const
{
    return m_to > m_from ? m_from : 0.0;
}

// The fallback is at least one second, so that the span xPixel() divides by is not zero for a
// program with a total of 0.
double ProgramPicture::windowTo(const ProgramPreview &preview) const
{
    return m_to > m_from ? m_to : qMax(1.0, preview.total);
}

// The bottom edge hangs 24 pixels above the first shutter bar, so a change to the lanes moves the
// plot too. In the default 1200 x 800 picture the first bar starts at 531 and the plot ends at
// 507.
QRect ProgramPicture::plotRect() const
{
    return QRect(QPoint(96, 58), QPoint(m_size.width() - m_legendMargin, shutterBar(0).top() - 24));
}

// Lanes grow with the height but keep a minimum of 14 pixels and the gaps one of 4. At a height of
// 800 a lane is 25 and a gap 6, so with seven shutters the first top is 800 - 58 - 7 * 31 + 6 =
// 531.
QRect ProgramPicture::shutterBar(int k) const
{
    const int lane = qMax(14, m_size.height() / 32);
    const int gap = qMax(4, lane / 4);
    // One gap is added back because none follows the last bar, which then ends directly above the
    // 58 pixels kept for the time labels.
    const int firstTop = m_size.height() - 58 - RecordChannels::Shutters * (lane + gap) + gap;
    const int top = firstTop + k * (lane + gap);
    // A QRect made from two corners includes both, hence the - 1 for a bar exactly one lane high.
    return QRect(QPoint(96, top), QPoint(m_size.width() - m_legendMargin, top + lane - 1));
}

// A linear map of the window onto the plot's width: with the plot from 96 to 896 and a window of 0
// to 100 s, 25 s lands on 296. Times outside the window give pixels outside the plot, and callers
// clip or skip them.
int ProgramPicture::xPixel(const ProgramPreview &preview, double seconds) const
{
    const QRect plot = plotRect();
    const double from = windowFrom(preview);
    const double to = windowTo(preview);
    const double x = plot.left() + (plot.right() - plot.left()) * (seconds - from) / (to - from);
    // Far outside a narrow window x can grow beyond what an int holds, so it is bounded before it
    // becomes a pixel.
    return ChCoord::truncPixel(qBound(-1e6, x, 1e6));
}

// The reverse of xPixel(), not limited to the window: a pixel left of the plot gives a time before
// windowFrom(). The divisor is at least 1, so a picture too narrow for a plot does not divide by
// zero.
double ProgramPicture::secondsAt(const ProgramPreview &preview, int x) const
{
    const QRect plot = plotRect();
    const double from = windowFrom(preview);
    const double to = windowTo(preview);
    return from + (to - from) * double(x - plot.left()) / qMax(1, plot.right() - plot.left());
}

int ProgramPicture::stepAt(const ProgramPreview &preview, double seconds)
{
    for (int i = 0; i < preview.steps.size(); ++i) {
        const ProgramPreview::Step &s = preview.steps[i];
        // The end is excluded, so a time on the border of two steps belongs to the later one: with
        // steps of 0 to 10 s and 10 to 20 s, 10 gives the second.
        if (seconds >= s.start && seconds < s.start + s.length)
            return i;
    }
    return -1;
}

// The index must be that of an existing step, so a -1 from stepAt() has to be caught before. Rows
// and passes count from 0 in the preview and from 1 in the text.
QString ProgramPicture::stepText(const ProgramPreview &preview, int index)
{
    const ProgramPreview::Step &s = preview.steps.at(index);
    int passes = 1;
    // The step belongs to a group only when both its row and its start time lie inside; outside
    // any group it counts as one pass of one.
    for (const ProgramPreview::Group &g : preview.groups)
        if (s.row >= g.firstRow && s.row <= g.lastRow && s.start >= g.start && s.start <= g.end)
            passes = g.passes;
    QString text = tr("step %1, pass %2 of %3, starts at %4")
                       .arg(s.row + 1)
                       .arg(s.pass + 1)
                       .arg(passes)
                       .arg(PictureKit::duration(std::llround(s.start)));
    if (s.hold)
        text += tr(", holds until the operator resumes");
    return text;
}

QString ProgramPicture::refusalText(const ProgramPreview &preview,
                                    const RampRule::StepRefusal &refusal)
{
    QString cell = PictureKit::channelName(refusal.channel);
    const RampRule::Limits limits = preview.limits.value(refusal.channel);
    // A verdict that is none of these cases leaves the bare channel name, so the caller still has
    // something to show.
    switch (refusal.verdict.refusal) {
    case RampRule::Refusal::AboveLimit:
        return tr("%1: %2 deg C above the limit %3")
            .arg(cell, general(refusal.target), general(limits.maxSetPoint));
    case RampRule::Refusal::TooFast:
        return tr("%1: %2 deg C/min, faster than the limit %3")
            .arg(cell, general(refusal.verdict.rate), general(limits.maxRate));
    case RampRule::Refusal::SetPointUnreadable:
    case RampRule::Refusal::RateUnreadable:
        return tr("%1: rise without a usable limit setting").arg(cell);
    default:
        break;
    }
    return cell;
}

QImage ProgramPicture::render(const ProgramPreview &preview, const QString &name) const
{
    QImage image(m_size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the fill has to come before any painting.
    image.fill(Qt::white);
    QPainter p(&image);
    paint(&p, preview, name);
    return image;
}

// Draws in layers, later ones over earlier: grid, group spans, set points, holds, refused ramps,
// then the frame, labels and shutter bars. Moving a block changes what covers what.
void ProgramPicture::paint(QPainter *pp, const ProgramPreview &preview, const QString &name) const
{
    QPainter &p = *pp;
    const QRect plot = plotRect();
    const double from = windowFrom(preview);
    const double to = windowTo(preview);

    // Starting from the infinities lets the first real value replace both. All steps count, not
    // just those in the window, so low and high stay put when the window moves. Without any value
    // low stays above high, and valueAxis() is given them like that.
    double low = INFINITY;
    double high = -INFINITY;
    for (const ProgramPreview::Step &s : preview.steps) {
        for (int ch : preview.channels) {
            for (double v : {s.from.value(ch, NAN), s.to.value(ch, NAN)}) {
                if (!std::isnan(v)) {
                    low = qMin(low, v);
                    high = qMax(high, v);
                }
            }
        }
    }
    const PictureKit::ValueAxis axis = PictureKit::valueAxis(low, high, to - from, 0.12);
    const ChartTicks &ticks = axis.ticks;
    const double ymin = axis.ymin;
    const double ymax = axis.ymax;
    ChCoord coord;
    coord.setPixelRect(plot.left(), plot.top(), plot.right(), plot.bottom());
    coord.setRange(from, ymin, to, ymax);
    const auto x = [&](double t) { return xPixel(preview, t); };
    const auto y = [&](double v) { return ChCoord::truncPixel(coord.toPixelY(v)); };

    // Title and summary.
    int holds = 0;
    int refused = 0;
    for (const ProgramPreview::Step &s : preview.steps) {
        holds += s.hold;
        // Counts refusals rather than steps: a step refused on two channels adds two.
        refused += s.refusals.size();
    }
    QString summary = tr("planned total %1, %2 steps")
                          .arg(PictureKit::duration(std::llround(preview.total)))
                          .arg(preview.steps.size());
    if (holds > 0)
        summary += tr(", holds (open-ended): %1").arg(holds);
    if (refused > 0)
        summary += tr(", ramps refused: %1").arg(refused);
    if (preview.cut)
        summary += tr(", shown up to %1 steps").arg(preview.steps.size());
    PictureKit::heading(&p, plot, plot.width(), name.isEmpty() ? tr("unnamed program") : name,
                        summary);

    // Grids.
    const int barsTop = shutterBar(0).top();
    const int barsBottom = shutterBar(RecordChannels::Shutters - 1).bottom();
    // Rounding the lower end up to a whole step puts the lines on its multiples: from 12 with a
    // step of 5 they begin at 15. The small additions at the upper end keep a last line from being
    // lost to rounding.
    const QVector<double> values =
        PictureKit::gridValues(std::ceil(ymin / ticks.valueStep) * ticks.valueStep,
                               ymax + ticks.valueStep / 2, ticks.valueStep);
    const QVector<double> times = PictureKit::gridValues(
        std::ceil(from / ticks.timeStep) * ticks.timeStep, to + 1e-9, ticks.timeStep);
    PictureKit::grid(&p, plot, barsTop, barsBottom, values, y, times, x);

    // One pixel wider than the plot on each side, so that the two pixel wide lines along its edges
    // are not cut.
    p.setClipRect(plot.adjusted(-1, -1, 1, 1));
    // Groups' spans along the top of the plot, in rows so neighbours do not overlap.
    int row = 0;
    for (const ProgramPreview::Group &g : preview.groups) {
        // A group without a name is worth a label only when it repeats. The skip comes before row
        // is advanced, so it leaves no empty row behind.
        const bool unnamed = g.name.isEmpty() || g.name == ProgramFile::NoGroup;
        if (unnamed && g.passes <= 1)
            continue;
        // Three rows are used in turn, so the fourth group drawn is back in the first.
        const int top = plot.top() + 4 + (row++ % 3) * (TextPixels + 8);
        const int x0 = x(g.start);
        const int x1 = x(g.end);
        p.setPen(QPen(GroupColour, 2));
        p.drawLine(x0, top + TextPixels + 2, x1, top + TextPixels + 2);
        p.drawLine(x0, top + 4, x0, top + TextPixels + 6);
        p.drawLine(x1, top + 4, x1, top + TextPixels + 6);
        // At least 440 pixels wide whatever the span, so the label of a short group runs on past
        // its end instead of being cut.
        p.drawText(QRect(x0 + 4, top, qMax(40, x1 - x0 - 8) + 400, TextPixels + 2),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   tr("%1 x%2: %3 to %4")
                       .arg(unnamed ? tr("group") : g.name)
                       .arg(g.passes)
                       .arg(PictureKit::duration(std::llround(g.start)),
                            PictureKit::duration(std::llround(g.end))));
    }
    // Set points with their ramps.
    for (int ch : preview.channels) {
        p.setPen(QPen(ChartColours::forChannel(ch), 2));
        for (const ProgramPreview::Step &s : preview.steps) {
            const double a = s.from.value(ch, NAN);
            const double b = s.to.value(ch, NAN);
            // No target value means nothing to draw for this channel, and a hold gets its own mark
            // below.
            if (s.hold || std::isnan(b))
                continue;
            if (s.start + s.length < from || s.start > to)
                continue;
            // Without a starting value the line is level at the target: only 400 known gives a
            // flat line at 400, while 300 to 400 gives a slope.
            p.drawLine(x(s.start), y(std::isnan(a) ? b : a), x(s.start + s.length), y(b));
        }
    }
    // Holds: open-ended, a dashed line and its name.
    p.setFont(PictureKit::font(TextPixels, true));
    for (const ProgramPreview::Step &s : preview.steps) {
        if (!s.hold)
            continue;
        p.setPen(QPen(HoldColour, 2, Qt::DashLine));
        p.drawLine(x(s.start), plot.top(), x(s.start), plot.bottom());
        p.drawText(QRect(x(s.start) + 4, plot.bottom() - 2 * TextPixels - 8, 300, TextPixels + 4),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   tr("hold: step %1 waits for the operator").arg(s.row + 1));
    }
    // Refused ramps: the step's span tinted red, a red line at its start and the reason beside
    // it, on whichever side has room.
    p.setFont(PictureKit::font(TextPixels));
    // Counts across all steps, so that the reasons of neighbouring steps fall on different rows.
    // Six rows are used in turn, starting below the three rows of the groups.
    int line = 0;
    for (const ProgramPreview::Step &s : preview.steps) {
        if (s.refusals.isEmpty())
            continue;
        const int x0 = x(s.start);
        // The right edge is never left of x0, so a step of no length still gets a tint one pixel
        // wide. The low alpha of 40 lets the set points show through.
        p.fillRect(
            QRect(QPoint(x0, plot.top()), QPoint(qMax(x0, x(s.start + s.length)), plot.bottom())),
            QColor(RefusedColour.red(), RefusedColour.green(), RefusedColour.blue(), 40));
        p.setPen(QPen(RefusedColour, 2));
        p.drawLine(x0, plot.top(), x0, plot.bottom());
        for (const RampRule::StepRefusal &r : s.refusals) {
            const QString text =
                tr("step %1 refused: %2").arg(s.row + 1).arg(refusalText(preview, r));
            const int width = p.fontMetrics().horizontalAdvance(text) + 8;
            const int top = plot.top() + 3 * (TextPixels + 8) + 6 + (line++ % 6) * (TextPixels + 4);
            // With the line at 800, a width of 150 and the plot ending at 900, the text would
            // reach 950, so it goes to the left, from 650 up to 4 pixels before the line.
            const QRect box = x0 + width <= plot.right()
                                  ? QRect(x0 + 4, top, width, TextPixels + 2)
                                  : QRect(x0 - width, top, width - 4, TextPixels + 2);
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }
    PictureKit::frame(&p, plot);
    if (preview.steps.isEmpty())
        p.drawText(plot, Qt::AlignCenter, tr("the program has no steps to run"));

    PictureKit::valueLabels(&p, plot, values, y, tr("set point [deg C]"));

    int legendY = plot.top() + 4;
    for (int ch : preview.channels) {
        // Each entry returns the height at which the next one goes.
        legendY = PictureKit::legendEntry(&p, plot, legendY, ChartColours::forChannel(ch),
                                          PictureKit::channelName(ch));
    }

    for (int k = 0; k < RecordChannels::Shutters; ++k) {
        const QRect bar = shutterBar(k);
        for (const ProgramPreview::Step &s : preview.steps) {
            // Bit k stands for shutter k. A step of no length is left out here, as both ends on
            // the same pixel would still fill one column.
            if (!(s.shutters & (1u << k)) || s.length <= 0)
                continue;
            // Cut to the bar's ends by hand. A step wholly outside the window comes out with x1
            // below x0 and is not drawn.
            const int x0 = qMax(bar.left(), x(s.start));
            const int x1 = qMin(bar.right(), x(s.start + s.length));
            if (x1 >= x0)
                p.fillRect(QRect(QPoint(x0, bar.top()), QPoint(x1, bar.bottom())),
                           ChartColours::forChannel(k));
        }
        PictureKit::shutterBar(&p, bar, k);
    }
    PictureKit::verticalTitle(&p, (barsTop + barsBottom) / 2, barsBottom - barsTop, tr("shutters"));

    PictureKit::timeLabels(&p, plot, barsBottom, times, x, ticks,
                           tr("time since program start [%1]"));
}
