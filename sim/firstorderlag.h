#pragma once

#include <QtGlobal>

// A controlled temperature that follows its target with a first-order lag:
// value(t) = target + (v0 - target) * exp(-(t - t0) / tau), where v0 is the value at t0, the
// moment of the last change. Pure arithmetic over the times it is given, so the same times
// always give the same values.
class FirstOrderLag
{
public:
    FirstOrderLag(double start, double timeConstantSeconds, qint64 nowMSecs);

    double valueAt(qint64 msecs) const;
    double target() const { return m_targetValue; }
    double timeConstant() const { return m_tau; }

    // Each change restarts the curve from the value reached at msecs.
    void setTarget(double target, qint64 msecs);
    void setValue(double value, qint64 msecs);
    // A time constant of 0 or less makes the value jump to the target.
    void setTimeConstant(double seconds, qint64 msecs);

private:
    double m_startValue;
    double m_targetValue;
    double m_tau;
    qint64 m_startMSecs;
};
