/*
 * Writes and reads the CSV text of the records. line() passes each value through field(), which
 * quotes only where needed, and lines() reverses this with a character scan whose state is the
 * current field, the current line and whether it is inside quotes.
 */
#include "record/csvformat.h"

QString CsvFormat::field(const QString &text)
{
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    if (!quote)
        return text;
    QString out = text;
    // Inner quotes are doubled before the outer pair is added, so a"b becomes "a""b".
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QByteArray CsvFormat::line(const QStringList &fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString &f : fields)
        quoted << field(f);
    return quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

QVector<QStringList> CsvFormat::lines(const QByteArray &bytes)
{
    QVector<QStringList> out;
    const QString text = QString::fromUtf8(bytes);
    QStringList line;
    QString field;
    bool quoted = false;
    // Tells a line with empty fields from a blank one: a lone comma gives two empty fields, while
    // nothing at all gives no line.
    bool any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote stands for one character, so the second is
                // skipped; a single one ends the quoting.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            line << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // In CR LF the CR completes the line, and the LF then finds nothing pending and adds
            // no second line.
            if (any || !field.isEmpty()) {
                line << field;
                out << line;
            }
            line.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // Keeps a last line that has no line ending.
    if (any || !field.isEmpty()) {
        line << field;
        out << line;
    }
    return out;
}
