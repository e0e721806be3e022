#include "chart/penfootprint.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// How close to a pixel centre an edge may come before the engine's rounding decides: far
// above the error of its arithmetic, far below the finest step of any position here.
constexpr double Undecided = 1e-6;
// Beyond any device: edges further out are taken as lying there.
constexpr int Far = 1 << 24;

// The device pixels whose centres lie inside [lo, hi]; false where a centre lies on an edge.
bool centresWithin(double lo, double hi, PenFootprint::Span *span)
{
    // Shifted onto positive numbers, where truncation is the floor.
    const double a = std::clamp(lo, 1.0 - Far, Far - 1.0) + (Far + 0.5);
    const double b = std::clamp(hi, 1.0 - Far, Far - 1.0) + (Far - 0.5);
    const int first = int(a);
    const int last = int(b);
    const double fa = a - first;
    const double fb = b - last;
    if (fa < Undecided || fa > 1 - Undecided || fb < Undecided || fb > 1 - Undecided)
        return false;
    *span = {first - Far, last - Far};
    return true;
}

} // namespace

PenFootprint::PenFootprint(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice())
        return;
    // Hints that change how lines are filled: antialiasing and the rounding of Qt 4.
    const QPainter::RenderHints harmless = QPainter::TextAntialiasing |
                                           QPainter::SmoothPixmapTransform |
                                           QPainter::LosslessImageRendering;
    const QPen &pen = painter.pen();
    const QTransform &t = painter.deviceTransform();
    if ((painter.renderHints() & ~harmless) || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        pen.style() != Qt::SolidLine || pen.capStyle() != Qt::SquareCap || pen.isCosmetic() ||
        pen.brush().style() != Qt::SolidPattern || pen.color().alpha() != 255 ||
        t.type() != QTransform::TxScale || t.m11() != t.m22() || !(t.m11() > 1.0))
        return;
    // A pen no wider than one device pixel takes the engine's thin-line way instead.
    if (!(pen.widthF() * t.m11() > 1.0))
        return;
    m_scale = t.m11();
    m_dx = t.dx();
    m_dy = t.dy();
    m_width = pen.widthF() * m_scale;
    m_brush = pen.brush();
    const double height = engine->paintDevice()->height();
    m_reachRows = {int(std::max(-Far / 2.0, std::floor((-m_width - m_dy) / m_scale))) - 1,
                   int(std::min(Far / 2.0, std::ceil((height + m_width - m_dy) / m_scale))) + 1};
}

bool PenFootprint::lineColumns(int x, Span *columns) const
{
    const double centre = m_scale * x + m_dx;
    return centresWithin(centre - m_width * 0.5, centre + m_width * 0.5, columns);
}

bool PenFootprint::lineRows(int top, int bottom, Span *rows) const
{
    const double lo = top < m_reachRows.first ? -Far : m_scale * top + m_dy - m_width * 0.5;
    const double hi = bottom > m_reachRows.last ? Far : m_scale * bottom + m_dy + m_width * 0.5;
    return centresWithin(lo, hi, rows);
}

bool PenFootprint::markColumns(int x, Span *columns) const
{
    return centresWithin(m_scale * (x - m_width * 0.5) + m_dx, m_scale * (x + m_width * 0.5) + m_dx,
                         columns);
}

bool PenFootprint::markRows(int y, Span *rows) const
{
    const double centre = m_scale * y + m_dy;
    return centresWithin(centre - m_width * 0.5, centre + m_width * 0.5, rows);
}

void PenFootprint::fill(QPainter *painter, Span columns, Span rows) const
{
    if (columns.last < columns.first || rows.last < rows.first)
        return;
    // The painter maps these corners back onto the device pixels' edges; its rounding to
    // whole pixels absorbs the error of the division.
    painter->fillRect(
        QRectF(QPointF((columns.first - m_dx) / m_scale, (rows.first - m_dy) / m_scale),
               QPointF((columns.last + 1 - m_dx) / m_scale, (rows.last + 1 - m_dy) / m_scale)),
        m_brush);
}
