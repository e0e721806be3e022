#include "store/wholelineappender.h"

#include <QFile>

namespace {

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool WholeLineAppender::append(const QString &path, const QByteArray &bytes, QString *error)
{
    // Unbuffered, so the line reaches the file in one write rather than in buffer-sized pieces.
    // A file this user may write but not read is appended without the look at its last byte.
    QFile file(path);
    const bool readable =
        file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered);
    if (!readable && !file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return fail(error, file.errorString());
    const qint64 before = file.size();
    QByteArray out;
    char last = '\n';
    if (readable && before > 0 && !(file.seek(before - 1) && file.getChar(&last)))
        return fail(error, file.errorString());
    if (last != '\n')
        out += '\n';
    out += bytes;
    if (file.write(out) == out.size())
        return true;
    const QString why = file.errorString();
    if (!file.resize(before))
        return fail(error, why + QStringLiteral("; not taken back: ") + file.errorString());
    return fail(error, why);
}
