/*
 * Moves a running program from row to row, repeating runs of adjacent rows that share a group
 * name, and works out how far off the next shutter change, hold or end lies. The search for a
 * shutter change takes the single-step move again and again, while the forecast to the end adds up
 * whole groups by the same rules without stepping. A change to how groups repeat must therefore be
 * made in both.
 */
#include "core/programwalk.h"

#include <algorithm>

ProgramWalk::Position ProgramWalk::next(const QVector<Step> &steps, Position pos)
{
    return next(
        pos, steps.size(), [&steps](int i) { return steps[i].group; },
        [&steps](int i) { return steps[i].times; });
}

ProgramWalk::Position ProgramWalk::next(Position pos, int count,
                                        const std::function<QString(int)> &group,
                                        const std::function<int(int)> &times)
{
    const int prev = pos.step;
    pos.step = prev + 1;
    // Only a change of name ends a pass, so neighbouring groups with the same name run as one,
    // with the count of the first row.
    if (prev < count - 1 && group(prev) != group(pos.step)) {
        // With a count of 3, groupPass goes 0, 1, 2 and the third end moves on; a count of 0 still
        // gives one pass.
        if (++pos.groupPass >= pos.groupTimes) {
            pos.groupPass = 0;
            pos.groupStart = pos.step;
            pos.groupTimes = times(pos.step);
        } else {
            pos.step = pos.groupStart;
        }
    }
    return pos;
}

double ProgramWalk::msecsToShutterChange(const QVector<Step> &steps, Position pos)
{
    if (pos.step < 0 || pos.step >= steps.size())
        return -1;
    const quint8 shutters = steps[pos.step].shutters;
    double msecs = 0;
    for (int looked = 0; looked < LookAheadSteps; ++looked) {
        pos = next(steps, pos);
        if (pos.step >= steps.size() || steps[pos.step].time == 0.0)
            return -1;
        const Step &step = steps[pos.step];
        // Tested before the hold below, so a hold step that itself moves a shutter still counts as
        // the change.
        if (step.shutters != shutters)
            return msecs;
        if (step.time < 0.0)
            return -1;
        msecs += 1000.0 * step.time;
    }
    return -1;
}

namespace {

// Rows first..last as one pass walks them: their planned milliseconds, up to the first row
// that ends the program or holds it, if any (its index in *stop).
double passMSecs(const QVector<ProgramWalk::Step> &steps, int first, int last, int *stop)
{
    double msecs = 0.0;
    for (int i = first; i <= last; ++i) {
        if (steps[i].time <= 0.0) {
            *stop = i;
            return msecs;
        }
        msecs += 1000.0 * steps[i].time;
    }
    *stop = -1;
    return msecs;
}

ProgramWalk::Ahead stopped(const QVector<ProgramWalk::Step> &steps, double msecs, int stop)
{
    return {msecs, steps[stop].time < 0.0 ? stop : -1};
}

} // namespace

ProgramWalk::Ahead ProgramWalk::ahead(const QVector<Step> &steps, Position pos)
{
    const int count = steps.size();
    if (pos.step < 0 || pos.step >= count - 1)
        return {};
    // The rest of this pass of the running group.
    int last = pos.step;
    while (last + 1 < count && steps[last + 1].group == steps[pos.step].group)
        ++last;
    int stop = -1;
    double msecs = passMSecs(steps, pos.step + 1, last, &stop);
    if (stop >= 0)
        return stopped(steps, msecs, stop);
    // A group that ends the table is not repeated: the walk leaves the table after its row.
    if (last == count - 1)
        return {msecs, -1};
    const int passesLeft = pos.groupTimes - pos.groupPass - 1;
    if (passesLeft > 0) {
        // Summed from groupStart, not from pos.step, because a hold in an earlier row of the group
        // is met again on the next pass.
        const double pass = passMSecs(steps, pos.groupStart, last, &stop);
        if (stop >= 0)
            return stopped(steps, msecs + pass, stop);
        msecs += pass * passesLeft;
    }
    for (int first = last + 1; first < count;) {
        last = first;
        while (last + 1 < count && steps[last + 1].group == steps[first].group)
            ++last;
        const double pass = passMSecs(steps, first, last, &stop);
        if (stop >= 0)
            return stopped(steps, msecs + pass, stop);
        if (last == count - 1)
            return {msecs + pass, -1};
        // The floor of 1 matches next(), which runs a group once even when its count is 0 or less.
        msecs += pass * std::max(1, steps[first].times);
        first = last + 1;
    }
    return {msecs, -1};
}
