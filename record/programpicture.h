#pragma once

#include "core/programpreview.h"

#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QSize>

class QPainter;

// The picture of a program before it runs: each cell's set point with its ramps over the
// planned time, in the time chart's colours, above one bar per shutter filled while open; the
// holds, each group's span and the planned total labelled, a refused ramp in red with its
// reason. Shows the seconds from..to of the program, all of it unless told otherwise.
class ProgramPicture
{
    Q_DECLARE_TR_FUNCTIONS(ProgramPicture)

public:
    explicit ProgramPicture(const QSize &size = QSize(1200, 800));

    void setSize(const QSize &size);
    // The seconds shown; to <= from shows the whole program.
    void setWindow(double from, double to);
    double windowFrom(const ProgramPreview &preview) const;
    double windowTo(const ProgramPreview &preview) const;

    QImage render(const ProgramPreview &preview, const QString &name) const;
    void paint(QPainter *p, const ProgramPreview &preview, const QString &name) const;

    QRect plotRect() const;
    QRect shutterBar(int k) const;
    int xPixel(const ProgramPreview &preview, double seconds) const;
    double secondsAt(const ProgramPreview &preview, int x) const;

    // The step under seconds, a hold where it stands; -1 for none.
    static int stepAt(const ProgramPreview &preview, double seconds);
    // "step 3, pass 2 of 5, starts at 1 min 10 s" in the station's language.
    static QString stepText(const ProgramPreview &preview, int index);
    static QString refusalText(const ProgramPreview &preview, const RampRule::StepRefusal &refusal);

private:
    QSize m_size;
    // Right of the plot, measured once: the legend's names do not change while it draws.
    int m_legendMargin = 0;
    double m_from = 0.0;
    double m_to = 0.0;
};
