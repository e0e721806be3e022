#pragma once

#include <QtGlobal>

// Lets a repeated message through at most once per interval, so a record that keeps failing
// on every poll cycle shows one status-bar message a minute instead of one per cycle.
class MessageThrottle
{
public:
    explicit MessageThrottle(qint64 intervalMSecs = 60000) : m_interval(intervalMSecs) {}

    // True on the first call and then once the interval has passed since the last true.
    bool allow(qint64 nowMSecs);

private:
    qint64 m_interval;
    qint64 m_last = 0;
    bool m_shown = false;
};
