#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

// A small tmpfs on a folder of the test's own, to run a writer out of room. Mounting needs
// the right to mount (root, as in CI); isMounted() tells whether it worked.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(const QString &folder, const char *size = "16k") : folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = QByteArray("size=") + size + ",mode=0755";
        mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                          options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return mounted; }
    // Takes every free page with a file of its own; false if the room did not run out.
    bool fill()
    {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, 'f');
        for (int n = 0; n < 1024; ++n)
            if (filler.write(page) != page.size())
                return true;
        return false;
    }
    bool freeUp() { return QFile::remove(fillerPath()); }
    bool makeReadOnly()
    {
        return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs",
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Room grows (or shrinks) to size; what is there stays.
    bool resize(const char *size)
    {
        const QByteArray options = QByteArray("size=") + size;
        return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_REMOUNT,
                       options.constData()) == 0;
    }
    bool makeWritable()
    {
        return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_REMOUNT,
                       nullptr) == 0;
    }

private:
    QString fillerPath() const { return folder + QStringLiteral("/filler"); }
    QString folder;
    bool mounted = false;
};

// While it lives, no file of the process grows past bytes: writes beyond fail as on a full
// disk (EFBIG, with the signal that would end the process ignored). Works for any user.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = rlim_t(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit previous = {};
    void (*previousHandler)(int) = nullptr;
};
