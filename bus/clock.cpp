/*
 * Answers time queries from one shared pair of variables, either the system clock or a frozen test
 * value, and emits advanced() only after the new value is stored.
 */
#include "clock.h"

#include <QDateTime>

namespace {
bool testMode = false;
qint64 testNow = 0;
} // namespace

qint64 Clock::nowMSecs()
{
    return testMode ? testNow : QDateTime::currentMSecsSinceEpoch();
}

void Clock::setTestTime(qint64 msecs)
{
    testMode = true;
    testNow = msecs;
    emit instance()->advanced(testNow);
}

void Clock::advance(qint64 msecs)
{
    // Freezing at the system time first emits advanced() one extra time.
    if (!testMode)
        setTestTime(QDateTime::currentMSecsSinceEpoch());
    testNow += msecs;
    emit instance()->advanced(testNow);
}

void Clock::useSystemTime()
{
    testMode = false;
}

bool Clock::isTestTime()
{
    return testMode;
}

Clock *Clock::instance()
{
    static Clock *clock = new Clock;
    return clock;
}
