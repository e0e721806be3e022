#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>

// Margins, plot rectangle and label boxes of the time chart for one view size.
class ChartLayout
{
public:
    static ChartLayout forSize(const QSize &size);

    // The plot area grown by one pixel on every side, so the frame and curves on its edges
    // survive the clip.
    QRect plotClip() const;
    QRectF valueLabelBox(int y) const;
    QRectF timeLabelBox(int x) const;
    QRectF unitLabelBox() const;

    int width = 0;
    int height = 0;
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    int plotWidth = 0;
    int plotHeight = 0;
    int xr = 0;
    int yb = 0;
    int gx = 0;
    int gy = 0;
};
