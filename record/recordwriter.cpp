/*
 * Writes record lines and run report folders on a thread of its own, so that callers do not wait
 * for the disk. add() makes the paths absolute and push() queues the job; drain() takes the jobs
 * in order and tells the outcome by signals. One mutex guards the queue, the counters, the busy
 * state and the list of unwritten folders, and it is released during the writing itself. A full
 * queue drops its oldest lines but no folders, and finish() gives up on what is left after its
 * wait.
 */
#include "record/recordwriter.h"

#include "store/filereplacer.h"
#include "store/wholelineappender.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// A code of 0 means the system named no reason. Callers set errno to 0 before the operation so
// that an older error is not reported as its cause.
QString systemError(int code, const QString &fallback)
{
    return code ? QString::fromLocal8Bit(std::strerror(code)) : fallback;
}

// Pushes the appended line from the system's cache to the disk, so a power cut keeps it; any
// descriptor of the file syncs its data.
bool syncToDisk(const QString &path)
{
    QFile file(path);
    // Append keeps the file's content; WriteOnly alone would empty it on opening.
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

// Resolved against the current directory at the time of the call. add() calls this on the caller's
// side, so a later change of directory does not move a queued write.
QString absolute(const QString &path)
{
    return QFileInfo(path).isRelative() ? QDir::current().absoluteFilePath(path) : path;
}

// So the folder's new entry survives a power cut as its files do.
void syncFolder(const QString &path)
{
#ifndef Q_OS_WIN
    QFile folder(path);
    if (folder.open(QIODevice::ReadOnly))
        ::fsync(folder.handle());
#else
    Q_UNUSED(path);
#endif
}

// Lines under header go into path when it is missing, empty (*empty) or begins with header. A
// file that cannot be read is taken as it is, so that writing to it says why it cannot be used.
bool mayAppend(const QString &path, const QByteArray &header, bool *empty)
{
    const QFileInfo info(path);
    *empty = !(info.exists() && info.size() > 0);
    if (*empty)
        return true;
    QFile file(path);
    // A folder under this name is refused, which sends writeLine() on to the next numbered name.
    if (!file.open(QIODevice::ReadOnly))
        return !info.isDir();
    // A file shorter than the header reads fewer bytes and so does not match either.
    return file.read(header.size()) == header;
}

// Two lines and one folder give "2 record lines and 1 run report were not written"; the verb is
// singular only when the sum is 1.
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

// Appends one line to the first file that can take it. On success the outcome's place and reason
// are empty; its number tells which file was used, 1 being the path given and higher ones those
// from numberedPath.
RecordWriter::Outcome RecordWriter::writeLine(const Line &line, const Hook &hook)
{
    if (!line.folder.isEmpty()) {
        const QFileInfo folderInfo(line.folder);
        // Checked first because this reason says more than the failure of mkpath() would.
        if (folderInfo.exists() && !folderInfo.isDir())
            return {line.folder, QStringLiteral("not a folder")};
        errno = 0;
        if (!QDir().mkpath(line.folder))
            return {line.folder, systemError(errno, QStringLiteral("cannot create the folder"))};
    }
    int n = 1;
    QString path = line.path;
    bool empty = true;
    // Without a header there is nothing to compare, so the given path is used as it is.
    if (line.header.isEmpty()) {
        const QFileInfo info(path);
        empty = !(info.exists() && info.size() > 0);
    } else {
        // If the first file begins with another header and number 2 does not exist yet, the loop
        // ends with n = 2 and empty set, and the new file starts with this header. Without
        // numberedPath it stops at the given path.
        while (!mayAppend(path, line.header, &empty) && line.numberedPath)
            path = line.numberedPath(++n);
    }
    // Header and first line go out in a single append, not as two separate writes.
    const QByteArray bytes = empty ? line.header + line.bytes : line.bytes;
    call(hook, Step::Write, path);
    QString error;
    if (!WholeLineAppender::append(path, bytes, &error)) {
        // A write cut short by a full disk leaves no system error behind; the disk says it.
        const QStorageInfo disk(line.folder.isEmpty() ? QFileInfo(path).absolutePath()
                                                      : line.folder);
        if (disk.isValid() && disk.bytesAvailable() < bytes.size())
            error = QString::fromLocal8Bit(std::strerror(ENOSPC));
        return {path, error, n};
    }
    if (line.sync == Sync::Data) {
        call(hook, Step::Sync, path);
        // The line is already in the file when this fails, so writing it again would double it.
        if (!syncToDisk(path))
            return {path, QStringLiteral("written but not synced to the disk"), n};
    }
    return {QString(), QString(), n};
}

// Builds the folder under a ".partial-" name beside its target and renames it at the end, so the
// final name appears only once all files are in it. Returns the path used, or an empty string with
// the reason in *error, which must not be null.
QString RecordWriter::writeFolder(const Folder &folder, QString *error, const Hook &hook)
{
    const QFileInfo target(folder.path);
    const QString parent = target.absolutePath();
    errno = 0;
    if (!QDir().mkpath(parent)) {
        *error = folder.path + QLatin1String(": ") +
                 systemError(errno, QStringLiteral("cannot create the folder"));
        return QString();
    }
    const QString partial = QDir(parent).filePath(QStringLiteral(".partial-") + target.fileName());
    QDir partialDir(partial);
    // Left by a station that ended while writing it.
    partialDir.removeRecursively();
    errno = 0;
    if (!QDir().mkdir(partial)) {
        *error = folder.path + QLatin1String(": ") +
                 systemError(errno, QStringLiteral("cannot create the folder"));
        return QString();
    }
    for (const File &file : folder.files) {
        call(hook, Step::Write, partialDir.filePath(file.name));
        QString why;
        if (!FileReplacer::replace(partialDir.filePath(file.name), file.bytes, &why)) {
            // What did fit goes too, so a full disk gets its room back.
            partialDir.removeRecursively();
            *error = QDir(folder.path).filePath(file.name) + QLatin1String(": ") + why;
            return QString();
        }
    }
    // Two reports started in the same second get folders of their own.
    QString path = folder.path;
    // A taken name gets the first free number from 2: "report", then "report-2", then "report-3".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.path + QStringLiteral("-%1").arg(n);
    errno = 0;
    if (!QDir().rename(partial, path)) {
        const QString why = systemError(errno, QStringLiteral("cannot rename the folder"));
        partialDir.removeRecursively();
        *error = path + QLatin1String(": ") + why;
        return QString();
    }
    syncFolder(parent);
    return path;
}

// The object itself moves to the thread, so the queued drain() calls run there, while the public
// methods run on whichever thread calls them.
RecordWriter::RecordWriter() : m_thread(new QThread)
{
    m_thread->setObjectName(QStringLiteral("RecordWriter"));
    moveToThread(m_thread);
    m_thread->start();
}

// finish() comes first because the thread must still run to work off the queue. The thread has to
// have ended before it is deleted, hence the wait, which has no time limit.
RecordWriter::~RecordWriter()
{
    finish();
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

// Keeps the paths as given beside the absolute ones, since lineDone reports in the caller's own
// terms.
void RecordWriter::add(Line line)
{
    Job job;
    job.givenPath = line.path;
    job.givenFolder = line.folder;
    if (line.numberedPath) {
        job.givenNumberedPath = line.numberedPath;
        // The directory is captured by value now, because the function is called later on the
        // writer's thread.
        line.numberedPath = [given = line.numberedPath, current = QDir::current()](int n) {
            return current.absoluteFilePath(given(n));
        };
    }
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
    {
        QMutexLocker lock(&m_mutex);
        // The id stays with the folder through later retries, and noteFolder() recognises it by
        // that rather than by its path.
        job.folderId = ++m_folders;
    }
    push(std::move(job));
}

void RecordWriter::push(Job job)
{
    bool startsDropping = false;
    bool schedule = false;
    {
        QMutexLocker lock(&m_mutex);
        if (job.isLine) {
            // The oldest queued line makes room for the new one, so m_lines stays the same.
            // Folders ahead of it in the queue are passed over.
            if (m_lines >= MaxQueuedLines) {
                for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
                    if (it->isLine) {
                        m_queue.erase(it);
                        break;
                    }
                }
                ++m_dropped;
                ++m_droppedInRun;
                // True only for the first line lost in a run, so that a long stall is announced
                // once.
                startsDropping = !m_dropping;
                m_dropping = true;
            } else {
                ++m_lines;
            }
        }
        m_queue.push_back(std::move(job));
        ++m_jobs;
        // One drain() call at a time is enough. It clears the flag under the same lock under which
        // it finds the queue empty, so a new job is either seen by it or schedules another call.
        schedule = !m_scheduled;
        m_scheduled = true;
    }
    // Outside the lock, as a slot called directly may use methods that take the mutex again, and
    // QMutex is not recursive.
    if (schedule)
        QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    if (startsDropping)
        emit droppingStarted();
}

// Takes one job at a time until the queue is empty, holding the lock just to fetch the job and to
// note its result.
void RecordWriter::drain()
{
    for (;;) {
        Job job;
        Hook writeHook;
        {
            QMutexLocker lock(&m_mutex);
            if (m_queue.empty()) {
                m_scheduled = false;
                m_busy = false;
                m_idle.wakeAll();
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
            // A line counts as queued until it is taken, so the one being written is not in
            // m_lines.
            if (job.isLine)
                --m_lines;
            m_busy = true;
            m_busyWithLine = job.isLine;
            if (!job.isLine) {
                m_busyFolderId = job.folderId;
                // A copy for finish(), which has to note this folder as unwritten if it stops
                // waiting during the write.
                m_busyFolder = job.folder;
            }
            writeHook = m_hook;
        }
        if (job.isLine) {
            const Outcome outcome = writeLine(job.line, writeHook);
            if (job.line.owner) {
                const QString given =
                    outcome.file == 1 ? job.givenPath : job.givenNumberedPath(outcome.file);
                const QString taken =
                    outcome.file == 1 ? job.line.path : job.line.numberedPath(outcome.file);
                // Turns the absolute path back into the given form, be it the file or the folder.
                // After a success the place is empty and stays so; any other place is passed on
                // unchanged.
                const QString where = outcome.where == taken             ? given
                                      : outcome.where == job.line.folder ? job.givenFolder
                                                                         : outcome.where;
                emit lineDone(job.line.owner, given, where, outcome.why);
            }
            qint64 ended = -1;
            {
                QMutexLocker lock(&m_mutex);
                // The run of losses ends when the queue is down to ResumedQueuedLines, not as soon
                // as one place is free. The signal then carries the number lost in the whole run.
                if (m_dropping && m_lines <= ResumedQueuedLines) {
                    ended = m_droppedInRun;
                    m_droppedInRun = 0;
                    m_dropping = false;
                }
            }
            if (ended >= 0)
                emit droppingEnded(ended);
        } else {
            if (job.folder.prepare) {
                // Taken out of the job before it runs, so the folder that noteFolder() keeps after
                // a failure is already prepared and a retry does not prepare it again.
                const auto prepare = std::move(job.folder.prepare);
                job.folder.prepare = nullptr;
                prepare(&job.folder);
            }
            QString error;
            const QString path = writeFolder(job.folder, &error, writeHook);
            {
                QMutexLocker lock(&m_mutex);
                // Noted before the signal, so a slot that asks for the unwritten folders sees the
                // new state.
                noteFolder(job, !path.isEmpty());
            }
            if (path.isEmpty())
                emit folderFailed(error);
            else
                emit folderWritten(path);
        }
    }
}

// The caller must hold m_mutex. A first failure adds the folder, a further one frees it for
// another retry, and a success removes it.
void RecordWriter::noteFolder(const Job &job, bool written)
{
    auto it = std::find_if(m_unwritten.begin(), m_unwritten.end(),
                           [&job](const Unwritten &u) { return u.id == job.folderId; });
    if (it == m_unwritten.end()) {
        if (!written)
            m_unwritten.append({job.folderId, job.folder, false, false});
    } else if (written) {
        m_unwritten.erase(it);
    } else {
        it->queued = false;
    }
}

QStringList RecordWriter::unwrittenFolders() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const Unwritten &u : m_unwritten)
        out << u.folder.path;
    return out;
}

