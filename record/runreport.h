#pragma once

#include "record/recordwriter.h"
#include "record/runrecord.h"

#include <QString>
#include <QStringList>

// The folder a finished or stopped run leaves in the log folder:
// "runs/YYYY-MM-DDTHHMMSS-<program name>/" with the program file as it was run, "steps.csv"
// and "run.png"; "compare.png" against the program's previous run where it has one.
class RunReport
{
public:
    // A program name that is safe as one path component: letters, digits, "-", "_" and
    // single inner dots only, at most 64 characters; "unnamed" when nothing is left.
    static QString safeName(const QString &name);
    static QString folderName(const RunRecord &run);
    // The name of the program's copy in the report: its safe name and its suffix (".dat"),
    // however long the name; "unnamed.dat" for a table never saved.
    static QString programCopyName(const QString &programPath);

    // The step's refused ramps: "Ga: <reason>; Be: <reason>", empty when none was refused.
    static QString refusals(const RunRecord::Step &step);

    static QStringList stepColumns();
    static QStringList stepFields(const RunRecord &run, const RunRecord::Step &step);

    // The report as a RecordWriter writes it: its folder in logFolder/runs and its files, the
    // run's picture drawn and encoded. False, with the reason in *error, when the picture cannot be
    // encoded.
    // The comparison with the program's previous report is left to the folder's prepare(),
    // addComparison, which reads that report.
    static bool contents(const QString &logFolder, const RunRecord &run,
                         RecordWriter::Folder *folder, QString *error);
    // Adds compare.png: the run drawn against the newest earlier report of its program that
    // has its readings; nothing when there is none or it cannot be read.
    static void addComparison(RecordWriter::Folder *folder);

    // Writes the report into logFolder/runs on the calling thread; returns the report's folder,
    // or an empty text with the reason in *error.
    static QString write(const QString &logFolder, const RunRecord &run, QString *error);
};
