#pragma once

#include "app/mbemain.h"
#include "benchwait.h"
#include "chart/tshow.h"

#include <QTabWidget>
#include <QWindow>

// Shows the window with the chart's tab in front, as an operator following a run has it, and
// waits until the window is on its screen.
inline void showChart(MBEMain *w, int lookMSecs)
{
    w->show();
    for (QWidget *p = w->Tshow; p; p = p->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(p)) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->widget(i)->isAncestorOf(w->Tshow))
                    tabs->setCurrentIndex(i);
            }
        }
    }
    waitFor([w] { return w->windowHandle() && w->windowHandle()->isExposed(); }, 5000, lookMSecs);
}
