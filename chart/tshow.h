#pragma once

#include "ui_tshow.h"

#include <QFrame>
#include <QVector>

class LineSelect;

// The "Time Chart" frame: a row of channel selectors above the chart view. The selectors'
// order defines the channel numbers.
class TShow : public QFrame, public Ui::TShow
{
    Q_OBJECT
public:
    explicit TShow(QWidget *parent = nullptr);

    // Adds the selector of the next channel; a negative r takes the channel's default colour.
    LineSelect *addSeries(const QString &name, bool shown, int r, int g, int b);

    // The chart draws measured readings: its curves over the grid, and with fitValueAxis its
    // value axis fitted to them.
    void showReadings(bool fitValueAxis);

    // Not owning: the selectors are child widgets of the frame.
    QVector<LineSelect *> selectors;

public slots:
    void setStartTime(qint64 st);
    void newT(int ch, double sec, double T);
    void changeSelT(bool f);
    void fInLineSelect();
};
