#pragma once

#include "chart/pointring.h"

#include <QPointF>
#include <QVector>

// The points of a ring, oldest first, to compare with the points expected.
inline QVector<QPointF> ringPoints(const PointRing &ring)
{
    QVector<QPointF> v;
    v.reserve(ring.size());
    for (int i = 0; i < ring.size(); ++i)
        v.append(ring.at(i));
    return v;
}
