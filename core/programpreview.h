#pragma once

#include "core/programfile.h"
#include "core/ramprule.h"

#include <QString>
#include <QVector>

// A program as it will run, unrolled for the eye: every step in the order the runner reaches
// it, with its pass, its start and length, its shutters, each channel's set point at its start
// and end, the holds, each group's span and the ramps the run would refuse.
class ProgramPreview
{
public:
    struct Step
    {
        // Row of the table and pass of its group (0 for the first).
        int row = 0;
        int pass = 0;
        // Seconds since the program's start; a hold lasts 0 here, it waits for the operator.
        double start = 0.0;
        double length = 0.0;
        bool hold = false;
        quint8 shutters = 0;
        // Set point per channel at the step's start and end; NaN while a channel has neither a
        // target nor a reading.
        QVector<double> from;
        QVector<double> to;
        // The ramps of this step that Run refuses, with their reasons in English.
        QVector<RampRule::StepRefusal> refusals;
        QStringList reasons;
    };

    struct Group
    {
        QString name;
        // Rows of the group and how many passes the preview holds.
        int firstRow = 0;
        int lastRow = 0;
        int passes = 0;
        double start = 0.0;
        double end = 0.0;
    };

    QVector<Step> steps;
    QVector<Group> groups;
    // The channels some step gives a target, and the limits the ramps were judged by.
    QVector<RampRule::Limits> limits;
    QVector<int> channels;
    // Seconds of all steps but the holds.
    double total = 0.0;
    // Set when the program has more steps than the walk looks at; the preview stops there.
    bool cut = false;

    // The preview of rows for channels with limits, the first ramps starting from readings
    // (NaN: none).
    static ProgramPreview build(const QVector<ProgramFile::Row> &rows,
                                const QVector<RampRule::Limits> &limits,
                                const QVector<double> &readings);
};
