#include "alarm/alarm.h"

#include "core/channeltable.h"
#include "core/recordtime.h"

QString Alarm::kindKey(Kind kind)
{
    static const char *const keys[KindCount] = {"no reading",
                                                "deviation",
                                                "set point refused",
                                                "link down",
                                                "readings log not written",
                                                "record lines dropped"};
    const int k = int(kind);
    return k >= 0 && k < KindCount ? QLatin1String(keys[k]) : QString();
}

QString Alarm::englishChannelName(int channel)
{
    return ChannelTable::name(channel);
}

QJsonObject Alarm::toJson() const
{
    const QString name = englishChannelName(channel);
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("kind"), kindKey(kind)},
        {QStringLiteral("channel"), name.isEmpty() ? QJsonValue() : QJsonValue(name)},
        {QStringLiteral("text"), englishText},
        {QStringLiteral("raised"), RecordTime::iso(raisedMSecs)},
        {QStringLiteral("cleared"),
         active ? QJsonValue() : QJsonValue(RecordTime::iso(clearedMSecs))},
        {QStringLiteral("acknowledged"), acknowledged},
        {QStringLiteral("active"), active},
    };
}
