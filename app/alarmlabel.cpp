/*
 * Shows the state of the alarm book in one label and rings for new alarms. It keeps no list of its
 * own: at each changed() signal refresh() reads the book afresh, while raised() leads to ring(). A
 * click opens a window on the same book, which is made on first use and then kept.
 */
#include "app/alarmlabel.h"

#include "alarm/alarmbook.h"
#include "app/alarmwindow.h"

#include <QApplication>
#include <QMouseEvent>

const QString AlarmLabel::UnacknowledgedStyle =
    QStringLiteral("background-color: rgb(200, 0, 0); color: rgb(255, 255, 255);");
const QString AlarmLabel::NoticeStyle =
    QStringLiteral("background-color: rgb(255, 220, 0); color: rgb(0, 0, 0);");
const QString AlarmLabel::AcknowledgedStyle = QStringLiteral("color: rgb(200, 0, 0);");

AlarmLabel::AlarmLabel(AlarmBook *book, QWidget *parent)
    : QLabel(parent), m_book(book), m_bell([] { QApplication::beep(); })
{
    setObjectName(QStringLiteral("AlarmLabel"));
    setCursor(Qt::PointingHandCursor);
    setMargin(2);
    connect(book, &AlarmBook::changed, this, &AlarmLabel::refresh);
    connect(book, &AlarmBook::raised, this, &AlarmLabel::ring);
    // Shows what the book already holds, as no signal will come for it.
    refresh();
}

// The window has no parent, so the label's red does not reach it.
AlarmLabel::~AlarmLabel()
{
    delete m_window;
}

void AlarmLabel::setBell(std::function<void()> b)
{
    m_bell = std::move(b);
}

AlarmWindow *AlarmLabel::alarmWindow()
{
    // Made once and reused, so closing or hiding it must not delete it; the destructor does that.
    if (!m_window)
        m_window = new AlarmWindow(m_book);
    return m_window;
}

void AlarmLabel::showWindow()
{
    AlarmWindow *w = alarmWindow();
    w->show();
    w->raise();
    w->activateWindow();
}

void AlarmLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // A press that is dragged off the label before release does not count as a click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->pos()))
        return;
    emit clicked();
    showWindow();
}

void AlarmLabel::refresh()
{
    const QVector<Alarm> &listed = m_book->alarms();
    if (listed.isEmpty()) {
        clear();
        setStyleSheet(QString());
        setToolTip(QString());
        return;
    }
    const QString first = m_book->headline().text;
    // With three alarms listed this reads like "Be: no reading (+2)".
    setText(listed.size() > 1 ? tr("%1 (+%2)").arg(first).arg(listed.size() - 1) : first);
    bool activeAlarm = false;
    for (const Alarm &a : listed)
        activeAlarm = activeAlarm || (a.active && !a.notice());
    // The order matters: unacknowledgedCount() includes alarms too, so testing it first would show
    // a real alarm in the notice's yellow.
    if (m_book->unacknowledgedAlarmCount() > 0)
        setStyleSheet(UnacknowledgedStyle);
    else if (m_book->unacknowledgedCount() > 0)
        setStyleSheet(NoticeStyle);
    else
        setStyleSheet(activeAlarm ? AcknowledgedStyle : QString());
    setToolTip(tr("Click to see and acknowledge the alarms"));
}

void AlarmLabel::ring(const Alarm &alarm)
{
    // An empty function given to setBell() silences the bell; calling it would throw.
    if (m_sound && m_bell && !alarm.notice() && !alarm.raisedAgain)
        m_bell();
}
