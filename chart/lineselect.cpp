#include "chart/lineselect.h"

LineSelect::LineSelect(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    setAttribute(Qt::WA_MouseTracking, true);
    // A child without tracking swallows button-less moves; the swatch's own handler ignores
    // them, so with tracking they reach this frame.
    LineColor->setAttribute(Qt::WA_MouseTracking, true);
    connect(LineSel, SIGNAL(toggled(bool)), this, SIGNAL(toggled(bool)), Qt::UniqueConnection);
}

void LineSelect::setColor(const QColor &c)
{
    LineColor->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3);")
                                 .arg(c.red())
                                 .arg(c.green())
                                 .arg(c.blue()));
}

void LineSelect::mouseMoveEvent(QMouseEvent *)
{
    emit fIn();
}
