#pragma once

#include "core/station.h"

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
    static constexpr int TempFields = Station::ChannelCount;
    static constexpr int ShutterFields = Station::ShutterCount;
    // Written in place of a group label that is blank.
    static const QString NoGroup;

    // A step row as the table starts and clears it: every temperature "0", every shutter
    // closed, time 0, no group, count 1.
    static Row newRow();

    // The line of row number index, without its line end.
    static QString formatLine(int index, const Row &row);
    // Reads one line into row; false (row untouched) when the line holds fewer than 20 fields
    // and so fills no row. A line of exactly 19 TABs, as the station writes them, is split at
    // them, each field trimmed, so empty fields and blanks inside keep their places; any other
    // line (edited by hand) is split at white space.
    static bool parseLine(const QString &line, Row *row);

    // Bounds on what is read of one file: enough for a full table of typed texts, little
    // enough that a file without line breaks or a huge one cannot exhaust memory or time.
    static constexpr int MaxLineChars = 4096;
    static constexpr qint64 MaxFileBytes = 1024 * 1024;
    // Reads the usable lines of the file at path into rows, at most maxRows of them. False
    // (rows untouched) when path is not a regular file that can be opened for reading: a FIFO,
    // a device, a folder. What is not read (lines past maxRows, a line longer than
    // MaxLineChars, bytes past MaxFileBytes) is named in a debug line.
    static bool read(const QString &path, int maxRows, QVector<Row> *rows);
};
