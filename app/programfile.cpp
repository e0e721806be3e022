/*
 * Turns rows of the step table into text lines and back. Writing blanks out separators inside
 * typed texts and puts a placeholder for a blank group, so that a line splits again into the
 * fields it was made from; reading checks the field count before it changes the row.
 */
#include "programfile.h"

#include "wire.h"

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
    // With TABs an empty field keeps its place. Split at white space it vanishes and later fields
    // move up, so such a line needs a text in every column.
    if (!line.contains(Tab))
        return line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList fields = line.split(Tab);
    for (QString &field : fields)
        field = field.trimmed();
    return fields;
}

} // namespace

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
        // Only the integer 1 opens a shutter; 0, 2, an empty field or a word closes it.
        row->shutters.append(ok && flag == 1);
    }
    // Index 17 is 1 index + 9 temperatures + 7 shutters, so these three literals must move with
    // those counts.
    row->time = Wire::number(fields[17]);
    row->group = fields[18] == NoGroup ? QString() : fields[18];
    row->times = fields[19].toInt();
    return true;
}
