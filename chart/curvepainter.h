#pragma once

class ChCoord;
class QPainter;
class TSeries;

// Draws a channel's curve over the visible time range with the painter's current pen.
class CurvePainter
{
public:
    using Drawing = void (*)(QPainter *painter, const ChCoord &coord, const TSeries &series,
                             double xmin, double xmax);

    // One line per pair of neighbouring samples on integer pixels, from the last sample at or
    // before xmin to the first one past xmax; the caller's clip cuts what lies outside.
    static void drawSegments(QPainter *painter, const ChCoord &coord, const TSeries &series,
                             double xmin, double xmax);

    // The same pixels as drawSegments with a few lines per pixel column: the samples that
    // fall on one column draw only vertical lines there, whose union is the one line from
    // the column's lowest to its highest sample; the lines between columns stay as they are.
    // On a scaled device each row where neighbouring samples meet also keeps the mark of its
    // zero-length line, once. Any paint engine takes these lines.
    static void drawColumnLines(QPainter *painter, const ChCoord &coord, const TSeries &series,
                                double xmin, double xmax);

    // The same pixels again. Where the raster engine scales the view up (a device pixel ratio
    // above 1) and the pen's footprint is known (PenFootprint), each column's vertical line
    // and marks are filled as the device pixels the pen covers, instead of going through the
    // scaled painter, which turns each short line into a polygon of its own; a column where a
    // pixel centre meets the edge of one of its lines (the engine's own rounding decides
    // there) keeps its lines, one by one. Elsewhere as drawColumnLines.
    static void drawColumns(QPainter *painter, const ChCoord &coord, const TSeries &series,
                            double xmin, double xmax);
};
