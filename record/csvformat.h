#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Comma-separated lines as spreadsheets and pandas read them: a field holding a comma, a
// double quote, CR or LF is put in double quotes with its double quotes doubled; lines end
// with CR LF; text is UTF-8.
class CsvFormat
{
public:
    static QString field(const QString &text);
    static QByteArray line(const QStringList &fields);
    // The lines of a file written so, each as its fields unquoted; blank lines are skipped.
    static QVector<QStringList> lines(const QByteArray &bytes);
};
