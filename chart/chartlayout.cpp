/*
 * Splits a view into margins and plot area by fixed fractions of its size, and places the label
 * boxes from the results.
 */
#include "chart/chartlayout.h"

ChartLayout ChartLayout::forSize(const QSize &size)
{
    ChartLayout l;
    l.width = size.width();
    l.height = size.height();
    l.left = int(0.1 * l.width);
    l.right = int(0.03 * l.width);
    l.top = int(0.05 * l.height);
    l.bottom = int(0.08 * l.height);
    // The plot takes what the truncated margins leave, so the widths add up exactly: 805 gives 80
    // + 701 + 24.
    l.plotWidth = l.width - l.left - l.right;
    l.plotHeight = l.height - l.top - l.bottom;
    l.xr = l.left + l.plotWidth;
    l.yb = l.top + l.plotHeight;
    l.gx = int(0.02 * l.width);
    l.gy = int(0.02 * l.height);
    return l;
}

QRect ChartLayout::plotClip() const
{
    // QRect includes both corner points, so xr and yb are already one pixel beyond the plot.
    return QRect(QPoint(left - 1, top - 1), QPoint(xr, yb));
}

QRectF ChartLayout::valueLabelBox(int y) const
{
    const int half = gy / 2;
    return QRectF(0, y - half, left - gx, 2 * half);
}

QRectF ChartLayout::timeLabelBox(int x) const
{
    return QRectF(x - 5 * gx, (height - bottom) + 0.5 * gy, 10 * gx, gy);
}

QRectF ChartLayout::unitLabelBox() const
{
    // Starts 0.1 gy below the time labels, which end at 1.5 gy.
    return QRectF(width - right - 5 * gx, (height - bottom) + 1.6 * gy, right + 4 * gx, gy);
}
