#include "app/alarmwindow.h"

#include "alarm/alarmbook.h"
#include "base/clock.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QColor ActiveColour(200, 0, 0);
}

AlarmWindow::AlarmWindow(AlarmBook *book, QWidget *parent)
    : QWidget(parent, Qt::Window), book(book), list(new QTreeWidget),
      acknowledgeButton(new QPushButton(tr("Acknowledge"))),
      acknowledgeAllButton(new QPushButton(tr("Acknowledge all")))
{
    setObjectName(QStringLiteral("AlarmWindow"));
    setWindowTitle(tr("Alarms"));
    // Closing the main window ends the station even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    list->setObjectName(QStringLiteral("AlarmList"));
    list->setColumnCount(ColumnCount);
    list->setHeaderLabels({tr("Time"), tr("Channel"), tr("Alarm"), tr("State")});
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->header()->setStretchLastSection(true);
    acknowledgeButton->setObjectName(QStringLiteral("AlarmAcknowledge"));
    acknowledgeAllButton->setObjectName(QStringLiteral("AlarmAcknowledgeAll"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(acknowledgeButton);
    buttons->addWidget(acknowledgeAllButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addLayout(buttons);
    resize(640, 220);

    connect(acknowledgeButton, &QPushButton::clicked, this, &AlarmWindow::acknowledgeSelected);
    connect(acknowledgeAllButton, &QPushButton::clicked, book, &AlarmBook::acknowledgeAll);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &AlarmWindow::updateButtons);
    connect(book, &AlarmBook::changed, this, &AlarmWindow::refresh);
    refresh();
}

// Times are written as of the day they are shown on.
void AlarmWindow::showEvent(QShowEvent *event)
{
    refresh();
    QWidget::showEvent(event);
}

void AlarmWindow::refresh()
{
    QSet<int> selected;
    for (const QTreeWidgetItem *item : list->selectedItems())
        selected.insert(item->data(TimeColumn, Qt::UserRole).toInt());

    list->clear();
    const QVector<Alarm> &alarms = book->alarms();
    for (int i = alarms.size() - 1; i >= 0; --i) {
        const Alarm &a = alarms[i];
        QString state;
        if (!a.active)
            state = tr("Cleared %1").arg(timeText(a.clearedMSecs));
        else if (a.acknowledged)
            state = tr("Active, acknowledged");
        else
            state = tr("Active");
        auto *item = new QTreeWidgetItem(
            list, {timeText(a.raisedMSecs), AlarmBook::channelName(a.channel), a.text, state});
        item->setData(TimeColumn, Qt::UserRole, a.id);
        for (int c = 0; c < ColumnCount; ++c) {
            if (a.active)
                item->setForeground(c, ActiveColour);
            if (!a.acknowledged) {
                QFont bold = item->font(c);
                bold.setBold(true);
                item->setFont(c, bold);
            }
        }
        if (selected.contains(a.id))
            item->setSelected(true);
    }
    for (int c = 0; c < ColumnCount - 1; ++c)
        list->resizeColumnToContents(c);
    updateButtons();
}

void AlarmWindow::updateButtons()
{
    bool selectedUnacknowledged = false;
    for (const QTreeWidgetItem *item : list->selectedItems()) {
        if (!book->alarm(item->data(TimeColumn, Qt::UserRole).toInt()).acknowledged)
            selectedUnacknowledged = true;
    }
    acknowledgeButton->setEnabled(selectedUnacknowledged);
    acknowledgeAllButton->setEnabled(book->unacknowledgedCount() > 0);
}

void AlarmWindow::acknowledgeSelected()
{
    QVector<int> ids;
    for (const QTreeWidgetItem *item : list->selectedItems())
        ids.append(item->data(TimeColumn, Qt::UserRole).toInt());
    for (int id : ids)
        book->acknowledge(id);
}

QString AlarmWindow::timeText(qint64 msecs)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(msecs);
    const bool today = t.date() == QDateTime::fromMSecsSinceEpoch(Clock::nowMSecs()).date();
    return t.toString(today ? QStringLiteral("HH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
