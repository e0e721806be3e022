#pragma once

#include "chart/chcoord.h"
#include "chart/curvepainter.h"
#include "chart/mousec.h"
#include "chart/tseries.h"

#include <QColor>
#include <QFrame>
#include <QStringList>
#include <QVector>

class QPainter;

// The drawing surface of the time chart: per-channel sample buffers, the visible window
// (ending at now unless scrolled back) and the mouse gestures that move and scale it.
class TShowView : public QFrame
{
    Q_OBJECT
public:
    explicit TShowView(QWidget *parent = nullptr);

    void addPoint(int ch, double sec, double T);
    void setSeriesVisible(int ch, bool f);
    int findIndex(int ch, double t) const;

    // Seconds since startTime by the station clock.
    double nowSeconds() const;
    // One full drawing pass for a view of the given size at the time now (seconds).
    void drawChart(QPainter *painter, const QSize &size, double now);
    // The curves of the shown channels over [xmin, xmax], with the mapping already set.
    void drawCurves(QPainter *painter, double xmin, double xmax);
    // The lowest and highest reading of the shown channels over [xmin, xmax]; false when
    // there is none.
    bool valueRange(double xmin, double xmax, double *low, double *high) const;

    ChCoord coord;
    MouseC mouse;
    qint64 startTime;
    QVector<QColor> colours;
    QVector<TSeries> series;
    QVector<bool> visible;
    int selected = 0;
    double defaultSpan = 300.0;
    double span = 300.0;
    double xShift = 0.0;
    double xDrag = 0.0;
    double defaultYSpan = 1000.0;
    double ySpan = 1000.0;
    double yOffset = 0.0;
    double yDrag = 0.0;
    QStringList unitNames;
    // The smallest pixel size of the axis labels, which are otherwise fitted to boxes of 2 %
    // of the view's size: too small to read in the station's window. 0 fits them only.
    int labelMinPixels = 9;
    // How one channel's curve is drawn; drawSegments gives the same picture, one call per
    // segment.
    CurvePainter::Drawing curveDrawing = &CurvePainter::drawColumns;
    // The measured chart draws its curves over the grid, so a reading held at a grid value
    // stays in sight; the generated chart draws them under it, as it always has.
    bool gridUnderCurves = false;
    // The value axis follows the readings in the window (fittedValues) instead of yOffset and
    // ySpan; a right-button gesture takes it over where the fit left it, a double-click gives
    // back defaultFitValues.
    bool fitValues = false;
    bool defaultFitValues = false;

protected:
    void mousePressEvent(QMouseEvent *ev) override;
    void mouseReleaseEvent(QMouseEvent *ev) override;
    void mouseDoubleClickEvent(QMouseEvent *ev) override;
    void mouseMoveEvent(QMouseEvent *ev) override;
    void wheelEvent(QWheelEvent *ev) override;

private slots:
    void paintEvent(QPaintEvent *ev) override;
};
