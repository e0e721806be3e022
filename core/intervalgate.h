#pragma once

#include <QtGlobal>

// Lets through at most one poll cycle per interval, the intervals counted from a start time on
// the station's clock. A cycle is let through at the first chance in each interval, so what
// passes keeps its spacing however long a poll cycle takes.
class IntervalGate
{
public:
    // intervalSeconds 0 (or less) lets every cycle through.
    IntervalGate(qint64 startMSecs, int intervalSeconds);

    // Whether the cycle that ended at msecs passes; if so, the rest of its interval is closed.
    bool pass(qint64 msecs);

private:
    qint64 m_start;
    qint64 m_interval;
    qint64 m_nextDue;
};
