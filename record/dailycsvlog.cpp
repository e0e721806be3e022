#include "dailycsvlog.h"

#include "csvformat.h"
#include "recordtime.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// Pushes the line from the system's cache to the disk, so a power cut keeps it.
bool syncToDisk(int fd)
{
#ifdef Q_OS_WIN
    return _commit(fd) == 0;
#else
    return ::fdatasync(fd) == 0;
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
    const QFileInfo folderInfo(dir);
    if (folderInfo.exists() && !folderInfo.isDir())
        return fail(dir, QStringLiteral("not a folder"));
    errno = 0;
    if (!QDir().mkpath(dir))
        return fail(dir, systemError(errno, QStringLiteral("cannot create the folder")));

    const QString path = pathFor(msecs);
    if (!write(path, CsvFormat::line(fields)))
        return false;
    if (!writing) {
        writing = true;
        where.clear();
        why.clear();
        qDebug() << "Record writing again to" << path;
        emit writingResumed(path);
    }
    return true;
}

bool DailyCsvLog::write(const QString &path, const QByteArray &line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return fail(path, file.errorString());

    const qint64 size = file.size();
    QByteArray bytes;
    if (size == 0) {
        bytes = header;
    } else if (checkedPath != path) {
        char last = '\n';
        if (file.seek(size - 1))
            file.getChar(&last);
        if (last != '\n')
            bytes = "\r\n";
    }
    bytes += line;

    errno = 0;
    const qint64 written = file.write(bytes);
    const int writeError = errno;
    if (written != bytes.size() || !syncToDisk(int(file.handle()))) {
        const int error = written == bytes.size() ? errno : writeError;
        // Cut a partly written line back off, so the file always ends on a whole line.
        if (written > 0)
            file.resize(size);
        return fail(path, systemError(error, written < 0 ? file.errorString()
                                                         : QStringLiteral("short write")));
    }
    checkedPath = path;
    return true;
}

bool DailyCsvLog::fail(const QString &failed, const QString &reason)
{
    ++dropped;
    if (writing || where != failed || why != reason)
        qDebug() << "Record not written to" << failed << ":" << reason;
    writing = false;
    where = failed;
    why = reason;
    emit writeFailed(where, why);
    return false;
}
