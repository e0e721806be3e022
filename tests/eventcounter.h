#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

// Counts the events of one type a widget receives: paint events, to see repaint requests
// arrive; style changes, to see a style sheet set again.
class EventCounter : public QObject
{
public:
    EventCounter(QWidget *w, QEvent::Type type) : counted(type) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *ev) override
    {
        if (ev->type() == counted)
            ++count;
        return false;
    }

private:
    QEvent::Type counted;
};
