/*
 * Appends lines to a per-day CSV file and keeps track of whether that currently works. append()
 * makes sure the folder exists, derives the path from the line's own time and lets write() add the
 * bytes and sync them. Each failure on the way ends in fail(), which counts it, stores its place
 * and reason and emits writeFailed(). The writing flag carries over between calls, so the first
 * success after a failure can be announced once.
 */
#include "dailycsvlog.h"

#include "csvformat.h"
#include "logging.h"
#include "recordtime.h"
#include "wholelineappender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

QString systemError(int code, const QString &fallback)
{
    return code ? QString::fromLocal8Bit(std::strerror(code)) : fallback;
}

// Pushes the appended line from the system's cache to the disk, so a power cut keeps it; any
// descriptor of the file syncs its data.
bool syncToDisk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fdatasync(file.handle()) == 0;
#endif
}

} // namespace

DailyCsvLog::DailyCsvLog(const QString &folder, const QString &kind, const QStringList &columns,
                         QObject *parent)
    : QObject(parent), dir(folder), kind(kind), header(CsvFormat::line(columns))
{
}

QString DailyCsvLog::pathFor(qint64 msecs) const
{
    return QDir(dir).filePath(RecordTime::day(msecs) + QLatin1Char('-') + kind +
                              QLatin1String(".csv"));
}

bool DailyCsvLog::append(qint64 msecs, const QStringList &fields)
{
    // A plain file in the folder's place is told apart first, so that it gets a clear reason of
    // its own.
    const QFileInfo folderInfo(dir);
    if (folderInfo.exists() && !folderInfo.isDir())
        return fail(dir, QStringLiteral("not a folder"));
    // Cleared so that an error left by an earlier call is not reported as the reason here; if it
    // is still 0 afterwards, the fallback text is used.
    errno = 0;
    if (!QDir().mkpath(dir))
        return fail(dir, systemError(errno, QStringLiteral("cannot create the folder")));

    const QString path = pathFor(msecs);
    if (!write(path, CsvFormat::line(fields)))
        return false;
    if (!writing) {
        // The state is reset before the signal goes out, so a directly connected slot already sees
        // isWriting() true and no failure reason.
        writing = true;
        where.clear();
        why.clear();
        qCDebug(lcRecord) << "Record writing again to" << path;
        emit writingResumed(path);
    }
    return true;
}

bool DailyCsvLog::write(const QString &path, const QByteArray &line)
{
    const QFileInfo file(path);
    // The header joins the first line in the same append, and a file that exists but is empty gets
    // it as well.
    const QByteArray bytes = file.exists() && file.size() > 0 ? line : header + line;
    QString error;
    if (!WholeLineAppender::append(path, bytes, &error)) {
        // A write cut short by a full disk leaves no system error behind; the disk says it.
        const QStorageInfo disk(dir);
        if (disk.isValid() && disk.bytesAvailable() < bytes.size())
            error = QString::fromLocal8Bit(std::strerror(ENOSPC));
        return fail(path, error);
    }
    if (!syncToDisk(path))
        return fail(path, QStringLiteral("written but not synced to the disk"));
    return true;
}

bool DailyCsvLog::fail(const QString &failed, const QString &reason)
{
    ++dropped;
    // A failure that repeats with the same place and reason is logged once, though it is still
    // counted and signalled each time.
    if (writing || where != failed || why != reason)
        qCDebug(lcRecord) << "Record not written to" << failed << ":" << reason;
    writing = false;
    where = failed;
    why = reason;
    emit writeFailed(where, why);
    return false;
}
