/*
 * Ties a row of channel selectors to the chart view by index: a selector's place in the list is
 * its channel number. The selectors' signals are traced back to that index through sender().
 * Samples reach the view only for channels that already have a selector, so the channels must be
 * added before their readings arrive.
 */
#include "chart/tshow.h"

#include "chart/lineselect.h"

TShow::TShow(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
}

LineSelect *TShow::addSeries(const QString &name, bool shown, int r, int g, int b)
{
    const int n = selectors.size();
    auto *sel = new LineSelect;
    sel->LineSel->setText(name);
    sel->LineSel->setChecked(shown);
    const QColor colour = r < 0 ? TSView->colours.at(n % TSView->colours.size())
                                : QColor(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
    sel->setColor(colour);
    // The tick is set before the signal is connected, so the view is told of it here.
    TSView->setSeriesVisible(n, shown);
    connect(sel, SIGNAL(toggled(bool)), this, SLOT(changeSelT(bool)), Qt::UniqueConnection);
    connect(sel, SIGNAL(fIn()), this, SLOT(fInLineSelect()), Qt::UniqueConnection);
    LSLine->insertWidget(n, sel, 0, Qt::Alignment());
    selectors.append(sel);
    return sel;
}

void TShow::showReadings(bool fitValueAxis)
{
    TSView->gridUnderCurves = true;
    TSView->fitValues = fitValueAxis;
    TSView->defaultFitValues = fitValueAxis;
    TSView->update();
}

void TShow::setStartTime(qint64 st)
{
    TSView->startTime = st;
}

void TShow::newT(int ch, double sec, double T)
{
    if (ch >= 0 && ch < selectors.size())
        TSView->addPoint(ch, sec, T);
}

void TShow::changeSelT(bool f)
{
    for (int i = 0; i < selectors.size(); ++i) {
        if (selectors.at(i) == sender())
            TSView->setSeriesVisible(i, f);
    }
}

void TShow::fInLineSelect()
{
    for (int i = 0; i < selectors.size(); ++i) {
        if (selectors.at(i) == sender())
            TSView->selected = i;
    }
}
