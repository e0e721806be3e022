#pragma once

#include <QCoreApplication>
#include <QFont>
#include <QString>
#include <QVector>

// What the run's picture and the program's preview draw alike: their grid, fonts, durations,
// channel names and time units, in the station's language.
class PictureKit
{
    Q_DECLARE_TR_FUNCTIONS(PictureKit)

public:
    // At most this many grid lines, as the chart's ticks.
    static constexpr int MaxGridLines = 1000;

    // from, from + step, ... up to last, as the grid is drawn. Values far beyond a picture's
    // height (near 1e16 adding a step no longer moves the value) or not numbers at all end the
    // lines early instead of never.
    static QVector<double> gridValues(double from, double last, double step);
    static QFont font(int pixels, bool bold = false);
    // "1 h 02 min 03 s", "2 min 05 s", "7 s"; below 0 counts as 0.
    static QString duration(qint64 seconds);
    // The channel's name as the station's window shows it.
    static QString channelName(int ch);
    // "sec", "min", "hour" or "day", by the chart's unit index (0 to 3).
    static QString timeUnit(int index);
};
