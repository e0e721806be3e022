#include "record/picturekit.h"

#include "record/recordchannels.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QtGlobal>

#include <cmath>

QVector<double> PictureKit::gridValues(double from, double last, double step)
{
    QVector<double> out;
    if (!(step > 0))
        return out;
    for (double v = from; v <= last && out.size() < MaxGridLines; v += step) {
        if (!out.isEmpty() && !(v > out.last()))
            break;
        out.append(v);
    }
    return out;
}

QFont PictureKit::font(int pixels, bool bold)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QString PictureKit::duration(qint64 seconds)
{
    const qint64 s = qMax<qint64>(0, seconds);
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
    return QCoreApplication::translate("MBEMain", RecordChannels::name(ch).toLatin1().constData());
}

QString PictureKit::timeUnit(int index)
{
    static const char *const names[] = {QT_TR_NOOP("sec"), QT_TR_NOOP("min"), QT_TR_NOOP("hour"),
                                        QT_TR_NOOP("day")};
    return tr(names[qBound(0, index, 3)]);
}

PictureKit::ValueAxis PictureKit::valueAxis(double low, double high, double seconds,
                                            double headroom)
{
    if (!(low <= high)) {
        low = 0;
        high = 1000;
    }
    const double pad = qMax(5.0, (high - low) * 0.05);
    low -= pad;
    const double span = high - low;
    high += pad + span * headroom;
    ValueAxis axis;
    // The chart's own steps: about 3 to 32 value lines, the time in the chart's units.
    axis.ticks = ChartTicks::compute(seconds, 0, 0, seconds, low, high);
    axis.ymin = std::floor(low / axis.ticks.valueStep) * axis.ticks.valueStep;
    axis.ymax = std::ceil(high / axis.ticks.valueStep) * axis.ticks.valueStep;
    return axis;
}

int PictureKit::legendMargin(int textPixels)
{
    constexpr int Least = 130;
    // The legend's line and gap before the text, and a little room after it.
    constexpr int Around = 42 + 8;
    const QFontMetrics metrics(font(textPixels));
    int widest = 0;
    for (int ch = 0; ch < RecordChannels::Count; ++ch)
        widest = qMax(widest, metrics.horizontalAdvance(channelName(ch)));
    return qMax(Least, widest + Around);
}

int PictureKit::legendEntry(QPainter *p, const QRect &plot, int y, const QColor &colour,
                            const QString &text, int textPixels)
{
    p->setPen(QPen(colour, 3));
    p->drawLine(plot.right() + 12, y + textPixels / 2, plot.right() + 36, y + textPixels / 2);
    p->setPen(Qt::black);
    const int width = qMax(90, p->fontMetrics().horizontalAdvance(text) + 2);
    p->drawText(QRect(plot.right() + 42, y, width, textPixels + 2),
                Qt::AlignLeft | Qt::AlignVCenter, text);
    return y + textPixels + 8;
}

void PictureKit::verticalTitle(QPainter *p, int middle, int length, const QString &text,
                               int textPixels)
{
    p->save();
    p->translate(QPoint(16, middle));
    p->rotate(-90);
    p->drawText(QRect(-length / 2, -textPixels, length, 2 * textPixels), Qt::AlignCenter, text);
    p->restore();
}
