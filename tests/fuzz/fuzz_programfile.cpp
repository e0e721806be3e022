// The program file reader over arbitrary file contents, read line by line as the station's
// loader reads them. A row that was read, written and read again must come back unchanged
// from then on, whatever the first line held.
#include "core/programfile.h"

#include <QByteArray>
#include <QTextStream>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_programfile: %s\n", what);
        std::abort();
    }
}

bool sameRow(const ProgramFile::Row &a, const ProgramFile::Row &b)
{
    return a.temps == b.temps && a.shutters == b.shutters && a.time == b.time &&
           a.group == b.group && a.times == b.times;
}

void checkRow(const ProgramFile::Row &row)
{
    check(row.temps.size() == ProgramFile::TempFields, "a row with the wrong number of texts");
    check(row.shutters.size() == ProgramFile::ShutterFields,
          "a row with the wrong number of shutters");
    check(row.group != ProgramFile::NoGroup, "the no-group marker read as a label");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QTextStream in(bytes);
    QString line;
    int index = 0;
    while (in.readLineInto(&line)) {
        ProgramFile::Row first;
        if (!ProgramFile::parseLine(line, &first))
            continue;
        checkRow(first);

        ProgramFile::Row second;
        check(ProgramFile::parseLine(ProgramFile::formatLine(index, first), &second),
              "a written row does not read back");
        checkRow(second);
        ProgramFile::Row third;
        check(ProgramFile::parseLine(ProgramFile::formatLine(index, second), &third),
              "a written row does not read back");
        check(sameRow(second, third), "a row changes at its second save and load");
        ++index;
    }
    return 0;
}
