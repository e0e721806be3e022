#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The line format of program files: one step row per line, 20 tab-separated fields (index,
// nine temperature texts, seven shutter flags, time, group, count).
class ProgramFile
{
public:
    struct Row
    {
        QStringList temps;
        QVector<bool> shutters;
        double time = 0.0;
        QString group;
        int times = 1;
    };

    static constexpr int Fields = 20;
    static constexpr int TempFields = 9;
    static constexpr int ShutterFields = 7;
    // Written in place of a group label that is blank.
    static const QString NoGroup;

    // The line of row number index, without its line end.
    static QString formatLine(int index, const Row &row);
    // Reads one line into row; false (row untouched) when the line holds fewer than 20 fields
    // and so fills no row. A line with TABs is split at them, each field trimmed; a line
    // without is split at white space.
    static bool parseLine(const QString &line, Row *row);
};
