/*
 * Writes time-stamped event lines to the device set beforehand, and renders bytes and shutter
 * states as text; without a device, events are dropped.
 */
#include "sim/simtrace.h"

#include "base/clock.h"

#include <QDateTime>
#include <QFileDevice>

void SimTrace::write(const QString &event) const
{
    if (!m_out)
        return;
    m_out->write(
        (timeStamp(Clock::nowMSecs()) + QLatin1Char(' ') + event + QLatin1Char('\n')).toUtf8());
    // The cast gives null for devices that are not files, and these are written without a flush.
    if (auto *file = qobject_cast<QFileDevice *>(m_out))
        file->flush();
}

QString SimTrace::timeStamp(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString SimTrace::printable(const QByteArray &bytes)
{
    QString text;
    const int shown = qMin(int(bytes.size()), ShownBytes);
    for (int i = 0; i < shown; ++i) {
        const uchar c = uchar(bytes[i]);
        // A carriage return, for instance, comes out as <0D>.
        if (c >= 0x20 && c < 0x7F && c != '<')
            text.append(QLatin1Char(char(c)));
        else
            text.append(QStringLiteral("<%1>").arg(c, 2, 16, QLatin1Char('0')).toUpper());
    }
    if (shown < bytes.size())
        text.append(QStringLiteral(" ... (%1 bytes)").arg(bytes.size()));
    return text;
}

QString SimTrace::shutterPattern(int state)
{
    QString pattern;
    // State 5 has bits 0 and 2 set and gives oxoxxxx; bits above 6 are ignored.
    for (int k = 0; k < 7; ++k)
        pattern.append(QLatin1Char(state & (1 << k) ? 'o' : 'x'));
    return pattern;
}
