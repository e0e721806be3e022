/*
 * Draws a program over time in its own window, with a line at the running step, and lets the mouse
 * zoom, drag and query it. A new preview, the wheel and a drag all change the visible seconds
 * through setView, which clamps them and drops the cached pixmap. The next paint rebuilds that
 * pixmap and lays the run's line over it, so setRunAt and clearRun repaint only narrow strips.
 */
#include "app/programpreviewwindow.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace {

// The narrowest view, seconds: a step of a second stays a few pixels wide.
constexpr double MinSpan = 1.0;

} // namespace

ProgramPreviewWindow::ProgramPreviewWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ProgramPreviewWindow"));
    setMouseTracking(true);
    resize(1200, 800);
}

void ProgramPreviewWindow::setPreview(const ProgramPreview &preview, const QString &name)
{
    m_preview = preview;
    m_name = name;
    m_runIndex = 0;
    setWindowTitle(tr("Program preview: %1").arg(name.isEmpty() ? tr("unnamed program") : name));
    // Comes after m_preview is stored, because setView clamps against the stored total.
    setView(0.0, qMax(MinSpan, preview.total));
}

double ProgramPreviewWindow::viewFrom() const
{
    return m_from;
}

double ProgramPreviewWindow::viewTo() const
{
    return m_to;
}

QString ProgramPreviewWindow::textAt(const QPoint &pos) const
{
    // The bottom is pushed down by the window's height, so positions below the plot count too,
    // while its left, right and top edges still limit.
    if (!m_picture.plotRect().adjusted(0, 0, 0, height()).contains(pos))
        return QString();
    const double seconds = m_picture.secondsAt(m_preview, pos.x());
    // A hold lasts no time; it is named within a few pixels of its line.
    for (int i = 0; i < m_preview.steps.size(); ++i)
        if (m_preview.steps[i].hold &&
            std::abs(m_picture.xPixel(m_preview, m_preview.steps[i].start) - pos.x()) <= 3)
            return ProgramPicture::stepText(m_preview, i);
    const int step = ProgramPicture::stepAt(m_preview, seconds);
    return step < 0 ? QString() : ProgramPicture::stepText(m_preview, step);
}

// A view past either end is shifted back with its span kept: with a total of 100, a request for 90
// to 130 shows 60 to 100.
void ProgramPreviewWindow::setView(double from, double to)
{
    const double total = qMax(MinSpan, m_preview.total);
    double span = qBound(MinSpan, to - from, total);
    from = qBound(0.0, from, total - span);
    m_from = from;
    m_to = from + span;
    m_picture.setWindow(m_from, m_to);
    m_drawn = QPixmap();
    update();
}

// The strip the line occupies, five pixels wide to cover the pen, or a null rectangle when the
// time is out of view, as -1 always is.
QRect ProgramPreviewWindow::runLine(double seconds) const
{
    if (seconds < m_from || seconds > m_to)
        return QRect();
    const int x = m_picture.xPixel(m_preview, seconds);
    return QRect(QPoint(x - 2, m_picture.plotRect().top()), QPoint(x + 2, height() - 1));
}

void ProgramPreviewWindow::paintEvent(QPaintEvent *)
{
    // A long program takes tens of milliseconds to draw: it is drawn again only when the view
    // changes, not each time the run's line moves.
    const qreal ratio = devicePixelRatioF();
    // Compared in device pixels, so a changed screen scale also forces a redraw.
    if (m_drawn.isNull() || m_drawn.size() != size() * ratio) {
        m_drawn = QPixmap(size() * ratio);
        m_drawn.setDevicePixelRatio(ratio);
        m_drawn.fill(Qt::white);
        QPainter picture(&m_drawn);
        m_picture.paint(&picture, m_preview, m_name);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_drawn);
    const QRect line = runLine(m_runSeconds);
    if (line.isNull())
        return;
    p.setPen(QPen(QColor(0, 70, 200), 2));
    p.drawLine(line.center().x(), line.top(), line.center().x(), line.bottom());
}

void ProgramPreviewWindow::setRunAt(int row, int pass, double secondsIntoStep)
{
    // Stays -1, which hides the line, when no step has this row and pass.
    double seconds = -1.0;
    const int count = m_preview.steps.size();
    for (int n = 0; n < count; ++n) {
        // The search resumes at the last match and wraps round: from 3 of 5 it tries 3, 4, 0, 1,
        // 2.
        const int i = (m_runIndex + n) % count;
        const ProgramPreview::Step &step = m_preview.steps[i];
        if (step.row == row && step.pass == pass) {
            m_runIndex = i;
            // A step that is paused past its length keeps the line at its end.
            seconds = step.start + qBound(0.0, secondsIntoStep, step.length);
            break;
        }
    }
    // Repainted only where the line was and is, and only when it moves by a pixel: the
    // program's tick comes every 10 ms.
    const QRect was = runLine(m_runSeconds);
    const QRect is = runLine(seconds);
    m_runSeconds = seconds;
    if (was != is) {
        update(was);
        update(is);
    }
}

void ProgramPreviewWindow::clearRun()
{
    m_runIndex = 0;
    // Must precede the reset, since the strip to erase is worked out from the old time.
    update(runLine(m_runSeconds));
    m_runSeconds = -1.0;
}

void ProgramPreviewWindow::resizeEvent(QResizeEvent *event)
{
    m_picture.setSize(size());
    m_drawn = QPixmap();
    QWidget::resizeEvent(event);
}

void ProgramPreviewWindow::wheelEvent(QWheelEvent *event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0.0)
        return;
    const double at = m_picture.secondsAt(m_preview, event->position().toPoint().x());
    const double factor = std::pow(0.8, steps);
    // The time under the pointer keeps its place: one notch at 30 in a view of 0 to 100 gives 6 to
    // 86, unless setView shifts it at an end.
    setView(at - (at - m_from) * factor, at + (m_to - at) * factor);
    event->accept();
}

void ProgramPreviewWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_dragStart = event->pos();
    m_dragFrom = m_from;
}

void ProgramPreviewWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking delivers moves with no button held as well.
    if (!m_dragging)
        return;
    const double perPixel =
        (m_to - m_from) / qMax(1, m_picture.plotRect().right() - m_picture.plotRect().left());
    // Measured from the press, not the previous move: at 0.1 seconds per pixel, 50 pixels to the
    // right take a start of 40 to 35.
    const double from = m_dragFrom - (event->pos().x() - m_dragStart.x()) * perPixel;
    setView(from, from + (m_to - m_from));
}

void ProgramPreviewWindow::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

bool ProgramPreviewWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString text = textAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}
