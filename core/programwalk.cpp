#include "core/programwalk.h"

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
    if (prev < count - 1 && group(prev) != group(pos.step)) {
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
        if (step.shutters != shutters)
            return msecs;
        if (step.time < 0.0)
            return -1;
        msecs += 1000.0 * step.time;
    }
    return -1;
}
