#pragma once

#include "alarm/alarmsettings.h"

#include <QObject>
#include <QVector>

#include <limits>

class AlarmBook;
class QTimer;

// What the poll cycle knows of one channel at the end of a cycle.
struct ChannelReading
{
    bool inUse = false;
    // The controller answered with a value (not a time-out or "ER").
    bool reading = false;
    double value = 0.0;
    // The last set point the controller acknowledged; NaN while there is none.
    double setPoint = std::numeric_limits<double>::quiet_NaN();
};

// Watches the station's plain facts and raises and clears the alarms of the book: a channel
// in use without a reading for noReadingSeconds while the link is up (a notice when the poll
// passed it by rather than it failing to answer); a reading off its channel's last
// acknowledged set point by more than the channel's band for longer than its seconds, until it
// is back within ClearedBandFraction of the band; a set point answered NAK (until the
// channel's next set point is acknowledged); the adapter link down for longer than
// LinkDownMSecs; the readings log not written (until its next line is); lines of the record
// dropped (until the writer has room again); a run report not written (until every one is). It
// notes each refused ramp. Times are the station clock's. It only tells; it never acts on the
// chamber.
class AlarmConditions : public QObject
{
    Q_OBJECT
public:
    static constexpr int Channels = AlarmSettings::Channels;
    static constexpr qint64 LinkDownMSecs = 10000;
    // A raised deviation alarm clears only this far inside the band, so a reading hovering at
    // the band's edge raises it once.
    static constexpr double ClearedBandFraction = 0.8;
    // How often the timed conditions are looked at between the calls below.
    static constexpr int CheckIntervalMSecs = 200;

    // Why a poll of a channel gave no reading.
    enum class Miss
    {
        NoAnswer,
        ErrorReply,
        // Passed by: its answer would not have come before the next shutter change.
        NotRead,
    };

    AlarmConditions(AlarmBook *book, const AlarmSettings &settings, QObject *parent = nullptr);

    // At each poll of channel ch: whether it is in use and gave a reading.
    void channelPolled(int ch, bool inUse, bool reading);
    // When a poll or a set point of channel ch gave no answer, an error reply, or it was passed
    // by.
    void readingMissed(int ch, Miss why);
    // Once per full poll cycle, one entry per channel in channel order.
    void pollCycleEnded(const QVector<ChannelReading> &channels);
    // At each answer to a set point of channel ch: true for ACK, false for NAK.
    void setPointAnswered(int ch, bool accepted);
    // At each change of the adapter link, and once at start with its first state.
    void linkChanged(bool up);
    // At each attempt to write a line of the readings log.
    void readingsLogWritten(bool ok);
    // When the record's writer starts dropping lines (true) and when it has room again (false).
    void recordLinesDropping(bool dropping);
    // After each attempt to write a run report: whether every report is written now.
    void runReportsWritten(bool allWritten);
    // A ramp of channel ch (or a program step's) was refused, for reason.
    void rampRefused(int ch, const QString &reason);

    // Raises the alarms whose time has come; run by a timer of its own and by the calls above.
    void check();

    const AlarmSettings &settings() const { return m_alarmSettings; }

private:
    struct ChannelState
    {
        bool inUse = false;
        // Station time since which the channel has had no reading: its last reading, or when
        // it came into use or the link came up.
        qint64 unreadSince = 0;
        // A poll since then gave no reading, and why the last did, when it was said.
        bool missed = false;
        bool whySaid = false;
        Miss why = Miss::NoAnswer;
        // Station time since which the last readings were off the set point; -1 while not.
        qint64 offSince = -1;
    };

    void startUnread(ChannelState &s, qint64 now);
    void clearNoReading(int ch);

    AlarmBook *m_book;
    AlarmSettings m_alarmSettings;
    QVector<ChannelState> m_state = QVector<ChannelState>(Channels);
    bool m_linkKnown = false;
    bool m_linkUp = false;
    bool m_linkWasUp = false;
    qint64 m_linkDownSince = 0;
    // Cycle ends to come before a channel may raise "no reading" again after the link is
    // back: the one that ends the cycle it came back in, and one full cycle.
    int m_linkBackCycles = 0;
    QTimer *m_timer;
};
