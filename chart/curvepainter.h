#pragma once

class ChCoord;
class QPainter;
class TSeries;

// Draws a channel's curve over the visible time range with the painter's current pen.
class CurvePainter
{
public:
    // One line per pair of neighbouring samples on integer pixels, from the last sample at or
    // before xmin to the first one past xmax; the caller's clip cuts what lies outside.
    static void drawSegments(QPainter *painter, const ChCoord &coord, const TSeries &series,
                             double xmin, double xmax);
};
