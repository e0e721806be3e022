#include "core/intervalgate.h"

IntervalGate::IntervalGate(qint64 startMSecs, int intervalSeconds)
    : m_start(startMSecs), m_interval(qint64(qMax(0, intervalSeconds)) * 1000),
      m_nextDue(startMSecs)
{
}

bool IntervalGate::pass(qint64 msecs)
{
    if (m_interval <= 0)
        return true;
    // A clock set back by more than an interval starts the count again at once.
    if (msecs < m_nextDue && msecs >= m_nextDue - m_interval)
        return false;
    // The next is due at the start of the next interval after this one.
    qint64 into = (msecs - m_start) % m_interval;
    if (into < 0)
        into += m_interval;
    m_nextDue = msecs - into + m_interval;
    return true;
}
