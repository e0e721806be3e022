#pragma once

#include <QWidget>

class AlarmBook;
class QPushButton;
class QTreeWidget;

// The list of active and unacknowledged alarms and notices in the book's order (the active
// first, then the newest): the date and time each was raised, its channel, its text and
// whether it is still active; the operator acknowledges the selected ones or all of them.
class AlarmWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AlarmWindow(AlarmBook *book, QWidget *parent = nullptr);

    enum Column
    {
        TimeColumn,
        ChannelColumn,
        TextColumn,
        StateColumn,
        ColumnCount
    };

private slots:
    void refresh();
    void updateButtons();
    void acknowledgeSelected();

private:
    // "2027-01-04 12:03:07".
    static QString timeText(qint64 msecs);

    AlarmBook *m_book;
    QTreeWidget *m_list;
    QPushButton *m_acknowledgeButton;
    QPushButton *m_acknowledgeAllButton;
};