void RecordWriter::retryUnwritten()
{
    QVector<Job> again;
    {
        QMutexLocker lock(&m_mutex);
        for (Unwritten &u : m_unwritten) {
            // Still waiting from an earlier call; queueing it again would write the report twice.
            if (u.queued)
                continue;
            u.queued = true;
            Job job;
            job.isLine = false;
            job.folder = u.folder;
            job.folderId = u.id;
            again.append(job);
        }
    }
    // push() takes the mutex itself, so the jobs are gathered under the lock and pushed after it.
    for (Job &job : again)
        push(std::move(job));
}

int RecordWriter::queuedLines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

qint64 RecordWriter::droppedLines() const
{
    QMutexLocker lock(&m_mutex);
    // The total since the start; unlike m_droppedInRun it is not reset.
    return m_dropped;
}

qint64 RecordWriter::added() const
{
    QMutexLocker lock(&m_mutex);
    // Counts every job pushed, including retries of folders and lines dropped later.
    return m_jobs;
}

// An empty queue is not enough, as the job in hand has already left it, so m_busy is checked too.
// Must not be called on the writer's thread, which would be waiting for itself.
bool RecordWriter::waitIdle(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    QMutexLocker lock(&m_mutex);
    while (!m_queue.empty() || m_busy) {
        if (!m_idle.wait(&m_mutex, deadline))
            return m_queue.empty() && !m_busy;
    }
    return true;
}

