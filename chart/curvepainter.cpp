#include "chart/curvepainter.h"

#include "chart/chcoord.h"
#include "chart/penfootprint.h"
#include "chart/tseries.h"

#include <QLine>
#include <QPainter>
#include <QTransform>
#include <QVarLengthArray>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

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

using Lines = QVarLengthArray<QLine, 2048>;

// Appends a zero-length line at every row where two neighbouring samples of first..last
// (all in column x) fall on one pixel, once per row: the per-segment drawing has such lines
// there, and the engine draws each as a mark of its own.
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

// Appends the lines between the neighbouring samples of first..last (all in column x), one
// by one, as drawSegments draws them.
void appendSegments(const PointRing &points, int first, int last, int x, const ChCoord::Axis &ay,
                    Lines &lines)
{
    int prev = ChCoord::truncPixel(ay.toPixel(points.at(first).y()));
    for (int i = first + 1; i <= last; ++i) {
        const int row = ChCoord::truncPixel(ay.toPixel(points.at(i).y()));
        lines.append(QLine(x, prev, x, row));
        prev = row;
    }
}

// The rows that the device can show, for the columns of one drawing: which of them hold the
// mark of a zero-length line (one flag per row, with a row on either side for the samples
// beyond them and one slot that takes the writes of samples that meet no row), and the
// device rows of each row's mark, worked out once. The flags are bools, not chars, so that
// writing them does not make the compiler read the samples' mapping anew.
class ShownRows
{
public:
    explicit ShownRows(const PenFootprint &footprint)
        : reach(footprint.reach()), flags(new bool[size_t(reach.last - reach.first + 4)]()),
          m_marks(size_t(reach.last - reach.first + 1))
    {
        for (int r = reach.first; r <= reach.last; ++r) {
            PenFootprint::Span &rows = m_marks[size_t(r - reach.first)];
            if (!footprint.markRows(r, &rows))
                rows = {0, -1};
        }
    }
    int slot(int row) const { return row - reach.first + 2; }
    double under() const { return reach.first - 1; }
    double over() const { return reach.last + 1; }
    // The device rows of row r's mark; none where the engine's rounding decides an edge.
    PenFootprint::Span mark(int r) const { return m_marks[size_t(r - reach.first)]; }

    const PenFootprint::Span reach;
    const std::unique_ptr<bool[]> flags;

private:
    std::vector<PenFootprint::Span> m_marks;
};

// Fills the rectangles of one curve's columns, columns in increasing order, joining touching
// neighbours into bands: the rows that the lines of a run of touching columns all cover are
// filled once across the run, the rest column by column, and a mark that lies wholly inside a
// band is not filled at all. On a dense curve, whose neighbouring columns cover nearly the
// same rows, that fills a small part of the rows the columns' own rectangles hold, and the
// engine spends its time per row filled. Every device column of the band is covered at every
// row of the band, so the pixels filled are those of the rectangles.
class BandFill
{
public:
    using Span = PenFootprint::Span;

    BandFill(QPainter *painter, const PenFootprint &footprint)
        : m_painter(painter), m_footprint(footprint)
    {
    }

    void line(Span columns, Span rows)
    {
        if (!empty(m_band.columns) && columns.first <= m_band.columns.last + 1) {
            const Span common{std::max(m_band.rows.first, rows.first),
                              std::min(m_band.rows.last, rows.last)};
            // A much shorter line would leave the band too few rows to be worth it.
            if (!empty(common) &&
                2 * (common.last - common.first + 1) >= m_band.rows.last - m_band.rows.first + 1) {
                fill(m_band.columns, {m_band.rows.first, common.first - 1});
                fill(m_band.columns, {common.last + 1, m_band.rows.last});
                fill(columns, {rows.first, common.first - 1});
                fill(columns, {common.last + 1, rows.last});
                m_band = {{m_band.columns.first, std::max(m_band.columns.last, columns.last)},
                          common};
                settle();
                return;
            }
        }
        finish();
        m_band = {columns, rows};
    }

    void mark(Span columns, Span rows)
    {
        // Beyond the band's right end it may still come to lie inside the band.
        if (!empty(m_band.columns) && columns.last > m_band.columns.last)
            m_pending.append({columns, rows});
        else if (!inBand({columns, rows}))
            fill(columns, rows);
    }

    // Fills the band and the marks still waiting; the next line starts a band of its own.
    void finish()
    {
        for (const Rect &r : qAsConst(m_pending))
            if (!inBand(r))
                fill(r.columns, r.rows);
        m_pending.clear();
        fill(m_band.columns, m_band.rows);
        m_band = {{0, -1}, {0, -1}};
    }

private:
    struct Rect
    {
        Span columns;
        Span rows;
    };

