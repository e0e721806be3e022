/*
 * Unrolls a program table into the timed steps a run would take, with group repeats written out.
 * ProgramWalk supplies the order of rows, while the loop carries the elapsed time and each
 * channel's last target from step to step. RampRule checks the rows beforehand, and its refusals
 * are then handed out to the steps they belong to.
 */
#include "core/programpreview.h"

#include "core/programwalk.h"

#include <algorithm>
#include <cmath>
#include <limits>

ProgramPreview ProgramPreview::build(const QVector<ProgramFile::Row> &rows,
                                     const QVector<RampRule::Limits> &limits,
                                     const QVector<double> &readings)
{
    ProgramPreview out;
    out.limits = limits;
    if (rows.isEmpty())
        return out;

    const QVector<RampRule::Step> rampSteps = RampRule::steps(rows);
    QVector<RampRule::StepRefusal> refusals = RampRule::check(rampSteps, limits, readings);

    const int channels = limits.size();
    // NaN stands for an unknown start, kept by channels that have no reading until a row sets a
    // target.
    QVector<double> previous(channels, std::numeric_limits<double>::quiet_NaN());
    for (int ch = 0; ch < channels && ch < readings.size(); ++ch)
        previous[ch] = readings[ch];

    const auto group = [&rows](int i) { return rows[i].group; };
    const auto times = [&rows](int i) { return rows[i].times; };
    ProgramWalk::Position pos{0, 0, 0, rows[0].times};
    double now = 0.0;
    for (int walked = 0;; ++walked) {
        if (pos.step >= rows.size() || rows[pos.step].time == 0.0)
            break;
        // Tested after the end of the program, so one of exactly LookAheadSteps steps is not
        // marked as cut.
        if (walked >= ProgramWalk::LookAheadSteps) {
            out.cut = true;
            break;
        }
        const ProgramFile::Row &row = rows[pos.step];
        const RampRule::Step &rampStep = rampSteps[pos.step];
        Step step;
        step.row = pos.step;
        step.pass = pos.groupPass;
        step.start = now;
        // A negative time is a hold: it takes no planned time and its targets are not applied.
        step.hold = row.time < 0.0;
        step.length = step.hold ? 0.0 : row.time;
        // One bit per shutter: the first and third open give 1 + 4 = 5.
        for (int k = 0; k < row.shutters.size() && k < 8; ++k)
            if (row.shutters[k])
                step.shutters |= quint8(1u << k);
        step.from = previous;
        if (!step.hold) {
            for (int ch = 0; ch < rampStep.temps.size() && ch < channels; ++ch) {
                const double target = rampStep.temps[ch];
                // Zero, negative and NaN targets leave the channel at its previous value.
                if (!(target > 0.0))
                    continue;
                previous[ch] = target;
                if (!out.channels.contains(ch))
                    out.channels.append(ch);
            }
        }
        step.to = previous;
        // The run meets each refused ramp once, on the first pass whose start matches.
        for (int i = 0; i < refusals.size(); ++i) {
            const RampRule::StepRefusal &refusal = refusals[i];
            const double from = step.from.value(refusal.channel);
            // NaN is unequal even to itself, so two unknown starts need their own test.
            const bool sameStart =
                (std::isnan(from) && std::isnan(refusal.from)) || from == refusal.from;
            if (refusal.step != pos.step || !sameStart)
                continue;
            step.refusals.append(refusal);
            step.reasons.append(RampRule::reason(refusal.channel, limits[refusal.channel],
                                                 refusal.verdict, refusal.target, row.time / 60.0));
            // Removal comes last because refusal refers into this vector; stepping i back lets the
            // entry that moves up be examined too.
            refusals.remove(i--);
        }
        now += step.length;

        // Further passes start at the same row and so extend the existing group: two passes of 120
        // s from 0 give start 0, end 240 and passes 2.
        if (out.groups.isEmpty() || out.groups.last().firstRow != pos.groupStart) {
            Group g;
            g.name = row.group;
            g.firstRow = pos.groupStart;
            g.lastRow = pos.step;
            g.start = step.start;
            out.groups.append(g);
        }
        Group &g = out.groups.last();
        g.lastRow = std::max(g.lastRow, pos.step);
        g.passes = pos.groupPass + 1;
        g.end = now;

        out.steps.append(step);
        pos = ProgramWalk::next(pos, rows.size(), group, times);
    }
    // A refusal met from another start than the unrolled one (past the cut) stays on its row.
    for (const RampRule::StepRefusal &refusal : qAsConst(refusals)) {
        for (Step &step : out.steps) {
            if (step.row != refusal.step)
                continue;
            step.refusals.append(refusal);
            step.reasons.append(RampRule::reason(refusal.channel, limits[refusal.channel],
                                                 refusal.verdict, refusal.target,
                                                 rows[refusal.step].time / 60.0));
            // Only the first step of that row takes it, so repeated passes do not duplicate the
            // refusal.
            break;
        }
    }
    // Channels were gathered in the order of their first target.
    std::sort(out.channels.begin(), out.channels.end());
    out.total = now;
    return out;
}
