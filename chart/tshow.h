#pragma once

#include <QFrame>

class LineSelect;

// Placeholder of the chart frame; the chart library replaces it.
class TShow : public QFrame
{
    Q_OBJECT
public:
    explicit TShow(QWidget *parent = nullptr);
    LineSelect *addSeries(const QString &name, bool shown, int r, int g, int b);

public slots:
    void setStartTime(qint64 st);
    void newT(int ch, double sec, double T);
};
