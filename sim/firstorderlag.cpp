/*
 * Works out a temperature from the last change alone, so reading it alters no state and may be
 * done for any moment.
 */
#include "sim/firstorderlag.h"

#include <cmath>

FirstOrderLag::FirstOrderLag(double start, double timeConstantSeconds, qint64 nowMSecs)
    : m_startValue(start), m_targetValue(start), m_tau(timeConstantSeconds), m_startMSecs(nowMSecs)
{
}

double FirstOrderLag::valueAt(qint64 msecs) const
{
    if (m_tau <= 0)
        return m_targetValue;
    // A clock set back does not run the curve backwards.
    const double elapsed = double(qMax<qint64>(0, msecs - m_startMSecs)) / 1000.0;
    // One time constant after a step from 20 to 100 this gives 100 - 80 * 0.368, about 70.6.
    return m_targetValue + (m_startValue - m_targetValue) * std::exp(-elapsed / m_tau);
}

void FirstOrderLag::setTarget(double target, qint64 msecs)
{
    // Must run before the target is replaced, or the value itself would jump.
    m_startValue = valueAt(msecs);
    m_startMSecs = msecs;
    m_targetValue = target;
}

void FirstOrderLag::setValue(double value, qint64 msecs)
{
    m_startValue = value;
    m_startMSecs = msecs;
}

void FirstOrderLag::setTimeConstant(double seconds, qint64 msecs)
{
    m_startValue = valueAt(msecs);
    m_startMSecs = msecs;
    m_tau = seconds;
}
