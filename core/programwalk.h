#pragma once

#include <QString>
#include <QVector>

#include <functional>

// How a running program moves from step to step, and where its next shutter change lies. The
// runner steps with next(); the bus is told the time of the next change, so reads and set
// points keep clear of the edges that move a shutter and use the steps that move none.
class ProgramWalk
{
public:
    struct Step
    {
        // Seconds; 0 ends the program, below 0 holds until the operator resumes.
        double time = 0.0;
        QString group;
        int times = 1;
        // Bit k set when shutter k is open in this step.
        quint8 shutters = 0;
    };

    struct Position
    {
        int step = 0;
        int groupPass = 0;
        int groupStart = 0;
        int groupTimes = 1;
    };

    // The position after step pos.step has ended: the next row, or the group's first row
    // again while the group has passes left. A step past the last row ends the program.
    static Position next(const QVector<Step> &steps, Position pos);
    // The same over rows read where they are (count rows; group and times of row i).
    static Position next(Position pos, int count, const std::function<QString(int)> &group,
                         const std::function<int(int)> &times);

    // Milliseconds from the end of step pos.step to the start of the first later step whose
    // shutters differ from that step's; -1 when no such step comes before the program ends or
    // holds, or within the look-ahead.
    static double msecsToShutterChange(const QVector<Step> &steps, Position pos);

    // Steps looked at ahead; a program of groups repeated without end is cut off there.
    static constexpr int LookAheadSteps = 10000;

    // What lies ahead of the end of step pos.step: the planned milliseconds until the program
    // ends (a step of time 0, the end of the table) or until the first hold step starts, and
    // which of the two comes first. Worked out from the groups' lengths and counts, so a group
    // repeated a million times costs no more than one pass.
    struct Ahead
    {
        double msecs = 0.0;
        // The row of the hold step that comes first; -1 when the program ends first.
        int holdStep = -1;
    };
    static Ahead ahead(const QVector<Step> &steps, Position pos);
};
