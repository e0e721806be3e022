#pragma once

#include "core/intervalgate.h"
#include "record/readingsrow.h"

#include <QObject>
#include <QStringList>

class DailyCsvLog;
class RecordWriter;

// The day's "YYYY-MM-DD-readings.csv": one line per poll cycle (or per interval, when thinned)
// with the time, the seconds since the station started and, per channel, the measured value,
// the acknowledged set point and whether a ramp runs; then each shutter and the program's step
// and pass, each a plain number, so that a spreadsheet reads them as they were written.
class ReadingsLog : public QObject
{
    Q_OBJECT
public:
    // intervalSeconds 0 writes every cycle; otherwise at most one line per interval, the
    // intervals counted from startMSecs. Written through writer when one is given (see
    // DailyCsvLog).
    ReadingsLog(const QString &folder, qint64 startMSecs, int intervalSeconds = 0,
                RecordWriter *writer = nullptr, QObject *parent = nullptr);

    static QStringList columns();
    QStringList fields(qint64 msecs, const ReadingsRow &row) const;

    // Writes the row at the time msecs unless the interval skips it, and gives the line's
    // fields in *written when one was due (left empty otherwise). False only when a line was
    // due and could not be written (known at once only without a writer).
    bool write(qint64 msecs, const ReadingsRow &row, QStringList *written = nullptr);

    DailyCsvLog *file() const { return m_log; }

private:
    DailyCsvLog *m_log;
    qint64 m_start;
    IntervalGate m_gate;
};
