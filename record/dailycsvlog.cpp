#include "record/dailycsvlog.h"

#include "base/logging.h"
#include "core/recordtime.h"
#include "record/csvformat.h"
#include "record/recordwriter.h"

#include <QDir>

DailyCsvLog::DailyCsvLog(const QString &folder, const QString &kind, const QStringList &columns,
                         RecordWriter *writer, QObject *parent)
    : QObject(parent), dir(folder), kind(kind), header(CsvFormat::line(columns)), writer(writer),
      threaded(writer)
{
    if (writer)
        connect(writer, &RecordWriter::lineDone, this, &DailyCsvLog::lineDone);
}

QString DailyCsvLog::pathFor(qint64 msecs) const
{
    return QDir(dir).filePath(RecordTime::day(msecs) + QLatin1Char('-') + kind +
                              QLatin1String(".csv"));
}

bool DailyCsvLog::append(qint64 msecs, const QStringList &fields)
{
    RecordWriter::Line line;
    line.path = pathFor(msecs);
    line.bytes = CsvFormat::line(fields);
    line.folder = dir;
    line.header = header;
    line.sync = RecordWriter::Sync::Data;
    line.owner = this;
    if (threaded) {
        // The writer is gone only while the station is being taken down.
        if (!writer)
            return false;
        writer->add(line);
        return true;
    }
    const RecordWriter::Outcome outcome = RecordWriter::writeLine(line);
    return take(line.path, outcome.where, outcome.why);
}

void DailyCsvLog::lineDone(QObject *owner, const QString &path, const QString &failedWhere,
                           const QString &reason)
{
    if (owner == this)
        take(path, failedWhere, reason);
}

bool DailyCsvLog::take(const QString &path, const QString &failedWhere, const QString &reason)
{
    if (!failedWhere.isEmpty()) {
        ++dropped;
        if (writing || where != failedWhere || why != reason)
            qCDebug(lcRecord) << "Record not written to" << failedWhere << ":" << reason;
        writing = false;
        where = failedWhere;
        why = reason;
        emit writeFailed(where, why);
        return false;
    }
    if (!writing) {
        writing = true;
        where.clear();
        why.clear();
        qCDebug(lcRecord) << "Record writing again to" << path;
        emit writingResumed(path);
    }
    return true;
}
