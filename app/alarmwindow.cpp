/*
 * Shows the alarm book as a list and lets the operator acknowledge from it. The window keeps no
 * alarms of its own: when the book reports a change, refresh rebuilds the list from it. Each item
 * carries its alarm's id, by which the selection, the buttons and the acknowledgement find the
 * alarm again. The buttons act only on the book, and the list follows through the book's changed
 * signal.
 */
#include "app/alarmwindow.h"

#include "alarm/alarmbook.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QColor ActiveColour(200, 0, 0);
const QColor NoticeColour(0, 0, 160);
} // namespace

AlarmWindow::AlarmWindow(AlarmBook *book, QWidget *parent)
    : QWidget(parent, Qt::Window), m_book(book), m_list(new QTreeWidget),
      m_acknowledgeButton(new QPushButton(tr("Acknowledge"))),
      m_acknowledgeAllButton(new QPushButton(tr("Acknowledge all")))
{
    setObjectName(QStringLiteral("AlarmWindow"));
    setWindowTitle(tr("Alarms"));
    // Closing the main window ends the station even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_list->setObjectName(QStringLiteral("AlarmList"));
    m_list->setColumnCount(ColumnCount);
    m_list->setHeaderLabels({tr("Time"), tr("Channel"), tr("Alarm"), tr("State")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A long text is cut short in its column, and whole in its tip, so the state stays in view.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(TextColumn, QHeaderView::Stretch);
    m_acknowledgeButton->setObjectName(QStringLiteral("AlarmAcknowledge"));
    m_acknowledgeAllButton->setObjectName(QStringLiteral("AlarmAcknowledgeAll"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_acknowledgeButton);
    buttons->addWidget(m_acknowledgeAllButton);
    // The list and the buttons are made without a parent; this layout makes them children of the
    // window, which then deletes them.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(900, 240);

    connect(m_acknowledgeButton, &QPushButton::clicked, this, &AlarmWindow::acknowledgeSelected);
    connect(m_acknowledgeAllButton, &QPushButton::clicked, book, &AlarmBook::acknowledgeAll);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &AlarmWindow::updateButtons);
    connect(book, &AlarmBook::changed, this, &AlarmWindow::refresh);
    refresh();
}

void AlarmWindow::refresh()
{
    // Clearing the list deletes its items and the selection with them, so the selected ids are
    // kept and selected again below. An alarm that has left the book simply drops out.
    QSet<int> selected;
    for (const QTreeWidgetItem *item : m_list->selectedItems())
        selected.insert(item->data(TimeColumn, Qt::UserRole).toInt());

    m_list->clear();
    for (const Alarm &a : m_book->inOrder()) {
        // The order of the tests matters: a refused ramp is a notice whatever its flags say, and a
        // cleared alarm shows when it cleared even if it was acknowledged before.
        QString state;
        if (a.kind == Alarm::Kind::RampRefused)
            state = tr("Notice");
        else if (!a.active)
            state = tr("Cleared %1").arg(timeText(a.clearedMSecs));
        else if (a.acknowledged)
            state = tr("Active, acknowledged");
        else
            state = tr("Active");
        // The texts stand in the order of the Column enum, as the header labels do.
        auto *item = new QTreeWidgetItem(
            m_list, {timeText(a.raisedMSecs), AlarmBook::channelName(a.channel), a.text, state});
        item->setData(TimeColumn, Qt::UserRole, a.id);
        item->setToolTip(TextColumn, a.text);
        // Colour and weight are independent: an alarm that cleared before anyone acknowledged it
        // keeps the default colour but is bold.
        for (int c = 0; c < ColumnCount; ++c) {
            if (a.notice())
                item->setForeground(c, NoticeColour);
            else if (a.active)
                item->setForeground(c, ActiveColour);
            if (!a.acknowledged) {
                QFont bold = item->font(c);
                bold.setBold(true);
                item->setFont(c, bold);
            }
        }
        // This works only because the item is already in the list through its parent argument; an
        // item outside a view cannot be selected.
        if (selected.contains(a.id))
            item->setSelected(true);
    }
    // Needed even when nothing was selected again, since the number of unacknowledged alarms may
    // have changed.
    updateButtons();
}

void AlarmWindow::updateButtons()
{
    // One unacknowledged alarm among the selected is enough to enable the button. The book is
    // asked, not the item's text.
    bool selectedUnacknowledged = false;
    for (const QTreeWidgetItem *item : m_list->selectedItems()) {
        if (!m_book->alarm(item->data(TimeColumn, Qt::UserRole).toInt()).acknowledged)
            selectedUnacknowledged = true;
    }
    m_acknowledgeButton->setEnabled(selectedUnacknowledged);
    m_acknowledgeAllButton->setEnabled(m_book->unacknowledgedCount() > 0);
}

void AlarmWindow::acknowledgeSelected()
{
    // The ids are copied out before the first acknowledgement, because a change of the book runs
    // refresh, which deletes the items this selection points to.
    QVector<int> ids;
    for (const QTreeWidgetItem *item : m_list->selectedItems())
        ids.append(item->data(TimeColumn, Qt::UserRole).toInt());
    for (int id : ids)
        m_book->acknowledge(id);
}

QString AlarmWindow::timeText(qint64 msecs)
{
    // The time is shown in the computer's local time zone.
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
