#pragma once

#include <QObject>

class QMouseEvent;

// The mouse state that the chart's drag and wheel gestures need.
class MouseC : public QObject
{
    Q_OBJECT
public:
    explicit MouseC(QObject *parent = nullptr);

    void press(QMouseEvent *ev);
    void move(QMouseEvent *ev);
    void release(QMouseEvent *ev);
    void doubleClick(QMouseEvent *ev);

    int curX = 0;
    int curY = 0;
    int pressX = 0;
    int pressY = 0;
    bool pressed = false;
    int button = 0;
    int modifiers = 0;
};
