#include "curvepainter.h"

#include "chcoord.h"
#include "tseries.h"

#include <QPainter>

void CurvePainter::drawSegments(QPainter *painter, const ChCoord &coord, const TSeries &series,
                                double xmin, double xmax)
{
    const QVector<QPointF> &points = series.points;
    for (int i = series.findIndex(xmin); i < points.size() - 1; ++i) {
        const QPointF &p = points.at(i);
        const QPointF &q = points.at(i + 1);
        painter->drawLine(
            ChCoord::truncPixel(coord.toPixelX(p.x())), ChCoord::truncPixel(coord.toPixelY(p.y())),
            ChCoord::truncPixel(coord.toPixelX(q.x())), ChCoord::truncPixel(coord.toPixelY(q.y())));
        if (q.x() > xmax)
            break;
    }
}