    static bool empty(Span s) { return s.last < s.first; }
    bool inBand(const Rect &r) const
    {
        return !empty(m_band.columns) && r.columns.first >= m_band.columns.first &&
               r.columns.last <= m_band.columns.last && r.rows.first >= m_band.rows.first &&
               r.rows.last <= m_band.rows.last;
    }
    void fill(Span columns, Span rows) const
    {
        if (!empty(columns) && !empty(rows))
            m_footprint.fill(m_painter, columns, rows);
    }
    // The waiting marks that the band now reaches are inside it or never will be.
    void settle()
    {
        int kept = 0;
        for (const Rect &r : qAsConst(m_pending)) {
            if (r.columns.last > m_band.columns.last)
                m_pending[kept++] = r;
            else if (!inBand(r))
                fill(r.columns, r.rows);
        }
        m_pending.resize(kept);
    }

    QPainter *const m_painter;
    const PenFootprint &m_footprint;
    Rect m_band{{0, -1}, {0, -1}};
    QVarLengthArray<Rect, 32> m_pending;
};

// Fills the pixels of the lines between the neighbouring samples of first..last (all in
// column x) as the engine would draw them one by one: the vertical line from the lowest to
// the highest sample, and the mark of each row where two neighbouring samples meet. Returns
// false, having filled nothing, where the engine's rounding decides an edge.
bool fillColumn(BandFill &bands, const PenFootprint &footprint, const PointRing &points, int first,
                int last, int x, const ChCoord::Axis &ay, ShownRows &shown)
{
    using Span = PenFootprint::Span;
    Span lineColumns;
    Span markColumns;
    if (!footprint.lineColumns(x, &lineColumns) || !footprint.markColumns(x, &markColumns))
        return false;

    // The samples' rows, as truncPixel gives them, except that a row beyond those shown counts
    // as the row just beyond them, which meets no row that is shown. A pixel coordinate
    // without a value (a zero scale times an infinity) counts as the lowest row, as
    // truncPixel takes it. One pass finds the column's extent and where neighbours meet.
    const double origin = ay.origin;
    const double scale = ay.scale;
    const double min = ay.min;
    const double under = shown.under();
    const double over = shown.over();
    auto row = [=](double y) {
        return int(std::min(over, std::max(under, origin + scale * (y - min))));
    };
    bool *flags = shown.flags.get();
    const int toSlot = shown.slot(0);
    int prev = row(points.at(first).y());
    int low = prev;
    int high = prev;
    for (int i = first + 1; i <= last;) {
        int run = 0;
        const QPointF *p = points.contiguous(i, &run);
        run = std::min(run, last + 1 - i);
        for (int k = 0; k < run; ++k) {
            const int r = row(p[k].y());
            // Without a branch: whether neighbours share a row is as good as random.
            flags[(r + toSlot) & -int(r == prev)] = true;
            low = std::min(low, r);
            high = std::max(high, r);
            prev = r;
        }
        i += run;
    }

    // Marks of neighbouring rows overlap: one rectangle for each run of them. The flags are
    // cleared for the next column on the way.
    QVarLengthArray<Span, 64> marks;
    bool decided = true;
    Span joined{0, -1};
    for (int r = std::max(low, shown.reach.first), end = std::min(high, shown.reach.last); r <= end;
         ++r) {
        bool &flag = flags[shown.slot(r)];
        if (!flag)
            continue;
        flag = false;
        const Span rows = shown.mark(r);
        decided = decided && rows.first <= rows.last;
        if (joined.last >= joined.first && rows.first <= joined.last + 1) {
            joined.last = std::max(joined.last, rows.last);
        } else {
            if (joined.last >= joined.first)
                marks.append(joined);
            joined = rows;
        }
    }
    if (joined.last >= joined.first)
        marks.append(joined);
    Span lineRows{0, -1};
    if (!decided || (low < high && !footprint.lineRows(low, high, &lineRows)))
        return false;

    if (low < high)
        bands.line(lineColumns, lineRows);
    for (const Span &rows : qAsConst(marks))
        bands.mark(markColumns, rows);
    return true;
}

