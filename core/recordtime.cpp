/*
 * Turns milliseconds since the epoch into local-time texts for records, days and folder names, and
 * a count of milliseconds into seconds.
 */
#include "core/recordtime.h"

#include <QDateTime>

#include <cstdlib>

QString RecordTime::iso(qint64 msecs)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(msecs);
    const int offset = t.offsetFromUtc();
    // The sign is taken off first and written separately, so an offset of -12600 s becomes 210
    // minutes and then "-03:30".
    const int minutes = std::abs(offset) / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString RecordTime::day(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-dd"));
}

QString RecordTime::folderStamp(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-ddTHHmmss"));
}

QString RecordTime::seconds(qint64 msecs)
{
    return QString::number(double(msecs) / 1000.0, 'f', 3);
}
