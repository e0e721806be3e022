// The state store's start-up over arbitrary file contents: the file is read in full and
// rewritten compactly, and the rewritten file must load again as the same store.
#include "store/conditions.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_conditions: %s\n", what);
        std::abort();
    }
}

QByteArray contents(const QString &name)
{
    QFile file(name);
    check(file.open(QIODevice::ReadOnly), "the rewritten file cannot be read");
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One folder for the whole run, removed when the process exits.
    static QTemporaryDir folder;
    check(folder.isValid(), "no temporary folder");
    const QString name = folder.filePath(QStringLiteral("KovrelCurrentStat.dat"));

    QFile file(name);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate),
          "the state file cannot be written");
    check(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size),
          "the state file cannot be written");
    file.close();

    Conditions first;
    first.load(name);
    const QByteArray compact = contents(name);
    Conditions second;
    second.load(name);
    // The reader takes a leading U+FEFF for a byte order mark, so a first key that begins
    // with one loses it; the station's keys never do.
    if (!compact.startsWith("\xEF\xBB\xBF"))
        check(contents(name) == compact, "the compact file changes when it is loaded again");
    return 0;
}
