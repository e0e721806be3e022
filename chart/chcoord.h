#pragma once

#include <QFont>
#include <QObject>
#include <QRectF>
#include <QString>

class QPainter;

// Maps between the chart's data space (seconds, values) and the pixels of its plot
// rectangle, and draws texts scaled to fit a box.
class ChCoord : public QObject
{
    Q_OBJECT
public:
    explicit ChCoord(QObject *parent = nullptr);

    void setPixelRect(double left, double top, double right, double bottom);
    void setRange(double xmin, double ymin, double xmax, double ymax);

    double toPixelX(double x) const
    {
        return pixLeft + ((pixRight - pixLeft) / (xMax - xMin)) * (x - xMin);
    }
    double toPixelY(double y) const
    {
        return pixBottom - ((pixBottom - pixTop) / (yMax - yMin)) * (y - yMin);
    }

    // One axis of the mapping with its scale worked out once, for mapping many samples:
    // bit for bit the numbers of toPixelX and toPixelY (negating the scale is exact).
    struct Axis
    {
        double origin;
        double scale;
        double min;
        double toPixel(double v) const { return origin + scale * (v - min); }
    };
    Axis axisX() const { return {pixLeft, (pixRight - pixLeft) / (xMax - xMin), xMin}; }
    Axis axisY() const { return {pixBottom, -((pixBottom - pixTop) / (yMax - yMin)), yMin}; }
    double toDataX(double px) const;
    double toDataY(double py) const;

    // Draws text into box; with fit 1 the point size is scaled so that the text just fills
    // the box. The text is drawn no smaller than minPixelSize pixels of the painter's device
    // (0: no lower bound), centred on the box as its alignment says where it then outgrows
    // it. Returns the text's bounding rectangle measured before any scaling.
    QRectF drawFittedText(QPainter *painter, const QRectF &box, QFont font, int flags, int fit,
                          const QString &text, int minPixelSize = 0) const;

    // Truncates a pixel coordinate toward zero, saturating far outside any screen so that
    // points a long way off the plot still convert without overflow.
    static int truncPixel(double v)
    {
        if (!(v > -PixelLimit))
            return -int(PixelLimit);
        if (!(v < PixelLimit))
            return int(PixelLimit);
        return int(v);
    }

private:
    // Far beyond any device, yet far inside int; the raster engine clips such lines itself.
    static constexpr double PixelLimit = 1 << 30;

    double pixLeft = 0.0;
    double pixRight = 0.0;
    double pixTop = 0.0;
    double pixBottom = 0.0;
    double xMin = 0.0;
    double xMax = 0.0;
    double yMin = 0.0;
    double yMax = 0.0;
};
