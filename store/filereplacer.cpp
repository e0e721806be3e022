#include "store/filereplacer.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// An old file larger than this is not held in memory to be put back, so not written in place.
constexpr qint64 MaxInPlaceBytes = 64 * 1024 * 1024;

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// A write cut short leaves Qt no error of its own to say ("Unknown error"); the system's says
// why: no room, a file too large.
QString writeError(const QFileDevice &file)
{
    if (file.error() == QFileDevice::NoError && errno != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return file.errorString();
}

bool writeInPlace(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return fail(error, file.errorString());
    if (file.size() > MaxInPlaceBytes)
        return fail(error, QStringLiteral("no room beside the file and too large to rewrite"));
    const QByteArray old = file.readAll();
    if (file.seek(0) && file.write(bytes) == bytes.size() && file.resize(bytes.size()) &&
        ::fdatasync(file.handle()) == 0)
        return true;
    const QString why = file.errorString();
    // Overwriting the old bytes needs no new room, so this works where the longer text failed.
    file.seek(0);
    file.write(old);
    file.resize(old.size());
    return fail(error, why);
}

} // namespace

bool FileReplacer::replace(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // commit() does not report a failure of its own last flush: flush and check first. Bytes
        // that did not fit mean a full disk, where writing in place would lose the old file.
        errno = 0;
        if (file.write(bytes) != bytes.size() || !file.flush())
            return fail(error, writeError(file));
        if (file.commit())
            return true;
    }
    // The file beside could not be made or not be put in place (a folder the user may not
    // write, a name with no room for the temporary name).
    const QFileInfo existing(path);
    if (!existing.isFile() || !existing.isWritable())
        return fail(error, file.errorString());
    return writeInPlace(path, bytes, error);
}
