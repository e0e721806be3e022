#include "alarm.h"

#include "recordtime.h"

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
    static const char *const names[] = {"Be", "Ga",  "Si",      "As4",   "Al",
                                        "In", "As7", "Main Ch", "Pre Ch"};
    return channel >= 0 && channel < int(sizeof names / sizeof names[0])
               ? QLatin1String(names[channel])
               : QString();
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
