#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <vector>

// Paints a widget itself when its paint event comes, so the drawing can be timed: the time of
// each paint, in ms.
class PaintTimer : public QObject
{
public:
    explicit PaintTimer(QWidget *w) : widget(w) { w->installEventFilter(this); }
    std::vector<double> paintsMs;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (obj != widget || ev->type() != QEvent::Paint || busy)
            return false;
        busy = true;
        QElapsedTimer t;
        t.start();
        // QObject's event() is public; the call still reaches the view's own.
        static_cast<QObject *>(widget)->event(ev);
        paintsMs.push_back(t.nsecsElapsed() / 1e6);
        busy = false;
        return true;
    }

private:
    QWidget *widget;
    bool busy = false;
};
