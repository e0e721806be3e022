#pragma once

#include <QByteArray>
#include <QString>

// Appends to a log file that is only ever appended (the temperature record, readings and event
// logs): each call's bytes go out in one write, and bytes that cannot be written whole (a full
// disk, a file size limit) are taken back by truncating to the size before them, so the file
// holds only whole lines and the next line is never glued to a torn one.
class WholeLineAppender
{
public:
    // Appends bytes, one or more lines each ended by its line end, to the file at path, which
    // is created if missing. The bytes are written as given (no line-end translation). If the
    // file's last byte is not LF (torn by a crash before this writer), an LF goes first so the
    // new line stays whole. True when all bytes were written. False when the file cannot be
    // opened or the bytes not written whole; the file is then as it was before the call, and
    // error (when given) says why. One writer per file: a line another process appends at the
    // same moment may be taken back with a failed one.
    static bool append(const QString &path, const QByteArray &bytes, QString *error = nullptr);
};
