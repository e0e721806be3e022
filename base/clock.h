#pragma once

#include <QObject>

// The one clock of the station and the simulated chamber: milliseconds since the epoch, read
// from the wall clock once and then counted on a monotonic clock, so setting the system time
// (an NTP step, a change by hand) neither stretches nor cuts an elapsed time nor sends a time
// back. Tests freeze it and move it forward, so a ten-minute ramp or a program step runs in
// milliseconds.
class Clock : public QObject
{
    Q_OBJECT
public:
    // Milliseconds since the Unix epoch: the wall clock at the first call plus the monotonic
    // time since then, or the test time once set.
    static qint64 nowMSecs();

    // Freezes the clock at msecs; from then on only advance() moves it.
    static void setTestTime(qint64 msecs);
    static void advance(qint64 msecs);
    static void useSystemTime();
    static bool isTestTime();
    // Steps the wall clock by msecs, as an NTP correction or a change of the system time by
    // hand would, without moving the monotonic clock; for tests. The station's clock does not
    // follow.
    static void stepWallClock(qint64 msecs);

    // Emits advanced() whenever the test time moves, so timed work that waits on the clock
    // (the simulator's delayed replies) can follow it.
    static Clock *instance();

signals:
    void advanced(qint64 nowMSecs);

private:
    Clock() = default;
};
