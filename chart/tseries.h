#pragma once

#include "chart/pointring.h"

#include <cmath>

// The samples of one chart channel in arrival order (x seconds, y value), bounded to the
// newest maxPoints.
class TSeries
{
public:
    // Appends a sample; one earlier than the newest, or without a time, is dropped, since the
    // drawing's search needs the samples in time order. Returns whether it was kept.
    bool append(double x, double y)
    {
        if (std::isnan(x) || (!points.isEmpty() && x < points.last().x()))
            return false;
        points.append(QPointF(x, y), maxPoints);
        return true;
    }

    // Index of the last point whose x is not greater than t; 0 when the first point already
    // lies after t or there are fewer than two points.
    int findIndex(double t) const;

    int maxPoints = 200000;
    PointRing points;
};
