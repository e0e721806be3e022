#include "core/programfile.h"

#include "base/logging.h"
#include "core/numbertext.h"

#include <QFile>
#include <QTextStream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString ProgramFile::NoGroup = QStringLiteral("---NoGroup---");

namespace {

const QChar Tab = QLatin1Char('\t');

// A TAB or line end inside a typed text would split its line into the wrong fields.
QString fieldText(QString text)
{
    for (QChar &c : text)
        if (c == Tab || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}

QStringList splitFields(const QString &line)
{
    // A hand-edited line with a TAB more, less or doubled is read by white space: split at its
    // TABs it would put every later field in the wrong place.
    if (line.count(Tab) != ProgramFile::Fields - 1)
        return line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList fields = line.split(Tab);
    for (QString &field : fields)
        field = field.trimmed();
    return fields;
}

} // namespace

ProgramFile::Row ProgramFile::newRow()
{
    Row row;
    for (int j = 0; j < TempFields; ++j)
        row.temps.append(QStringLiteral("0"));
    row.shutters = QVector<bool>(ShutterFields, false);
    return row;
}

QString ProgramFile::formatLine(int index, const Row &row)
{
    QString line = QString::number(index);
    for (const QString &temp : row.temps)
        line += Tab + fieldText(temp);
    for (bool open : row.shutters)
        line += Tab + QLatin1Char(open ? '1' : '0');
    line += Tab + QString::number(row.time, 'g', 6);
    line += Tab + (row.group.simplified().isEmpty() ? NoGroup : fieldText(row.group));
    line += Tab + QString::number(row.times);
    return line;
}

bool ProgramFile::parseLine(const QString &line, Row *row)
{
    if (line.trimmed().isEmpty())
        return false;
    const QStringList fields = splitFields(line);
    if (fields.size() < Fields)
        return false;
    row->temps = fields.mid(1, TempFields);
    row->shutters.clear();
    for (int k = 0; k < ShutterFields; ++k) {
        bool ok = false;
        const int flag = fields[1 + TempFields + k].toInt(&ok);
        row->shutters.append(ok && flag == 1);
    }
    row->time = NumberText::value(fields[17]);
    row->group = fields[18] == NoGroup ? QString() : fields[18];
    row->times = fields[19].toInt();
    return true;
}

bool ProgramFile::read(const QString &path, int maxRows, QVector<Row> *rows)
{
    // Opened without waiting, so a FIFO cannot block the station, and checked on the open file
    // itself: a device or FIFO never ends and a folder has no lines.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status = {};
    QFile file;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    QByteArray bytes = file.read(MaxFileBytes);
    const bool cut = !file.atEnd();
    if (cut)
        bytes.truncate(bytes.lastIndexOf('\n') + 1);

    QVector<Row> found;
    QTextStream in(bytes);
    QString line;
    while (in.readLineInto(&line)) {
        if (line.size() > MaxLineChars) {
            qCDebug(lcProgram) << "Program file" << path << "has a line longer than" << MaxLineChars
                               << "characters; the line is not read";
            continue;
        }
        Row row;
        if (!parseLine(line, &row))
            continue;
        if (found.size() >= maxRows) {
            qCDebug(lcProgram) << "Program file" << path << "has more than" << maxRows
                               << "usable lines; the rest is not read";
            *rows = found;
            return true;
        }
        found.append(row);
    }
    if (cut)
        qCDebug(lcProgram) << "Program file" << path << "has more than" << MaxFileBytes
                           << "bytes; the rest is not read";
    *rows = found;
    return true;
}
