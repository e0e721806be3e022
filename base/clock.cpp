#include "base/clock.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace {
bool testMode = false;
qint64 testNow = 0;
// How far tests have stepped the wall clock since the test time was last set.
qint64 wallStep = 0;

// The wall clock read once, at the first reading of the station's clock (while the station
// starts), and the monotonic time since then. The monotonic clock is slewed by NTP like the
// wall clock but never stepped, so the two only part when the wall clock is set.
struct Anchor
{
    Anchor() : wall(QDateTime::currentMSecsSinceEpoch() + wallStep) { elapsed.start(); }
    qint64 wall;
    QElapsedTimer elapsed;
};

const Anchor &anchor()
{
    static const Anchor a;
    return a;
}
} // namespace

qint64 Clock::nowMSecs()
{
    if (testMode)
        return testNow;
    const Anchor &a = anchor();
    return a.wall + a.elapsed.elapsed();
}

void Clock::setTestTime(qint64 msecs)
{
    testMode = true;
    testNow = msecs;
    wallStep = 0;
    emit instance()->advanced(testNow);
}

void Clock::advance(qint64 msecs)
{
    if (!testMode)
        setTestTime(nowMSecs());
    testNow += msecs;
    emit instance()->advanced(testNow);
}

void Clock::stepWallClock(qint64 msecs)
{
    wallStep += msecs;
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
