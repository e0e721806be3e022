#pragma once

#include "chart/charticks.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QRect>
#include <QString>
#include <QVector>

#include <functional>

class QPainter;

// What the run's picture, the program's preview and the runs' comparison draw alike: their
// heading, grid, frame, value and time labels, shutter bars, legend, fonts, durations, channel
// names and time units, in the station's language.
class PictureKit
{
    Q_DECLARE_TR_FUNCTIONS(PictureKit)

public:
    // At most this many grid lines, as the chart's ticks.
    static constexpr int MaxGridLines = 1000;
    // The pictures' text and title sizes, in pixels.
    static constexpr int TextPixels = 13;
    static constexpr int TitlePixels = 16;
    // A value's or a time's pixel in a picture.
    using Pixel = std::function<int(double)>;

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

    // The value axis for values from low to high (none: 0 to 1000 deg C) over a time span of
    // seconds: a margin of 5 % and at least 5 deg C on each side, and headroom times the span
    // more above (room for labels), in the chart's own steps.
    struct ValueAxis
    {
        ChartTicks ticks;
        double ymin = 0.0;
        double ymax = 0.0;
    };
    static ValueAxis valueAxis(double low, double high, double seconds, double headroom = 0.0);
    // The room right of the plot that the legend needs for the channels' names in the
    // station's language: 130 pixels, more where a name would not fit in them.
    static int legendMargin();
    // One entry of the legend right of the plot at row y: a line in the colour, then the
    // text; the next entry's row.
    static int legendEntry(QPainter *p, const QRect &plot, int y, const QColor &colour,
                           const QString &text);
    // A title written upwards at the picture's left edge, centred on row middle over length
    // pixels.
    static void verticalTitle(QPainter *p, int middle, int length, const QString &text);

    // The picture's title, over titleWidth pixels from the plot's left edge, and the line of
    // text under it.
    static void heading(QPainter *p, const QRect &plot, int titleWidth, const QString &title,
                        const QString &line);
    // The grid: a line across the plot at each value, and at each time a line across the plot
    // and across the shutter bars from barsTop to barsBottom.
    static void grid(QPainter *p, const QRect &plot, int barsTop, int barsBottom,
                     const QVector<double> &values, const Pixel &y, const QVector<double> &times,
                     const Pixel &x);
    // The plot's frame, drawn over what was clipped to it.
    static void frame(QPainter *p, const QRect &plot);
    // The values left of the plot and the axis' title. Lines closer than a text's height have
    // only every second (third, ...) one labelled, so the labels never run into each other.
    static void valueLabels(QPainter *p, const QRect &plot, const QVector<double> &values,
                            const Pixel &y, const QString &title);
    // The frame of shutter k's bar and its name left of it.
    static void shutterBar(QPainter *p, const QRect &bar, int k);
    // The times under the shutter bars in the ticks' unit, and the axis' title with that unit.
    static void timeLabels(QPainter *p, const QRect &plot, int barsBottom,
                           const QVector<double> &times, const Pixel &x, const ChartTicks &ticks,
                           const QString &title);
};
