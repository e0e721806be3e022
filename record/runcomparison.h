#pragma once

#include "record/recordchannels.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <optional>

// Runs read back from their report folders and held against each other, times counted from
// each run's start: what a grower looks at to see whether a sample was grown as the last one.
class RunComparison
{
    Q_DECLARE_TR_FUNCTIONS(RunComparison)

public:
    struct Point
    {
        double seconds = 0;
        double value = 0;
    };
    // A shutter open from `from` until `to`, seconds since the run's start.
    struct Interval
    {
        double from = 0;
        double to = 0;
    };
    struct Run
    {
        QString folder;
        QString programName;
        QByteArray program;
        // The run's start: the first step's actual start, else the first readings line.
        qint64 startMSecs = 0;
        // Seconds from the start to the last readings line.
        double length = 0;
        std::array<QVector<Point>, RecordChannels::Count> curves;
        std::array<QVector<Interval>, RecordChannels::Shutters> shutters;
    };
    struct Difference
    {
        double value = 0;
        // Seconds since both runs' starts where the difference is largest.
        double seconds = 0;
    };

    // The run in folder; none, with the reason in *error, for a folder that cannot be read or
    // has no readings.csv.
    static std::optional<Run> read(const QString &folder, QString *error);
    // The run of a report made of these files' contents; steps may be empty.
    static std::optional<Run> parse(const QString &folder, const QByteArray &readings,
                                    const QByteArray &steps, const QString &programName,
                                    const QByteArray &program, QString *error);
    // The newest report folder in runsFolder of the program of the report folder named
    // folderName ("YYYY-MM-DDTHHMMSS-<program>"), made before it and with a readings.csv;
    // empty when there is none.
    static QString previousFolder(const QString &runsFolder, const QString &folderName);
    // The report folders in runsFolder of the program whose name in its folders' names is
    // program (RunReport::safeName of its file's base name), newest first, those with a
    // readings.csv only.
    static QStringList runsOf(const QString &runsFolder, const QString &program);

    // The largest absolute difference of the cell's measured values at equal times since
    // start, each curve interpolated linearly, over the time both runs cover; none when the
    // cell has no readings in one of them or they share no time.
    static std::optional<Difference> largestDifference(const Run &a, const Run &b, int ch);
    static bool sameProgram(const Run &a, const Run &b);
};
