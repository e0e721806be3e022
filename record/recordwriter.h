#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWaitCondition>

#include <deque>
#include <functional>

class QThread;

// Writes the growth record's files on a thread of its own, so that a slow disk (a sync can take
// 20 to 150 ms) never holds up the GUI thread and with it the next shutter command. The GUI
// thread formats each line or file and hands it over; the writer writes them in the order they
// came, one at a time, each line whole or not at all and synced as it says.
//
// At most MaxQueuedLines lines wait; beyond that the oldest waiting line is dropped and counted.
// A minute's stall at the usual few lines a second loses nothing. droppingStarted() says that
// lines are being lost, droppingEnded() how many once the writer has brought the queue down to
// ResumedQueuedLines again. Outcomes are signalled from the writer's thread, so a receiver on
// the GUI thread gets them through its event loop.
//
// A run report (a folder of files) is there whole or not at all: its files are written in a
// hidden folder beside it, each checked and synced (FileReplacer), which takes the report's
// name only once all are in. A report that could not be written is kept, with its bytes, until
// retryUnwritten() has it written.
class RecordWriter : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxQueuedLines = 4096;
    static constexpr int ResumedQueuedLines = MaxQueuedLines / 2;
    // How long the station waits at quit for the lines still queued.
    static constexpr int FinishMSecs = 5000;

    enum class Sync
    {
        // Left in the system's cache, as the temperature record file always was.
        None,
        // fdatasync after the write, so a power cut keeps the line.
        Data
    };

    // One whole line (or a few) for a file that is only ever appended.
    struct Line
    {
        QString path;
        QByteArray bytes;
        // Made first when missing; empty for none.
        QString folder;
        // Goes in front of the bytes when the file is missing or empty.
        QByteArray header;
        // With a header: the file to take instead when path begins with another header (one
        // written by an earlier version), so that file is left as it is. Called with 2, 3 ...
        // until a file that is missing, empty or begins with this header.
        std::function<QString(int n)> numberedPath;
        Sync sync = Sync::None;
        // Named in lineDone(); only compared there, never called.
        QObject *owner = nullptr;
    };

    struct File
    {
        QString name;
        QByteArray bytes;
    };

    // Whole files in a new folder: path, or path-2, path-3 ... when that exists already.
    // Written in "path's parent/.partial-<path's name>" first.
    struct Folder
    {
        QString path;
        QVector<File> files;
        // Work that reads the disk to finish the files (the comparison with an earlier report),
        // done once on the writer's thread right before the folder is first written, so that
        // no earlier report is read on the caller's.
        std::function<void(Folder *)> prepare;
    };

    // Where a line failed and why; where is empty when it went in.
    struct Outcome
    {
        QString where;
        QString why;
        // The file taken: 1 for the line's path, else the n given to its numberedPath.
        int file = 1;
        bool written() const { return where.isEmpty(); }
    };

    enum class Step
    {
        Write,
        Sync
    };
    // For tests: called on the writing thread before each write and each sync, with the file's
    // path. It may block, as a stalled disk does.
    using Hook = std::function<void(Step step, const QString &path)>;

    // Write on the calling thread, as the writer's thread does.
    static Outcome writeLine(const Line &line, const Hook &hook = Hook());
    // The folder the files went to, or an empty text with the reason in *error, which starts
    // with folder.path; then nothing of it is left on the disk.
    static QString writeFolder(const Folder &folder, QString *error, const Hook &hook = Hook());

    // Starts the writer's thread.
    RecordWriter();
    // Finishes as finish() does and ends the thread, after the write in hand if there is one.
    ~RecordWriter() override;

    // Queue for the writer and return at once; a relative path is taken from the current
    // folder now.
    void add(Line line);
    void add(Folder folder);

    int queuedLines() const;
    // Dropped because the queue was full, since the start.
    qint64 droppedLines() const;
    // Lines and folders handed over since the start.
    qint64 added() const;
    // True once everything handed over is written and its outcome signalled; false when msecs
    // passed first.
    bool waitIdle(int msecs);
    // At quit: waits at most msecs for the queue to empty, then gives up what is left and says on
    // stderr how many lines were not written; that number. Lines added afterwards are written as
    // before.
    int finish(int msecs = FinishMSecs);

    void setHook(const Hook &hook);

    // The reports that could not be written and not yet written since, oldest first, by the
    // folder each was meant for; finish() adds those it gave up.
    QStringList unwrittenFolders() const;
    // Queues each of them again, behind what is queued; one already queued again is not.
    void retryUnwritten();

signals:
    // After each line with an owner, from the writer's thread.
    void lineDone(QObject *owner, const QString &path, const QString &failedWhere,
                  const QString &why);
    // After each folder, from the writer's thread; once failed, the folder stays in
    // unwrittenFolders() until it is written.
    void folderWritten(const QString &path);
    void folderFailed(const QString &why);
    // On the adding thread, when the first line of a run of dropped lines is dropped.
    void droppingStarted();
    // From the writer's thread, once the queue has room again: the lines dropped in that run.
    void droppingEnded(qint64 lines);

private slots:
    void drain();

private:
    struct Job
    {
        bool isLine = true;
        // Written with absolute paths, reported with the paths as given.
        Line line;
        Folder folder;
        qint64 folderId = 0;
        QString givenPath;
        QString givenFolder;
        std::function<QString(int n)> givenNumberedPath;
    };
    void push(Job job);
    // Under the mutex: the folder's outcome, and whether the list of unwritten ones changed.
    void noteFolder(const Job &job, bool written);

    struct Unwritten
    {
        qint64 id;
        Folder folder;
        // Handed to the queue again and not yet taken back out.
        bool queued;
        // Named on stderr by finish().
        bool said;
    };

    QThread *m_thread;
    mutable QMutex m_mutex;
    QWaitCondition m_idle;
    std::deque<Job> m_queue;
    int m_lines = 0;
    bool m_scheduled = false;
    // A job has been taken from the queue and is not done yet.
    bool m_busy = false;
    bool m_busyWithLine = false;
    // The folder in hand, while m_busy and not m_busyWithLine.
    qint64 m_busyFolderId = 0;
    Folder m_busyFolder;
    bool m_dropping = false;
    qint64 m_droppedInRun = 0;
    qint64 m_dropped = 0;
    qint64 m_jobs = 0;
    qint64 m_folders = 0;
    QVector<Unwritten> m_unwritten;
    Hook m_hook;
};
