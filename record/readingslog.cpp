#include "record/readingslog.h"

#include "core/recordtime.h"
#include "record/dailycsvlog.h"

namespace {

QString number(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'g', 6) : QString();
}

} // namespace

ReadingsLog::ReadingsLog(const QString &folder, qint64 startMSecs, int intervalSeconds,
                         RecordWriter *writer, QObject *parent)
    : QObject(parent),
      log(new DailyCsvLog(folder, QStringLiteral("readings"), columns(), writer, this)),
      start(startMSecs), interval(qint64(qMax(0, intervalSeconds)) * 1000), nextDue(startMSecs)
{
}

QStringList ReadingsLog::columns()
{
    QStringList out{QStringLiteral("time"), QStringLiteral("elapsed_s")};
    for (int ch = 0; ch < RecordChannels::Count; ++ch) {
        const QString name = RecordChannels::name(ch);
        out << name + QLatin1String(" measured") << name + QLatin1String(" set point")
            << name + QLatin1String(" ramp");
    }
    out << QStringLiteral("shutters") << QStringLiteral("program");
    return out;
}

QString ReadingsLog::shutterPattern(const std::array<bool, RecordChannels::Shutters> &shutters)
{
    QString out;
    for (bool open : shutters)
        out += QLatin1Char(open ? '1' : '0');
    return out;
}

QString ReadingsLog::programText(const std::optional<ReadingsRow::ProgramPosition> &program)
{
    if (!program)
        return QString();
    return QStringLiteral("%1/%2").arg(program->step).arg(program->repeat);
}

QStringList ReadingsLog::fields(qint64 msecs, const ReadingsRow &row) const
{
    QStringList out{RecordTime::iso(msecs), RecordTime::seconds(msecs - start)};
    for (int ch = 0; ch < RecordChannels::Count; ++ch)
        out << number(row.measured[ch]) << number(row.setPoint[ch])
            << QLatin1String(row.ramp[ch] ? "1" : "0");
    out << shutterPattern(row.shutters) << programText(row.program);
    return out;
}

bool ReadingsLog::write(qint64 msecs, const ReadingsRow &row)
{
    if (interval > 0) {
        // A clock set back by more than an interval starts the count again at once.
        if (msecs < nextDue && msecs >= nextDue - interval)
            return true;
        // The next line is due at the start of the next interval after this one, so the
        // lines keep their spacing however long a poll cycle takes.
        qint64 into = (msecs - start) % interval;
        if (into < 0)
            into += interval;
        nextDue = msecs - into + interval;
    }
    return log->append(msecs, fields(msecs, row));
}
