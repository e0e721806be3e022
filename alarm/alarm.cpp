#include "alarm.h"

#include <QDateTime>

#include <cstdlib>

QString Alarm::kindKey(Kind kind)
{
    static const char *const keys[KindCount] = {"no reading", "deviation", "set point refused",
                                                "link down", "readings log not written"};
    const int k = int(kind);
    return k >= 0 && k < KindCount ? QLatin1String(keys[k]) : QString();
}

QString Alarm::englishChannelName(int channel)
{
    static const char *const names[] = {"Be", "Ga",  "Si",      "As4",   "Al",
                                        "In", "As7", "Main Ch", "Pre Ch"};
    return channel >= 0 && channel < int(sizeof names / sizeof names[0])
               ? QLatin1String(names[channel])
               : QString();
}

QString Alarm::isoTime(qint64 msecs)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(msecs);
    const int offset = t.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QJsonObject Alarm::toJson() const
{
    const QString name = englishChannelName(channel);
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("kind"), kindKey(kind)},
        {QStringLiteral("channel"), name.isEmpty() ? QJsonValue() : QJsonValue(name)},
        {QStringLiteral("text"), englishText},
        {QStringLiteral("raised"), isoTime(raisedMSecs)},
        {QStringLiteral("cleared"), active ? QJsonValue() : QJsonValue(isoTime(clearedMSecs))},
        {QStringLiteral("acknowledged"), acknowledged},
        {QStringLiteral("active"), active},
    };
}
