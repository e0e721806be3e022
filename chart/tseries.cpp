/*
 * Halves the index range until one candidate is left, relying on the samples' time order.
 */
#include "chart/tseries.h"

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
