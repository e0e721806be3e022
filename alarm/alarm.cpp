/*
 * Turns an alarm's kind, channel and times into fixed English keys and a JSON object. kindKey()
 * gives the key that toJson() writes and isNoticeKey() compares against, while the channel's name
 * and id come from ChannelTable. Nothing here changes an alarm, so the calls need no order.
 */
#include "alarm/alarm.h"

#include "core/channeltable.h"
#include "core/recordtime.h"

QString Alarm::kindKey(Kind kind)
{
    // The keys stand in the order of Kind, because the kind's number is the index; a new kind
    // needs its key at the same place.
    static const char *const keys[KindCount] = {"no reading",
                                                "deviation",
                                                "set point refused",
                                                "link down",
                                                "readings log not written",
                                                "record lines dropped",
                                                "not read",
                                                "ramp refused",
                                                "run report not written"};
    const int k = int(kind);
    return k >= 0 && k < KindCount ? QLatin1String(keys[k]) : QString();
}

QString Alarm::englishChannelName(int channel)
{
    return ChannelTable::name(channel);
}

bool Alarm::isNotice(Kind kind)
{
    return kind == Kind::NotRead || kind == Kind::RampRefused;
}

bool Alarm::isNoticeKey(const QString &key)
{
    // A kind added to isNotice() must be added here too, or the two disagree.
    return key == kindKey(Kind::NotRead) || key == kindKey(Kind::RampRefused);
}

QJsonObject Alarm::toJson() const
{
    // For channel -1 the name is empty, and both channel and channel_id become null.
    const QString name = englishChannelName(channel);
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("kind"), kindKey(kind)},
        {QStringLiteral("channel"), name.isEmpty() ? QJsonValue() : QJsonValue(name)},
        {QStringLiteral("channel_id"), name.isEmpty() ? QJsonValue() : ChannelTable::id(channel)},
        {QStringLiteral("text"), englishText},
        {QStringLiteral("raised"), RecordTime::iso(raisedMSecs)},
        {QStringLiteral("cleared"),
         active ? QJsonValue() : QJsonValue(RecordTime::iso(clearedMSecs))},
        {QStringLiteral("acknowledged"), acknowledged},
        {QStringLiteral("active"), active},
        {QStringLiteral("notice"), notice()},
    };
}
