#pragma once

#include <QObject>

// The one wall-clock source of the station and the simulated chamber. Tests freeze it
// and move it forward, so a ten-minute ramp or a program step runs in milliseconds.
class Clock : public QObject
{
    Q_OBJECT
public:
    // Milliseconds since the Unix epoch: the system clock, or the test time once set.
    static qint64 nowMSecs();

    // Freezes the clock at msecs; from then on only advance() moves it.
    static void setTestTime(qint64 msecs);
    static void advance(qint64 msecs);
    static void useSystemTime();
    static bool isTestTime();

    // Emits advanced() whenever the test time moves, so timed work that waits on the clock
    // (the simulator's delayed replies) can follow it.
    static Clock *instance();

signals:
    void advanced(qint64 nowMSecs);

private:
    Clock() = default;
};
