#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// Grid steps, tick values and label texts of the time chart for one visible window.
// Times are counted backwards from now: a time tick t lies t seconds before now.
class ChartTicks
{
public:
    static ChartTicks compute(double span, double now, double xmin, double xmax, double ymin,
                              double ymax);
    static QString label(double v);
    // The value window of whole grid steps that holds low..high with a margin of 5 % of their
    // distance, and at least 5, on either side.
    static QPair<double, double> fittedValues(double low, double high);

    // The texts the chart draws at the value ticks, and at the time ticks in the chart's unit
    // (t / unitDivisor).
    QStringList valueLabels() const;
    QStringList timeLabels() const;

    double valueStep = 1.0;
    QVector<double> values;
    double unitDivisor = 1.0;
    int unitIndex = 0;
    double stepBase = 1.0;
    double timeStep = 1.0;
    QVector<double> times;
};
