/*
 * Chooses the grid steps and tick positions of a chart window, turns ticks into texts, and widens
 * a value range to whole steps. compute() fills the object that the label methods read afterwards.
 * decade() picks the step for both compute() and fittedValues().
 */
#include "chart/charticks.h"

#include <algorithm>
#include <cmath>

namespace {

// A window holds at most about 32 steps; the cap only matters when the numbers have lost
// their precision (offsets far beyond the window's height), where it keeps drawing bounded.
constexpr double MaxTicks = 1000;

// Power of ten that divides a ratio above about 3.2 into some 3 to 32 steps: 300 gives 10, 320
// gives 100. Truncation is toward zero, so 0.5 still gives 1.
double decade(double ratio)
{
    return std::pow(10.0, std::trunc(std::log10(ratio) - 0.5));
}

// Every whole multiple of step from trunc(from / step) to trunc(to / step).
QVector<double> multiples(double from, double to, double step)
{
    QVector<double> out;
    const double k0 = std::trunc(from / step);
    const double k1 = std::trunc(to / step);
    // A zero step shows up here as infinity or NaN and yields no ticks; the checks also keep the
    // int conversion below in range.
    if (!std::isfinite(k0) || !std::isfinite(k1) || k1 < k0 || k1 - k0 > MaxTicks)
        return out;
    const int count = int(k1 - k0);
    for (int n = 0; n <= count; ++n)
        out.append((k0 + n) * step);
    return out;
}

} // namespace

ChartTicks ChartTicks::compute(double span, double now, double xmin, double xmax, double ymin,
                               double ymax)
{
    ChartTicks t;
    t.valueStep = decade(ymax - ymin);
    t.values = multiples(ymin, ymax, t.valueStep);

    if (span < 300) {
        t.unitDivisor = 1;
        t.unitIndex = 0;
        t.stepBase = 1;
    } else if (span < 7200) {
        t.unitDivisor = 60;
        t.unitIndex = 1;
        t.stepBase = 60;
    } else if (span < 259200) {
        t.unitDivisor = 3600;
        t.unitIndex = 2;
        // Half-hour base: a span of 7200 s is 4 bases, decade() gives 1, and ticks fall every 1800
        // s.
        t.stepBase = 1800;
    } else {
        t.unitDivisor = 86400;
        t.unitIndex = 3;
        t.stepBase = 43200;
    }
    t.timeStep = t.stepBase * decade(span / t.stepBase);
    // Ages run against the time axis, so xmax gives the smallest tick.
    t.times = multiples(now - xmax, now - xmin, t.timeStep);
    return t;
}

QPair<double, double> ChartTicks::fittedValues(double low, double high)
{
    // The minimum of 5 keeps the range above zero when low equals high.
    const double margin = std::max(5.0, (high - low) * 0.05);
    low -= margin;
    high += margin;
    const double step = decade(high - low);
    // 20 to 80 becomes 15 to 85 with step 10, and so 10 to 90.
    return {std::floor(low / step) * step, std::ceil(high / step) * step};
}

QString ChartTicks::label(double v)
{
    return QStringLiteral("%1").arg(v);
}

QStringList ChartTicks::valueLabels() const
{
    QStringList out;
    for (double v : values)
        out << label(v);
    return out;
}

QStringList ChartTicks::timeLabels() const
{
    QStringList out;
    for (double t : times)
        out << label(t / unitDivisor);
    return out;
}
