/*
 * Turns each poll cycle's row into one line of the daily CSV file, unless the interval gate holds
 * it back. columns() and fields() walk the channels, shutters and program in the same order;
 * change both together, or values land under the wrong headings. The start time serves both the
 * elapsed seconds and the gate.
 */
#include "record/readingslog.h"

#include "core/recordtime.h"
#include "record/dailycsvlog.h"

namespace {

// A missing value gives an empty field, so it cannot be taken for a reading of 0.
QString number(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'g', 6) : QString();
}

} // namespace

ReadingsLog::ReadingsLog(const QString &folder, qint64 startMSecs, int intervalSeconds,
                         RecordWriter *writer, QObject *parent)
    : QObject(parent),
      m_log(new DailyCsvLog(folder, QStringLiteral("readings"), columns(), writer, this)),
      m_start(startMSecs), m_gate(startMSecs, intervalSeconds)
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

bool ReadingsLog::write(qint64 msecs, const ReadingsRow &row, QStringList *written)
{
    if (!m_gate.pass(msecs))
        return true;
    const QStringList line = fields(msecs, row);
    // Filled before the append, so the caller has the fields even when that fails.
    if (written)
        *written = line;
    return m_log->append(msecs, line);
}
