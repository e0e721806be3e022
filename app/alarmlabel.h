#pragma once

#include <QLabel>

#include <functional>

struct Alarm;
class AlarmBook;
class AlarmWindow;

// The alarms' place in the status bar: empty while no alarm is active or unacknowledged,
// otherwise the text of the alarm the book puts first (AlarmBook::headline()) and how many
// others are listed. A click opens the alarm window. Each newly raised alarm rings the bell
// once while the sound is on; a notice, or an alarm raised again before it was acknowledged,
// does not.
class AlarmLabel : public QLabel
{
    Q_OBJECT
public:
    explicit AlarmLabel(AlarmBook *book, QWidget *parent = nullptr);
    ~AlarmLabel() override;

    // White on red while some alarm is unacknowledged; black on yellow while only notices are;
    // red on the bar's own colour once all listed alarms are acknowledged but some are still
    // active.
    static const QString UnacknowledgedStyle;
    static const QString NoticeStyle;
    static const QString AcknowledgedStyle;

    void setSound(bool on) { m_sound = on; }
    bool soundOn() const { return m_sound; }
    // What rings the bell; QApplication::beep() unless a test puts its own.
    void setBell(std::function<void()> bell);

    // Made at the first click.
    AlarmWindow *alarmWindow();

public slots:
    void showWindow();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private slots:
    void refresh();
    void ring(const Alarm &alarm);

private:
    AlarmBook *m_book;
    AlarmWindow *m_window = nullptr;
    bool m_sound = true;
    std::function<void()> m_bell;
};
