/*
 * Appends records to a CSV file per day and tracks whether writing works. append() builds a
 * self-contained line and either queues it on the RecordWriter or writes it at once. Both ways end
 * in take(), directly or through lineDone(), and take() alone changes the failure state and emits
 * the signals.
 */
#include "record/dailycsvlog.h"

#include "base/logging.h"
#include "core/recordtime.h"
#include "record/csvformat.h"
#include "record/recordwriter.h"

#include <QDir>

DailyCsvLog::DailyCsvLog(const QString &folder, const QString &kind, const QStringList &columns,
                         RecordWriter *writer, QObject *parent)
    : QObject(parent), m_dir(folder), m_kind(kind), m_header(CsvFormat::line(columns)),
      m_writer(writer), m_threaded(writer)
{
    if (writer)
        connect(writer, &RecordWriter::lineDone, this, &DailyCsvLog::lineDone);
}

QString DailyCsvLog::path(const QString &folder, const QString &kind, qint64 msecs, int n)
{
    // The first file carries no number: n = 1 gives "-events.csv" and n = 2 gives "-events-2.csv"
    // for the kind "events".
    const QString number = n > 1 ? QStringLiteral("-%1").arg(n) : QString();
    return QDir(folder).filePath(RecordTime::day(msecs) + QLatin1Char('-') + kind + number +
                                 QLatin1String(".csv"));
}

QString DailyCsvLog::pathFor(qint64 msecs, int n) const
{
    return path(m_dir, m_kind, msecs, n);
}

bool DailyCsvLog::append(qint64 msecs, const QStringList &fields)
{
    RecordWriter::Line line;
    line.path = pathFor(msecs);
    line.bytes = CsvFormat::line(fields);
    line.folder = m_dir;
    line.header = m_header;
    // The line may wait for the writer longer than this log lives.
    line.numberedPath = [folder = m_dir, kind = m_kind, msecs](int n) {
        return path(folder, kind, msecs, n);
    };
    line.sync = RecordWriter::Sync::Data;
    line.owner = this;
    if (m_threaded) {
        // The writer is gone only while the station is being taken down.
        if (!m_writer)
            return false;
        m_writer->add(line);
        return true;
    }
    const RecordWriter::Outcome outcome = RecordWriter::writeLine(line);
    // outcome.file is the number of the file actually used, so the path reported is right even
    // when a differing header moved the line on.
    return take(pathFor(msecs, outcome.file), outcome.where, outcome.why);
}

void DailyCsvLog::lineDone(QObject *owner, const QString &path, const QString &failedWhere,
                           const QString &reason)
{
    // Several logs can share one writer, and its signal reaches them all; each takes only its own
    // lines.
    if (owner == this)
        take(path, failedWhere, reason);
}

bool DailyCsvLog::take(const QString &path, const QString &failedWhere, const QString &reason)
{
    if (!failedWhere.isEmpty()) {
        ++m_dropped;
        // Logs the first failure and any change of place or reason, so a lasting fault does not
        // fill the log; the signal and the count still follow every lost line.
        if (m_writing || m_where != failedWhere || m_why != reason)
            qCDebug(lcRecord) << "Record not written to" << failedWhere << ":" << reason;
        m_writing = false;
        m_where = failedWhere;
        m_why = reason;
        emit writeFailed(m_where, m_why);
        return false;
    }
    if (!m_writing) {
        m_writing = true;
        m_where.clear();
        m_why.clear();
        qCDebug(lcRecord) << "Record writing again to" << path;
        emit writingResumed(path);
    }
    return true;
}
