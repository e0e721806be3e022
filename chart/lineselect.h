#pragma once

#include "ui_lineselect.h"

#include <QColor>
#include <QFrame>

// One channel's selector of the time chart: a check box with the channel's name that shows
// or hides its curve, and a swatch in the curve's colour. Every mouse movement over it is
// reported, so the chart can highlight the channel.
class LineSelect : public QFrame, public Ui::LineSelect
{
    Q_OBJECT
public:
    explicit LineSelect(QWidget *parent = nullptr);

    void setColor(const QColor &c);

signals:
    void toggled(bool f);
    void fIn();

protected:
    void mouseMoveEvent(QMouseEvent *ev) override;
};
