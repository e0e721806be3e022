#pragma once

#include "pointring.h"

// The samples of one chart channel in arrival order (x seconds, y value), bounded to the
// newest maxPoints.
class TSeries
{
public:
    void append(double x, double y) { points.append(QPointF(x, y), maxPoints); }

    // Index of the last point whose x is not greater than t; 0 when the first point already
    // lies after t or there are fewer than two points.
    int findIndex(double t) const;

    int maxPoints = 200000;
    PointRing points;
};
