#include "record/picturekit.h"

#include "record/recordchannels.h"

#include <QtGlobal>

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
