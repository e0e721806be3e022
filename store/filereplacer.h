#pragma once

#include <QByteArray>
#include <QString>

// Replaces a whole file (the state store's compact copy, a saved program, a run report's files)
// so that a failure never leaves it truncated: the new bytes are written beside it, synced and
// renamed over it. Where the folder does not allow the file beside it (a folder the user may not
// write, a name too long for the temporary name) but the file itself may be written, it is
// written in place, and its old bytes are put back if the new ones cannot be written whole.
class FileReplacer
{
public:
    // True when path holds exactly bytes; false with the old file kept, and error (when given)
    // saying why.
    static bool replace(const QString &path, const QByteArray &bytes, QString *error = nullptr);
};
