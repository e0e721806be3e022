/*
 * Copies Qt mouse events into plain fields; only a press sets the press position, so it stays
 * fixed while the current one moves.
 */
#include "chart/mousec.h"

#include <QMouseEvent>

MouseC::MouseC(QObject *parent) : QObject(parent) {}

void MouseC::press(QMouseEvent *ev)
{
    curX = pressX = ev->pos().x();
    curY = pressY = ev->pos().y();
    pressed = true;
    button = int(ev->button());
    modifiers = int(ev->modifiers());
}

void MouseC::move(QMouseEvent *ev)
{
    // button is left alone: Qt reports NoButton for moves.
    curX = ev->pos().x();
    curY = ev->pos().y();
    modifiers = int(ev->modifiers());
}

void MouseC::release(QMouseEvent *ev)
{
    curX = ev->pos().x();
    curY = ev->pos().y();
    pressed = false;
    button = int(ev->button());
    modifiers = int(ev->modifiers());
}

void MouseC::doubleClick(QMouseEvent *ev)
{
    button = int(ev->button());
    modifiers = int(ev->modifiers());
}
