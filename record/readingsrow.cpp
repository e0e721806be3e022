/*
 * Turns one poll cycle's readings into a JSON object for dashboards and into headings and fields
 * for the table. Each columns function has a fields function with the same count and order, and
 * the two must stay in step.
 */
#include "record/readingsrow.h"

#include "core/channeltable.h"
#include "core/recordtime.h"

namespace {

// A default QJsonValue is null, so the key stays in the object and consumers see that the reading
// is missing.
QJsonValue number(const std::optional<double> &v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

} // namespace

QJsonObject ReadingsRow::toJson(qint64 msecs, qint64 startMSecs) const
{
    QJsonObject channels;
    for (int ch = 0; ch < RecordChannels::Count; ++ch) {
        channels.insert(ChannelTable::id(ch),
                        QJsonObject{{QStringLiteral("id"), ChannelTable::id(ch)},
                                    {QStringLiteral("name"), RecordChannels::name(ch)},
                                    {QStringLiteral("unit"), QStringLiteral("degC")},
                                    {QStringLiteral("measured"), number(measured[ch])},
                                    {QStringLiteral("set_point"), number(setPoint[ch])},
                                    {QStringLiteral("ramp"), ramp[ch]}});
    }
    return QJsonObject{
        {QStringLiteral("time"), RecordTime::iso(msecs)},
        {QStringLiteral("elapsed_s"), double(msecs - startMSecs) / 1000.0},
        {QStringLiteral("channels"), channels},
        {QStringLiteral("shutters"), shutterPattern(shutters)},
        {QStringLiteral("program"),
         program ? QJsonValue(QJsonObject{{QStringLiteral("step"), program->step},
                                          {QStringLiteral("repeat"), program->repeat}})
                 : QJsonValue()},
    };
}

QString ReadingsRow::shutterPattern(const std::array<bool, RecordChannels::Shutters> &shutters)
{
    QString out;
    // The position in the text is the shutter's number, so the array's order must not change.
    for (bool open : shutters)
        out += QLatin1Char(open ? '1' : '0');
    return out;
}

QStringList ReadingsRow::shutterColumns()
{
    QStringList out;
    for (int k = 0; k < RecordChannels::Shutters; ++k)
        out << RecordChannels::name(k) + QLatin1String(" shutter");
    return out;
}

QStringList ReadingsRow::shutterFields(const std::array<bool, RecordChannels::Shutters> &shutters)
{
    QStringList out;
    for (bool open : shutters)
        out << QLatin1String(open ? "1" : "0");
    return out;
}

QStringList ReadingsRow::programColumns()
{
    return {QStringLiteral("step"), QStringLiteral("pass")};
}

// Without a program there are still two fields, both empty. An empty list would make the line
// shorter than its heading.
QStringList ReadingsRow::programFields(const std::optional<ProgramPosition> &program)
{
    if (!program)
        return {QString(), QString()};
    return {QString::number(program->step), QString::number(program->repeat)};
}
