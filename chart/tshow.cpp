#include "tshow.h"

TShow::TShow(QWidget *parent) : QFrame(parent) {}

LineSelect *TShow::addSeries(const QString &, bool, int, int, int)
{
    return nullptr;
}

void TShow::setStartTime(qint64) {}

void TShow::newT(int, double, double) {}