// Waits up to msecs, then empties the queue and names what is left on stderr. Folders given up
// stay in the list for retryUnwritten(); lines are gone, and the result counts only them.
int RecordWriter::finish(int msecs)
{
    waitIdle(msecs);
    int leftLines = 0;
    int leftFolders = 0;
    QString text;
    {
        QMutexLocker lock(&m_mutex);
        for (const Job &job : m_queue) {
            ++(job.isLine ? leftLines : leftFolders);
            if (!job.isLine)
                noteFolder(job, false);
        }
        m_queue.clear();
        m_lines = 0;
        // The write in hand may still end, but no one waits for it any more.
        if (m_busy) {
            ++(m_busyWithLine ? leftLines : leftFolders);
            if (!m_busyWithLine) {
                Job job;
                job.isLine = false;
                job.folderId = m_busyFolderId;
                job.folder = m_busyFolder;
                noteFolder(job, false);
            }
        }
        if (leftLines + leftFolders > 0)
            text = notWrittenText(leftLines, leftFolders);
        for (Unwritten &u : m_unwritten) {
            // Each folder is named once, though finish() runs again in the destructor.
            if (!u.said)
                text += QStringLiteral("Kovrel: run report not written: ") + u.folder.path +
                        QLatin1Char('\n');
            u.said = true;
        }
    }
    if (!text.isEmpty()) {
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
    return leftLines;
}

// drain() copies the hook with each job, so a new one applies from the next job on.
void RecordWriter::setHook(const Hook &hook)
{
    QMutexLocker lock(&m_mutex);
    this->m_hook = hook;
}
