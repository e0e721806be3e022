#pragma once

#include "core/programpreview.h"
#include "record/programpicture.h"

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

// The window that shows a program's preview picture: the wheel zooms the time around the
// pointer, a drag pans it, and the pointer's tooltip names the step, its pass and its start.
class ProgramPreviewWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ProgramPreviewWindow(QWidget *parent = nullptr);

    // Shows preview of the program called name, all of its time.
    void setPreview(const ProgramPreview &preview, const QString &name);
    const ProgramPreview &preview() const { return m_preview; }
    // The seconds in view.
    double viewFrom() const;
    double viewTo() const;
    // The tooltip's text at a point of the window; empty off the steps.
    QString textAt(const QPoint &pos) const;

    // Where a running program is: step row of the table in its group's pass, seconds into
    // the step. Shown as a line across the plot; a run that is not in the preview shows none.
    void setRunAt(int row, int pass, double secondsIntoStep);
    void clearRun();
    // The run's place in the preview's seconds; below 0 for none.
    double runSeconds() const { return m_runSeconds; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void setView(double from, double to);
    // Where the run's line at seconds is painted; null outside the view.
    QRect runLine(double seconds) const;

    ProgramPreview m_preview;
    QString m_name;
    ProgramPicture m_picture;
    // The picture as last drawn for the view and the window's size.
    QPixmap m_drawn;
    double m_from = 0.0;
    double m_to = 1.0;
    bool m_dragging = false;
    QPoint m_dragStart;
    double m_dragFrom = 0.0;
    double m_runSeconds = -1.0;
    // The unrolled step the run was last found at, where the search starts next time.
    int m_runIndex = 0;
};
