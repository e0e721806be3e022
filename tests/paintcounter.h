#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

// Counts the paint events of a widget, to see repaint requests arrive.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *ev) override
    {
        if (ev->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
