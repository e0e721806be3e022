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
      m_log(new DailyCsvLog(folder, QStringLiteral("readings"), columns(), writer, this)),
      m_start(startMSecs), m_interval(qint64(qMax(0, intervalSeconds)) * 1000),
      m_nextDue(startMSecs)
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
    out << ReadingsRow::shutterColumns() << ReadingsRow::programColumns();
    return out;
}

QStringList ReadingsLog::fields(qint64 msecs, const ReadingsRow &row) const
{
    QStringList out{RecordTime::iso(msecs), RecordTime::seconds(msecs - m_start)};
    for (int ch = 0; ch < RecordChannels::Count; ++ch)
        out << number(row.measured[ch]) << number(row.setPoint[ch])
            << QLatin1String(row.ramp[ch] ? "1" : "0");
    out << ReadingsRow::shutterFields(row.shutters) << ReadingsRow::programFields(row.program);
    return out;
}

bool ReadingsLog::write(qint64 msecs, const ReadingsRow &row)
{
    if (m_interval > 0) {
        // A clock set back by more than an interval starts the count again at once.
        if (msecs < m_nextDue && msecs >= m_nextDue - m_interval)
            return true;
        // The next line is due at the start of the next interval after this one, so the
        // lines keep their spacing however long a poll cycle takes.
        qint64 into = (msecs - m_start) % m_interval;
        if (into < 0)
            into += m_interval;
        m_nextDue = msecs - into + m_interval;
    }
    return m_log->append(msecs, fields(msecs, row));
}
