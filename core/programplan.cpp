#include "core/programplan.h"

#include <algorithm>

double ProgramPlan::plannedSeconds(const QVector<Step> &steps)
{
    // The runner reaches the last row but the plan stops one before it, as the runner's group
    // bookkeeping does.
    const int end = steps.size() - 1;
    double total = 0.0;
    int start = 0;
    while (start < end) {
        double pass = 0.0;
        int i = start;
        for (; i < end; ++i) {
            if (steps[i].time == 0.0)
                return total + pass;
            if (steps[i].time > 0.0)
                pass += steps[i].time;
            if (steps[i].group != steps[i + 1].group)
                break;
        }
        if (i == end)
            return total + pass;
        total += pass * std::max(1, steps[start].times);
        start = i + 1;
    }
    return total;
}
