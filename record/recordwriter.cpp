#include "record/recordwriter.h"

#include "store/filereplacer.h"
#include "store/wholelineappender.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QThread>

#include <cerrno>
#include <cstdio>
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

void call(const RecordWriter::Hook &hook, RecordWriter::Step step, const QString &path)
{
    if (hook)
        hook(step, path);
}

QString absolute(const QString &path)
{
    return QFileInfo(path).isRelative() ? QDir::current().absoluteFilePath(path) : path;
}

QString notWrittenText(int lines, int folders)
{
    QString text =
        lines == 1 ? QStringLiteral("1 record line") : QStringLiteral("%1 record lines").arg(lines);
    if (folders > 0) {
        const QString reports = folders == 1 ? QStringLiteral("1 run report")
                                             : QStringLiteral("%1 run reports").arg(folders);
        text = lines > 0 ? text + QStringLiteral(" and ") + reports : reports;
    }
    const bool one = lines + folders == 1;
    return QStringLiteral("Kovrel: ") + text +
           (one ? QStringLiteral(" was not written\n") : QStringLiteral(" were not written\n"));
}

} // namespace

RecordWriter::Outcome RecordWriter::writeLine(const Line &line, const Hook &hook)
{
    if (!line.folder.isEmpty()) {
        const QFileInfo folderInfo(line.folder);
        if (folderInfo.exists() && !folderInfo.isDir())
            return {line.folder, QStringLiteral("not a folder")};
        errno = 0;
        if (!QDir().mkpath(line.folder))
            return {line.folder, systemError(errno, QStringLiteral("cannot create the folder"))};
    }
    const QFileInfo file(line.path);
    const bool empty = !(file.exists() && file.size() > 0);
    const QByteArray bytes = empty ? line.header + line.bytes : line.bytes;
    call(hook, Step::Write, line.path);
    QString error;
    if (!WholeLineAppender::append(line.path, bytes, &error)) {
        // A write cut short by a full disk leaves no system error behind; the disk says it.
        const QStorageInfo disk(line.folder.isEmpty() ? file.absolutePath() : line.folder);
        if (disk.isValid() && disk.bytesAvailable() < bytes.size())
            error = QString::fromLocal8Bit(std::strerror(ENOSPC));
        return {line.path, error};
    }
    if (line.sync == Sync::Data) {
        call(hook, Step::Sync, line.path);
        if (!syncToDisk(line.path))
            return {line.path, QStringLiteral("written but not synced to the disk")};
    }
    return {};
}

QString RecordWriter::writeFolder(const Folder &folder, QString *error, const Hook &hook)
{
    // Two reports started in the same second get folders of their own.
    QString path = folder.path;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.path + QStringLiteral("-%1").arg(n);
    if (!QDir().mkpath(path)) {
        *error = path + QLatin1String(": cannot create the folder");
        return QString();
    }
    const QDir dir(path);
    for (const File &file : folder.files) {
        const QString filePath = dir.filePath(file.name);
        call(hook, Step::Write, filePath);
        QString why;
        if (!FileReplacer::replace(filePath, file.bytes, &why)) {
            *error = filePath + QLatin1String(": ") + why;
            return QString();
        }
    }
    return path;
}

RecordWriter::RecordWriter() : thread(new QThread)
{
    thread->setObjectName(QStringLiteral("RecordWriter"));
    moveToThread(thread);
    thread->start();
}

RecordWriter::~RecordWriter()
{
    finish();
    thread->quit();
    thread->wait();
    delete thread;
}

void RecordWriter::add(Line line)
{
    Job job;
    job.givenPath = line.path;
    job.givenFolder = line.folder;
    line.path = absolute(line.path);
    if (!line.folder.isEmpty())
        line.folder = absolute(line.folder);
    job.line = std::move(line);
    push(std::move(job));
}

void RecordWriter::add(Folder folder)
{
    folder.path = absolute(folder.path);
    Job job;
    job.isLine = false;
    job.folder = std::move(folder);
    push(std::move(job));
}

void RecordWriter::push(Job job)
{
    bool startsDropping = false;
    bool schedule = false;
    {
        QMutexLocker lock(&mutex);
        if (job.isLine) {
            if (lines >= MaxQueuedLines) {
                for (auto it = queue.begin(); it != queue.end(); ++it) {
                    if (it->isLine) {
                        queue.erase(it);
                        break;
                    }
                }
                ++dropped;
                ++droppedInRun;
                startsDropping = !dropping;
                dropping = true;
            } else {
                ++lines;
            }
        }
        queue.push_back(std::move(job));
        ++jobs;
        schedule = !scheduled;
        scheduled = true;
    }
    if (schedule)
        QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    if (startsDropping)
        emit droppingStarted();
}

void RecordWriter::drain()
{
    for (;;) {
        Job job;
        Hook writeHook;
        {
            QMutexLocker lock(&mutex);
            if (queue.empty()) {
                scheduled = false;
                busy = false;
                idle.wakeAll();
                return;
            }
            job = std::move(queue.front());
            queue.pop_front();
            if (job.isLine)
                --lines;
            busy = true;
            busyWithLine = job.isLine;
            writeHook = hook;
        }
        if (job.isLine) {
            const Outcome outcome = writeLine(job.line, writeHook);
            if (job.line.owner) {
                const QString where = outcome.where == job.line.path     ? job.givenPath
                                      : outcome.where == job.line.folder ? job.givenFolder
                                                                         : outcome.where;
                emit lineDone(job.line.owner, job.givenPath, where, outcome.why);
            }
            qint64 ended = -1;
            {
                QMutexLocker lock(&mutex);
                if (dropping && lines <= ResumedQueuedLines) {
                    ended = droppedInRun;
                    droppedInRun = 0;
                    dropping = false;
                }
            }
            if (ended >= 0)
                emit droppingEnded(ended);
        } else {
            QString error;
            const QString path = writeFolder(job.folder, &error, writeHook);
            if (path.isEmpty())
                emit folderFailed(error);
            else
                emit folderWritten(path);
        }
    }
}

int RecordWriter::queuedLines() const
{
    QMutexLocker lock(&mutex);
    return lines;
}

qint64 RecordWriter::droppedLines() const
{
    QMutexLocker lock(&mutex);
    return dropped;
}

qint64 RecordWriter::added() const
{
    QMutexLocker lock(&mutex);
    return jobs;
}

bool RecordWriter::waitIdle(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    QMutexLocker lock(&mutex);
    while (!queue.empty() || busy) {
        if (!idle.wait(&mutex, deadline))
            return queue.empty() && !busy;
    }
    return true;
}

int RecordWriter::finish(int msecs)
{
    waitIdle(msecs);
    int leftLines = 0;
    int leftFolders = 0;
    {
        QMutexLocker lock(&mutex);
        for (const Job &job : queue)
            ++(job.isLine ? leftLines : leftFolders);
        queue.clear();
        lines = 0;
        // The write in hand may still end, but no one waits for it any more.
        if (busy)
            ++(busyWithLine ? leftLines : leftFolders);
    }
    if (leftLines + leftFolders > 0) {
        std::fputs(notWrittenText(leftLines, leftFolders).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
    return leftLines;
}

void RecordWriter::setHook(const Hook &hook)
{
    QMutexLocker lock(&mutex);
    this->hook = hook;
}