// The samples a drawing takes: from the last one at or before xmin to the first one past
// xmax. False when there are fewer than two.
bool visibleSamples(const TSeries &series, double xmin, double xmax, int *start, int *end)
{
    const int n = series.points.size();
    *start = series.findIndex(xmin);
    if (*start >= n - 1)
        return false;
    // Samples are sorted by time, so the drawing ends with the first one past xmax.
    *end = std::min(n - 1, std::max(*start + 1, series.findIndex(xmax) + 1));
    return true;
}

// Walks the samples start..end stretch by stretch: a sample without a value (NaN) is a gap,
// the samples on either side are not joined. In a stretch, calls column(first, last, x) for
// each run of two or more samples on one pixel column x (the columns of consecutive samples
// never decrease), and appends the line from each column's last sample to the next column's
// first one.
template <class Column>
void walkColumns(const PointRing &points, int start, int end, const ChCoord::Axis &ax,
                 const ChCoord::Axis &ay, Lines &lines, Column &&column)
{
    auto columnOf = [&](int i) { return ChCoord::truncPixel(ax.toPixel(points.at(i).x())); };
    auto rowOf = [&](int i) { return ChCoord::truncPixel(ay.toPixel(points.at(i).y())); };

    int guess = 0;
    // The curve through the samples from..to, all with a value.
    auto stretch = [&](int from, int to) {
        int prevX = 0;
        int prevRow = 0;
        for (int first = from; first <= to;) {
            // The column's samples are first..last. Samples come at a steady pace, so the run is
            // most likely as long as the one before; else its end is found by galloping, then
            // bisection.
            const int x = columnOf(first);
            int last = first;
            int beyond = to + 1;
            if (guess > 1 && first + guess <= to && columnOf(first + guess - 1) == x) {
                last = first + guess - 1;
                if (columnOf(first + guess) != x)
                    beyond = first + guess;
            }
            for (int step = 1; beyond > to && last + step <= to; step *= 2) {
                if (columnOf(last + step) != x)
                    beyond = last + step;
                else
                    last += step;
            }
            while (beyond - last > 1) {
                const int mid = last + (beyond - last) / 2;
                if (columnOf(mid) == x)
                    last = mid;
                else
                    beyond = mid;
            }

            if (first > from)
                lines.append(QLine(prevX, prevRow, x, rowOf(first)));
            if (last > first)
                column(first, last, x);
            prevX = x;
            prevRow = rowOf(last);
            guess = last + 1 - first;
            first = last + 1;
        }
    };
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
}

} // namespace

void CurvePainter::drawColumnLines(QPainter *painter, const ChCoord &coord, const TSeries &series,
                                   double xmin, double xmax)
{
    int start = 0;
    int end = 0;
    if (!visibleSamples(series, xmin, xmax, &start, &end))
        return;
    const PointRing &points = series.points;
    const ChCoord::Axis ay = coord.axisY();
    // At a scale of 1 the marks of zero-length lines fall on pixels of the column's vertical
    // line; on a scaled device (a device pixel ratio of 1.25, 1.5, 2, ...) they reach beyond
    // it, so there they are drawn too.
    const QTransform &device = painter->deviceTransform();
    const bool marks = device.type() > QTransform::TxTranslate ||
                       device.dx() != std::trunc(device.dx()) ||
                       device.dy() != std::trunc(device.dy());
    Lines lines;
    walkColumns(points, start, end, coord.axisX(), ay, lines, [&](int first, int last, int x) {
        const Extent e = columnExtent(points, first, last, ay);
        lines.append(QLine(x, e.low, x, e.high));
        if (marks)
            appendMarks(points, first, last, x, ay, lines);
    });
    painter->drawLines(lines.constData(), lines.size());
}

void CurvePainter::drawColumns(QPainter *painter, const ChCoord &coord, const TSeries &series,
                               double xmin, double xmax)
{
    const PenFootprint footprint(*painter);
    if (!footprint.known()) {
        drawColumnLines(painter, coord, series, xmin, xmax);
        return;
    }
    int start = 0;
    int end = 0;
    if (!visibleSamples(series, xmin, xmax, &start, &end))
        return;
    const PointRing &points = series.points;
    const ChCoord::Axis ay = coord.axisY();
    Lines lines;
    ShownRows shown(footprint);
    BandFill bands(painter, footprint);
    walkColumns(points, start, end, coord.axisX(), ay, lines, [&](int first, int last, int x) {
        if (!fillColumn(bands, footprint, points, first, last, x, ay, shown))
            appendSegments(points, first, last, x, ay, lines);
    });
    bands.finish();
    // The lines between columns, and the columns whose edges the engine's rounding decides.
    painter->drawLines(lines.constData(), lines.size());
}
