#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class RecordWriter;

// One CSV file per local day, "YYYY-MM-DD-<kind>.csv" in a folder that is created when
// missing. A new file starts with the header line; every call adds one whole line, written
// with a single write and synced to the disk, so a power cut loses at most the line being
// written and a restart appends to the day's file. A day's file that begins with another header
// (written by a version with other columns) is left as it is: the lines go to
// "YYYY-MM-DD-<kind>-2.csv" beside it (-3 ... when that one has another header too), and a
// restart appends there. When the folder cannot be made or the
// file written (disk full), it is reported and the log keeps trying again on each later line
// until one goes in; nothing is retried in between.
//
// With a writer the line is handed to the writer's thread and the call returns at once; what
// became of it arrives later, through the event loop, as writeFailed() or writingResumed().
// Without one the line is written in the call.
class DailyCsvLog : public QObject
{
    Q_OBJECT
public:
    DailyCsvLog(const QString &folder, const QString &kind, const QStringList &columns,
                RecordWriter *writer = nullptr, QObject *parent = nullptr);

    // Appends fields as one line to the file of msecs's local day. False when the line could
    // not be written; it is then lost, counted in droppedLines(). With a writer always true.
    bool append(qint64 msecs, const QStringList &fields);

    QString folder() const { return m_dir; }
    // The day's file; n 2, 3 ... for the ones that follow it when a header differs.
    QString pathFor(qint64 msecs, int n = 1) const;

    // False from a failed line until the next one that goes in.
    bool isWriting() const { return m_writing; }
    // The folder or file that failed and the system's reason, while not writing.
    QString failedWhere() const { return m_where; }
    QString failureReason() const { return m_why; }
    qint64 droppedLines() const { return m_dropped; }

signals:
    // After every line that could not be written.
    void writeFailed(const QString &where, const QString &why);
    // After the first line that went in again after a failure.
    void writingResumed(const QString &path);

private slots:
    void lineDone(QObject *owner, const QString &path, const QString &failedWhere,
                  const QString &reason);

private:
    bool take(const QString &path, const QString &failedWhere, const QString &reason);
    static QString path(const QString &folder, const QString &kind, qint64 msecs, int n);

    QString m_dir;
    QString m_kind;
    QByteArray m_header;
    QPointer<RecordWriter> m_writer;
    bool m_threaded;
    bool m_writing = true;
    QString m_where;
    QString m_why;
    qint64 m_dropped = 0;
};
