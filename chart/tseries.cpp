#include "tseries.h"

#include <QtGlobal>

void TSeries::append(double x, double y)
{
    points.append(QPointF(x, y));
    const int excess = points.size() - qMax(0, maxPoints);
    if (excess > 0)
        points.remove(0, excess);
}

int TSeries::findIndex(double t) const
{
    int lo = 0;
    int hi = points.size();
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (points.at(mid).x() > t)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}
