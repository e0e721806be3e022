#include "sim/firstorderlag.h"

#include <cmath>

FirstOrderLag::FirstOrderLag(double start, double timeConstantSeconds, qint64 nowMSecs)
    : startValue(start), targetValue(start), tau(timeConstantSeconds), startMSecs(nowMSecs)
{
}

double FirstOrderLag::valueAt(qint64 msecs) const
{
    if (tau <= 0)
        return targetValue;
    // A clock set back does not run the curve backwards.
    const double elapsed = double(qMax<qint64>(0, msecs - startMSecs)) / 1000.0;
    return targetValue + (startValue - targetValue) * std::exp(-elapsed / tau);
}

void FirstOrderLag::setTarget(double target, qint64 msecs)
{
    startValue = valueAt(msecs);
    startMSecs = msecs;
    targetValue = target;
}

void FirstOrderLag::setValue(double value, qint64 msecs)
{
    startValue = value;
    startMSecs = msecs;
}

void FirstOrderLag::setTimeConstant(double seconds, qint64 msecs)
{
    startValue = valueAt(msecs);
    startMSecs = msecs;
    tau = seconds;
}
