#pragma once

#include "record/runcomparison.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QVector>

class QPainter;

// Runs drawn over each other, time since each run's start across: the measured temperatures
// of each run in one colour family (the chart's colour at full strength for the first run,
// lighter and dashed for the later ones), each run's shutter bars, beside each cell the
// largest difference of each later run from the first, and whether the program copies are
// the same.
class RunComparisonPicture
{
    Q_DECLARE_TR_FUNCTIONS(RunComparisonPicture)

public:
    explicit RunComparisonPicture(const QSize &size = QSize(1200, 800));

    // The picture at pixelRatio device pixels to each of its pixels, sharp on a dense screen.
    QImage render(const QVector<RunComparison::Run> &runs, qreal pixelRatio = 1) const;
    void paint(QPainter *p, const QVector<RunComparison::Run> &runs) const;

    QRect plotRect() const;
    // The lane of run r within the bar of shutter k.
    QRect shutterLane(int k, int r, int runs) const;

    // Run r's colour of channel ch.
    static QColor colour(int ch, int r);
    // Channels measured in at least one of the runs.
    static QVector<int> channelsInUse(const QVector<RunComparison::Run> &runs);
    // "largest difference 12.3 °C at 5 min 10 s" of run r from the first run, or "no shared
    // readings".
    static QString differenceText(const QVector<RunComparison::Run> &runs, int r, int ch);
    // "the program copies are identical" or "... differ" (from the first run's).
    static QString programText(const QVector<RunComparison::Run> &runs);

private:
    QSize m_size;
};
