#pragma once

#include <QString>
#include <QVector>

// The planned duration of a program table, computed from the rows' values alone.
class ProgramPlan
{
public:
    struct Step
    {
        double time = 0.0;
        QString group;
        int times = 1;
    };

    // Seconds the table is planned to take: each group's positive step times, once per pass
    // its first row's count asks for (at least once); the walk ends at the first step of time
    // 0 and never includes the last row. Time is bounded by the number of rows, whatever the
    // counts.
    static double plannedSeconds(const QVector<Step> &steps);
};
