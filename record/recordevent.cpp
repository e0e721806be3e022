/*
 * Builds entries of the event record and gives them as texts and as JSON. The value is kept as
 * text throughout; valueKind() decides from the kind alone whether toJson() turns it into a number
 * and adds a unit.
 */
#include "record/recordevent.h"

#include "core/channeltable.h"
#include "core/numbertext.h"
#include "core/recordtime.h"
#include "record/recordchannels.h"

QString RecordEvent::kindText(Kind kind)
{
    // Indexed by the enum's value, so the order must be that of Kind: RampStarted is 3 and finds
    // "ramp started". A new kind needs its text at the same place, and KindCount follows whichever
    // kind is named last in the header.
    static const char *const texts[KindCount] = {
        "shutter",
        "set point sent",
        "set point answer",
        "ramp started",
        "ramp finished",
        "ramp stopped",
        "ramp refused",
        "channel in use",
        "channel out of use",
        "program loaded",
        "program saved",
        "program run",
        "program paused",
        "program resumed",
        "program stopped",
        "program ended",
        "step start",
        "controller timeout",
        "controller error reply",
        "link lost",
        "link back",
        "station start",
        "station exit",
        "alarm raised",
        "alarm cleared",
        "alarm acknowledged",
        "channel not read",
        "record lines dropped",
        "run report not written",
    };
    const int k = int(kind);
    return k >= 0 && k < KindCount ? QLatin1String(texts[k]) : QString();
}

QString RecordEvent::sourceText(Source source)
{
    static const char *const texts[SourceCount] = {"operator", "program", "reconnect", "station"};
    const int s = int(source);
    // A value outside the enum gives an empty text instead of a read beyond the table.
    return s >= 0 && s < SourceCount ? QLatin1String(texts[s]) : QString();
}

RecordEvent RecordEvent::at(qint64 msecs, Kind kind, Source source, int channel,
                            const QString &value, const QString &detail)
{
    RecordEvent event;
    event.msecs = msecs;
    event.kind = kind;
    event.channel = channel;
    event.value = value;
    event.source = source;
    event.detail = detail;
    return event;
}

QString RecordEvent::channelName() const
{
    return RecordChannels::name(channel);
}

// Kinds not listed count as text. A new kind with a numeric value has to be added here, or
// dashboards get it as a string.
RecordEvent::Value RecordEvent::valueKind(Kind kind)
{
    switch (kind) {
    case Kind::SetPointSent:
    case Kind::RampStarted:
    case Kind::RampStopped:
    case Kind::RampFinished:
    case Kind::RampRefused:
        return Value::Temperature;
    case Kind::StepStart:
    case Kind::RecordLinesDropped:
        return Value::Count;
    default:
        return Value::Text;
    }
}

QJsonObject RecordEvent::toJson() const
{
    const QString name = channelName();
    const Value shape = valueKind(kind);
    // A number stays a number for consumers; a value typed that is none (a refused target
    // "abc", a stopped ramp that had sent no set point) is null, its text in the record.
    QJsonValue v = value;
    // A set point sent with "615" goes out as the number 615, while a shutter pattern "0100000"
    // stays text and keeps its zeros.
    if (shape != Value::Text)
        v = NumberText::isNumber(value) ? QJsonValue(NumberText::value(value)) : QJsonValue();
    // An empty name marks an event without a channel; the id is then not looked up and both go out
    // as null.
    return QJsonObject{
        {QStringLiteral("time"), RecordTime::iso(msecs)},
        {QStringLiteral("kind"), kindText(kind)},
        {QStringLiteral("channel"), name.isEmpty() ? QJsonValue() : QJsonValue(name)},
        {QStringLiteral("channel_id"), name.isEmpty() ? QJsonValue() : ChannelTable::id(channel)},
        {QStringLiteral("value"), v},
        {QStringLiteral("unit"),
         shape == Value::Temperature ? QJsonValue(QStringLiteral("degC")) : QJsonValue()},
        {QStringLiteral("source"), sourceText(source)},
        {QStringLiteral("detail"), detail},
    };
}
