/*
 * Holds the shared layout and drawing steps of the pictures. valueAxis() and gridValues() work out
 * the scale and the lines, and the drawing methods place them through the caller's Pixel
 * functions, which map a value or time to a pixel. Pen, font and clipping changes mostly stay on
 * the painter, so the order of calls matters: shutterBar(), timeLabels() and legendEntry() write
 * in whatever font is set at the time.
 */
#include "record/picturekit.h"

#include "record/recordchannels.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QtGlobal>

#include <cmath>

namespace {

const QColor GridColour(215, 215, 215);
const QColor LaneColour(150, 150, 150);

} // namespace

QVector<double> PictureKit::gridValues(double from, double last, double step)
{
    QVector<double> out;
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(step > 0))
        return out;
    for (double v = from; v <= last && out.size() < MaxGridLines; v += step) {
        // At 1e16 adding 1 rounds back to 1e16; this stops after one line instead of repeating it
        // up to MaxGridLines.
        if (!out.isEmpty() && !(v > out.last()))
            break;
        out.append(v);
    }
    return out;
}

QFont PictureKit::font(int pixels, bool bold)
{
    QFont f;
    // Sizes are in pixels because the row offsets here are too; point sizes would vary with the
    // screen's resolution.
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QString PictureKit::duration(qint64 seconds)
{
    const qint64 s = qMax<qint64>(0, seconds);
    // 3723 seconds gives 3723 / 3600 = 1 h, 62 % 60 = 02 min and 3723 % 60 = 03 s.
    if (s >= 3600)
        return tr("%1 h %2 min %3 s")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    if (s >= 60)
        return tr("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return tr("%1 s").arg(s);
}

QString PictureKit::channelName(int ch)
{
    // The name is looked up in the "MBEMain" translation context, not this class's own; without a
    // translation it comes back unchanged.
    return QCoreApplication::translate("MBEMain", RecordChannels::name(ch).toLatin1().constData());
}

QString PictureKit::timeUnit(int index)
{
    // QT_TR_NOOP only marks the words for the translation tools; tr() translates them at each
    // call, so a change of language takes effect.
    static const char *const names[] = {QT_TR_NOOP("sec"), QT_TR_NOOP("min"), QT_TR_NOOP("hour"),
                                        QT_TR_NOOP("day")};
    return tr(names[qBound(0, index, 3)]);
}

PictureKit::ValueAxis PictureKit::valueAxis(double low, double high, double seconds,
                                            double headroom)
{
    // Catches low above high, which stands for no values, and NaN in either.
    if (!(low <= high)) {
        low = 0;
        high = 1000;
    }
    // For 20 to 30 the 5 % would be 0.5, so 5 applies and the range becomes 15 to 35. The headroom
    // is a share of the span measured after low has moved down but before high has moved up.
    const double pad = qMax(5.0, (high - low) * 0.05);
    low -= pad;
    const double span = high - low;
    high += pad + span * headroom;
    ValueAxis axis;
    // The chart's own steps: about 3 to 32 value lines, the time in the chart's units.
    axis.ticks = ChartTicks::compute(seconds, 0, 0, seconds, low, high);
    // The ends move outwards to whole steps, so grid lines counted from ymin fall on multiples of
    // the step: with a step of 100, -50 to 1050 becomes -100 to 1100.
    axis.ymin = std::floor(low / axis.ticks.valueStep) * axis.ticks.valueStep;
    axis.ymax = std::ceil(high / axis.ticks.valueStep) * axis.ticks.valueStep;
    return axis;
}

int PictureKit::legendMargin()
{
    constexpr int Least = 130;
    // The legend's line and gap before the text, and a little room after it.
    constexpr int Around = 42 + 8;
    const QFontMetrics metrics(font(TextPixels));
    int widest = 0;
    for (int ch = 0; ch < RecordChannels::Count; ++ch)
        widest = qMax(widest, metrics.horizontalAdvance(channelName(ch)));
    return qMax(Least, widest + Around);
}

int PictureKit::legendEntry(QPainter *p, const QRect &plot, int y, const QColor &colour,
                            const QString &text)
{
    p->setPen(QPen(colour, 3));
    p->drawLine(plot.right() + 12, y + TextPixels / 2, plot.right() + 36, y + TextPixels / 2);
    p->setPen(Qt::black);
    const int width = qMax(90, p->fontMetrics().horizontalAdvance(text) + 2);
    p->drawText(QRect(plot.right() + 42, y, width, TextPixels + 2),
                Qt::AlignLeft | Qt::AlignVCenter, text);
    // Entries are 21 pixels apart; the caller passes this result as the next y.
    return y + TextPixels + 8;
}

void PictureKit::verticalTitle(QPainter *p, int middle, int length, const QString &text)
{
    p->save();
    // The origin moves to the title's centre before the turn, so the rectangle's width runs up the
    // picture and its height spans x from about 3 to 29.
    p->translate(QPoint(16, middle));
    p->rotate(-90);
    p->drawText(QRect(-length / 2, -TextPixels, length, 2 * TextPixels), Qt::AlignCenter, text);
    p->restore();
}

void PictureKit::heading(QPainter *p, const QRect &plot, int titleWidth, const QString &title,
                         const QString &line)
{
    p->setPen(Qt::black);
    p->setFont(font(TitlePixels, true));
    p->drawText(QRect(plot.left(), 8, titleWidth, TitlePixels + 6),
                Qt::AlignLeft | Qt::AlignVCenter, title);
    // The text font and black pen stay set for what is drawn next.
    p->setFont(font(TextPixels));
    p->drawText(QRect(plot.left(), 8 + TitlePixels + 8, plot.width(), TextPixels + 6),
                Qt::AlignLeft | Qt::AlignVCenter, line);
}

void PictureKit::grid(QPainter *p, const QRect &plot, int barsTop, int barsBottom,
                      const QVector<double> &values, const Pixel &y, const QVector<double> &times,
                      const Pixel &x)
{
    p->setPen(QPen(GridColour, 1));
    for (double v : values)
        p->drawLine(plot.left(), y(v), plot.right(), y(v));
    for (double t : times) {
        // Two separate lines leave the gap between the plot and the shutter bars free.
        p->drawLine(x(t), plot.top(), x(t), plot.bottom());
        p->drawLine(x(t), barsTop, x(t), barsBottom);
    }
}

void PictureKit::frame(QPainter *p, const QRect &plot)
{
    // A clip to the plot could cut the frame's edge; clipping stays off afterwards, so labels
    // outside the plot can be drawn.
    p->setClipping(false);
    p->setPen(QPen(Qt::black, 1));
    p->setBrush(Qt::NoBrush);
    p->drawRect(plot);
}

void PictureKit::valueLabels(QPainter *p, const QRect &plot, const QVector<double> &values,
                             const Pixel &y, const QString &title)
{
    p->setFont(font(TextPixels));
    // Takes the values as evenly spaced and measures the first pair; abs() is needed because pixel
    // rows usually fall as values rise.
    const int gap = values.size() > 1 ? std::abs(y(values.at(1)) - y(values.at(0))) : TextPixels;
    // Gives the smallest count that puts labels more than 13 pixels apart: a gap of 5 gives 18 / 5
    // = 3, so 15 pixels. The qMax() avoids dividing by zero when two lines share a row.
    const int every = qMax(1, (TextPixels + qMax(1, gap)) / qMax(1, gap));
    for (int i = 0; i < values.size(); i += every)
        p->drawText(QRect(0, y(values.at(i)) - TextPixels, plot.left() - 8, 2 * TextPixels),
                    Qt::AlignRight | Qt::AlignVCenter,
                    ChartTicks::label(std::round(values.at(i) * 1e6) / 1e6));
    verticalTitle(p, plot.center().y(), plot.height(), title);
}

void PictureKit::shutterBar(QPainter *p, const QRect &bar, int k)
{
    p->setPen(QPen(LaneColour, 1));
    p->setBrush(Qt::NoBrush);
    p->drawRect(bar);
    p->setPen(Qt::black);
    p->drawText(QRect(0, bar.top() - 2, bar.left() - 8, bar.height() + 4),
                Qt::AlignRight | Qt::AlignVCenter, channelName(k));
}

void PictureKit::timeLabels(QPainter *p, const QRect &plot, int barsBottom,
                            const QVector<double> &times, const Pixel &x, const ChartTicks &ticks,
                            const QString &title)
{
    // Positions use the unscaled time and only the label is divided: with a divisor of 3600, 5400
    // reads 1.5.
    for (double t : times)
        p->drawText(QRect(x(t) - 40, barsBottom + 4, 80, TextPixels + 4), Qt::AlignCenter,
                    ChartTicks::label(std::round(t / ticks.unitDivisor * 1e6) / 1e6));
    // title must contain %1, which the unit's name replaces.
    p->drawText(QRect(plot.left(), barsBottom + TextPixels + 12, plot.width(), TextPixels + 6),
                Qt::AlignCenter, title.arg(timeUnit(ticks.unitIndex)));
}
