#pragma once

#include "record/runrecord.h"

#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QSize>

// The picture of a run: the measured temperatures of the channels in use over the run's time,
// in the time chart's colours, above a timeline with one bar per shutter, filled while open.
class RunPicture
{
    Q_DECLARE_TR_FUNCTIONS(RunPicture)

public:
    explicit RunPicture(const QSize &size = QSize(1200, 800));

    QImage render(const RunRecord &run) const;

    // Where render puts the temperature plot and the bar of shutter k.
    QRect plotRect() const;
    QRect shutterBar(int k) const;
    // Where render marks a step of the run that had a ramp refused.
    int refusalX(const RunRecord &run, const RunRecord::Step &step) const;
    // The x pixel of seconds since the run's start, for a run of that duration.
    int xPixel(double seconds, double durationSeconds) const;

    // Channels with at least one measured value.
    static QVector<int> channelsInUse(const RunRecord &run);

private:
    QSize m_size;
    // Right of the plot, measured once: the legend's names do not change while it draws.
    int m_legendMargin = 0;
};
