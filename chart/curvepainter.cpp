#include "curvepainter.h"

#include "chcoord.h"
#include "tseries.h"

#include <QLine>
#include <QPainter>
#include <QTransform>
#include <QVarLengthArray>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

void CurvePainter::drawSegments(QPainter *painter, const ChCoord &coord, const TSeries &series,
                                double xmin, double xmax)
{
    const PointRing &points = series.points;
    for (int i = series.findIndex(xmin); i < points.size() - 1; ++i) {
        const QPointF &p = points.at(i);
        const QPointF &q = points.at(i + 1);
        if (!std::isnan(p.y()) && !std::isnan(q.y()))
            painter->drawLine(ChCoord::truncPixel(coord.toPixelX(p.x())),
                              ChCoord::truncPixel(coord.toPixelY(p.y())),
                              ChCoord::truncPixel(coord.toPixelX(q.x())),
                              ChCoord::truncPixel(coord.toPixelY(q.y())));
        if (q.x() > xmax)
            break;
    }
}

namespace {

// The pixel rows that the samples first..last of one column reach.
struct Extent
{
    int low;
    int high;
};

// The lowest and highest of count values, NaN aside; true if there was a NaN. Two of each
// so that neighbouring samples do not wait for one another.
bool valueRange(const QPointF *p, int count, double &lowest, double &highest)
{
    double low[2] = {lowest, lowest};
    double high[2] = {highest, highest};
    bool unordered[2] = {false, false};
    int k = 0;
    for (; k + 1 < count; k += 2) {
        for (int j = 0; j < 2; ++j) {
            const double y = p[k + j].y();
            low[j] = y < low[j] ? y : low[j];
            high[j] = y > high[j] ? y : high[j];
            unordered[j] |= std::isnan(y);
        }
    }
    if (k < count) {
        const double y = p[k].y();
        low[0] = y < low[0] ? y : low[0];
        high[0] = y > high[0] ? y : high[0];
        unordered[0] |= std::isnan(y);
    }
    lowest = std::min(low[0], low[1]);
    highest = std::max(high[0], high[1]);
    return unordered[0] || unordered[1];
}

Extent columnExtent(const PointRing &points, int first, int last, const ChCoord::Axis &ay)
{
    auto row = [&ay](double y) { return ChCoord::truncPixel(ay.toPixel(y)); };
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    bool unordered = false;
    for (int i = first; i <= last;) {
        int run = 0;
        const QPointF *p = points.contiguous(i, &run);
        run = std::min(run, last + 1 - i);
        unordered |= valueRange(p, run, lowest, highest);
        i += run;
    }
    // With a finite, non-zero scale the mapping is monotonic, so the extreme values give the
    // extreme rows; otherwise, and for NaN (which maps to the lowest row), every sample counts.
    if (!unordered && std::isfinite(ay.scale) && ay.scale != 0) {
        const int a = row(lowest);
        const int b = row(highest);
        return {std::min(a, b), std::max(a, b)};
    }
    Extent e{INT_MAX, INT_MIN};
    for (int i = first; i <= last; ++i) {
        e.low = std::min(e.low, row(points.at(i).y()));
        e.high = std::max(e.high, row(points.at(i).y()));
    }
    return e;
}

// Appends a zero-length line at every row where two neighbouring samples of first..last
// (all in column x) fall on one pixel, once per row: the per-segment drawing has such lines
// there, and the engine draws each as a mark of its own.
template <class Lines>
void appendMarks(const PointRing &points, int first, int last, int x, const ChCoord::Axis &ay,
                 Lines &lines)
{
    QVarLengthArray<int, 256> rows;
    int prev = ChCoord::truncPixel(ay.toPixel(points.at(first).y()));
    for (int i = first + 1; i <= last;) {
        int run = 0;
        const QPointF *p = points.contiguous(i, &run);
        run = std::min(run, last + 1 - i);
        for (int k = 0; k < run; ++k) {
            const int row = ChCoord::truncPixel(ay.toPixel(p[k].y()));
            if (row == prev && (rows.isEmpty() || rows.last() != row))
                rows.append(row);
            prev = row;
        }
        i += run;
    }
    std::sort(rows.begin(), rows.end());
    const int *end = std::unique(rows.begin(), rows.end());
    for (const int *r = rows.begin(); r != end; ++r)
        lines.append(QLine(x, *r, x, *r));
}

} // namespace

void CurvePainter::drawColumns(QPainter *painter, const ChCoord &coord, const TSeries &series,
                               double xmin, double xmax)
{
    const PointRing &points = series.points;
    const int n = points.size();
    const int start = series.findIndex(xmin);
    if (start >= n - 1)
        return;
    // Samples are sorted by time, so the drawing ends with the first one past xmax, and the
    // columns of consecutive samples never decrease.
    const int end = std::min(n - 1, std::max(start + 1, series.findIndex(xmax) + 1));

    const ChCoord::Axis ax = coord.axisX();
    const ChCoord::Axis ay = coord.axisY();
    // At a scale of 1 the marks of zero-length lines fall on pixels of the column's vertical
    // line; on a scaled device (a device pixel ratio of 1.25, 1.5, 2, ...) they reach beyond
    // it, so there they are drawn too.
    const QTransform &device = painter->deviceTransform();
    const bool marks = device.type() > QTransform::TxTranslate ||
                       device.dx() != std::trunc(device.dx()) ||
                       device.dy() != std::trunc(device.dy());
    auto column = [&](int i) { return ChCoord::truncPixel(ax.toPixel(points.at(i).x())); };
    auto row = [&](int i) { return ChCoord::truncPixel(ay.toPixel(points.at(i).y())); };

    QVarLengthArray<QLine, 2048> lines;
    int guess = 0;
    // The curve through the samples from..to, all with a value.
    auto stretch = [&](int from, int to) {
        int prevX = 0;
        int prevRow = 0;
        for (int first = from; first <= to;) {
            // The column's samples are first..last. Samples come at a steady pace, so the run is
            // most likely as long as the one before; else its end is found by galloping, then
            // bisection.
            const int x = column(first);
            int last = first;
            int beyond = to + 1;
            if (guess > 1 && first + guess <= to && column(first + guess - 1) == x) {
                last = first + guess - 1;
                if (column(first + guess) != x)
                    beyond = first + guess;
            }
            for (int step = 1; beyond > to && last + step <= to; step *= 2) {
                if (column(last + step) != x)
                    beyond = last + step;
                else
                    last += step;
            }
            while (beyond - last > 1) {
                const int mid = last + (beyond - last) / 2;
                if (column(mid) == x)
                    last = mid;
                else
                    beyond = mid;
            }

            if (first > from)
                lines.append(QLine(prevX, prevRow, x, row(first)));
            if (last > first) {
                const Extent e = columnExtent(points, first, last, ay);
                lines.append(QLine(x, e.low, x, e.high));
                if (marks)
                    appendMarks(points, first, last, x, ay, lines);
            }
            prevX = x;
            prevRow = row(last);
            guess = last + 1 - first;
            first = last + 1;
        }
    };
    // A sample without a value (NaN) is a gap: the samples on either side are not joined.
    for (int from = start; from <= end;) {
        while (from <= end && std::isnan(points.at(from).y()))
            ++from;
        int to = from;
        while (to < end && !std::isnan(points.at(to + 1).y()))
            ++to;
        if (from <= end)
            stretch(from, to);
        from = to + 1;
    }
    painter->drawLines(lines.constData(), lines.size());
}
