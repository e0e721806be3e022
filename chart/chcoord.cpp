/*
 * Converts linearly between data and pixels, and draws text shrunk or enlarged to a box. Both
 * setPixelRect() and setRange() must have supplied non-zero extents before any mapping, since the
 * scales divide by them. Text drawing uses only its arguments and the painter, not the mapping.
 */
#include "chart/chcoord.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

ChCoord::ChCoord(QObject *parent) : QObject(parent) {}

void ChCoord::setPixelRect(double left, double top, double right, double bottom)
{
    pixLeft = left;
    pixTop = top;
    pixRight = right;
    pixBottom = bottom;
}

void ChCoord::setRange(double xmin, double ymin, double xmax, double ymax)
{
    xMin = xmin;
    yMin = ymin;
    xMax = xmax;
    yMax = ymax;
}

double ChCoord::toDataX(double px) const
{
    return xMin + ((xMax - xMin) / (pixRight - pixLeft)) * (px - pixLeft);
}

double ChCoord::toDataY(double py) const
{
    // Pixels grow downwards, so the distance is taken from the bottom: with pixels 0 to 100 and
    // values 0 to 50, py 25 gives 37.5.
    return yMin + ((yMax - yMin) / (pixBottom - pixTop)) * (pixBottom - py);
}

QRectF ChCoord::drawFittedText(QPainter *painter, const QRectF &box, QFont font, int flags, int fit,
                               const QString &text, int minPixelSize) const
{
    const double pointSize = font.pointSizeF();
    const int pixelSize = font.pixelSize();
    // Measured with the font the painter already carries, since the font argument is set only
    // further down.
    const QRectF br =
        painter->boundingRect(QRectF(box.x(), box.y() + box.height(), 1000, 1000), flags, text);
    if (fit == 1) {
        const double rw = box.width() == 0 ? 1.0 : br.width() / box.width();
        double ratio;
        if (box.height() == 0) {
            // With no box height only the width counts, and the text is never enlarged.
            ratio = std::max(rw, 1.0);
        } else {
            const double rh = br.height() / box.height();
            ratio = (rw == 0 && rh == 0) ? 1.0 : std::max(rw, rh);
        }
        // The toolkit rejects sizes below 1 (with a warning); the font keeps its own size then.
        const double scaled = std::trunc(pointSize / ratio);
        // Text 80 by 20 in a box 40 by 20 has ratio 2, so 12 points become 6. A font sized in
        // pixels reports point size -1 and fails this test, staying unscaled.
        if (scaled >= 1 && scaled <= INT_MAX)
            font.setPointSize(int(scaled));
    }
    if (minPixelSize > 0) {
        const double pixels = font.pixelSize() > 0
                                  ? font.pixelSize()
                                  : font.pointSizeF() * painter->device()->logicalDpiY() / 72.0;
        // Text larger than its box is drawn whole, not cut at the box.
        if (pixels < minPixelSize) {
            font.setPixelSize(minPixelSize);
            flags |= Qt::TextDontClip;
        }
    }
    painter->setFont(font);
    painter->drawText(box, flags, text);
    // Setting one kind of size clears the other, so the kind the caller used is put back. The
    // painter then keeps the unscaled font, which the next call measures with.
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    else if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    painter->setFont(font);
    return br;
}
