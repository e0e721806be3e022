#pragma once

#include <QBrush>

class QPainter;

// The device pixels that the raster engine fills for a vertical or a zero-length line of the
// painter's pen between integer view points, when the painter scales the view up (a device
// pixel ratio above 1): a rectangle of whole device pixels. Filling those rectangles gives
// the very pixels of the lines, without sending each short line through the scaled painter,
// which turns every one of them into a polygon of its own.
//
// The engine fills the device pixels whose centres lie inside the rectangle that the pen
// covers around the line. Where a centre lies on that rectangle's edge, the rounding of the
// engine's own arithmetic decides, and the footprint says it does not know.
class PenFootprint
{
public:
    // Device pixels first..last; none when last < first.
    struct Span
    {
        int first;
        int last;
    };

    // The footprint of the painter's pen and transformation. It is known only for the raster
    // engine without antialiasing, an opaque solid pen with square caps whose width scales
    // with the view and comes to more than one device pixel, drawn over what is there, and a
    // transformation that scales both axes alike by more than 1 (moving them by any amount);
    // otherwise known() is false.
    explicit PenFootprint(const QPainter &painter);
    bool known() const { return m_scale > 0; }

    // The device columns of a line at view column x, and the device rows of a line from view
    // row top down to row bottom (top < bottom): the pen's device width across it and half of
    // that beyond either end. An end beyond reach() lies off the device, however far. False
    // where the engine's rounding decides an edge.
    bool lineColumns(int x, Span *columns) const;
    bool lineRows(int top, int bottom, Span *rows) const;
    // The same for a zero-length line at (x, y). The engine draws it as a line across, as
    // long as the pen's device width measured in view pixels, so on a scaled device it is
    // wider than the pen by the scale; it is as high as the pen is wide.
    bool markColumns(int x, Span *columns) const;
    bool markRows(int y, Span *rows) const;

    // The view rows whose lines and marks can reach the device: those of all others lie
    // wholly off it.
    Span reach() const { return m_reachRows; }

    // Fills those device pixels with the pen's colour.
    void fill(QPainter *painter, Span columns, Span rows) const;

private:
    double m_scale = 0.0; // device pixels per view pixel
    double m_dx = 0.0;
    double m_dy = 0.0;
    double m_width = 0.0; // the pen's width in device pixels
    QBrush m_brush;
    Span m_reachRows{0, -1};
};
