/*
 * Turns reports from the poll, the link and the writers into calls on the alarm book. Conditions
 * that need time only leave a start time in m_state or m_linkDownSince, and check() raises the
 * alarm once enough time has passed. Clearing is mostly done by the report that ends the
 * condition. Refused set points and failed writes need no waiting and go straight to the book.
 */
#include "alarm/alarmconditions.h"

#include "alarm/alarmbook.h"
#include "base/clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace {

Alarm::Detail missDetail(AlarmConditions::Miss why)
{
    // check() handles NotRead before it asks for a detail, so only the other two reasons arrive
    // here.
    const char *english = why == AlarmConditions::Miss::ErrorReply
                              ? QT_TRANSLATE_NOOP("AlarmConditions", "error reply (ER)")
                              : QT_TRANSLATE_NOOP("AlarmConditions", "no answer");
    return {QCoreApplication::translate("AlarmConditions", english), QLatin1String(english)};
}

} // namespace

AlarmConditions::AlarmConditions(AlarmBook *book, const AlarmSettings &settings, QObject *parent)
    : QObject(parent), m_book(book), m_alarmSettings(settings), m_timer(new QTimer(this))
{
    // Without the timer an alarm would wait for the next report, which may not come while the link
    // is down.
    connect(m_timer, &QTimer::timeout, this, &AlarmConditions::check);
    m_timer->start(CheckIntervalMSecs);
}

// The old reason stays in why but counts for nothing once whySaid is false.
void AlarmConditions::startUnread(ChannelState &s, qint64 now)
{
    s.unreadSince = now;
    s.missed = false;
    s.whySaid = false;
}

void AlarmConditions::clearNoReading(int ch)
{
    m_book->clear(Alarm::Kind::NoReading, ch);
    m_book->clear(Alarm::Kind::NotRead, ch);
}

void AlarmConditions::channelPolled(int ch, bool inUse, bool reading)
{
    if (ch < 0 || ch >= Channels)
        return;
    ChannelState &s = m_state[ch];
    const qint64 now = Clock::nowMSecs();
    if (!inUse) {
        s.inUse = false;
        clearNoReading(ch);
        return;
    }
    // A miss leaves unreadSince alone, so the time runs from the last reading. With
    // noReadingSeconds at 15, misses after a reading at 0 s raise the alarm at the first check
    // later than 15 s.
    if (!s.inUse || reading) {
        s.inUse = true;
        startUnread(s, now);
    }
    if (reading)
        clearNoReading(ch);
    else
        s.missed = true;
    check();
}

void AlarmConditions::readingMissed(int ch, Miss why)
{
    if (ch < 0 || ch >= Channels)
        return;
    ChannelState &s = m_state[ch];
    // Only a channel in use is polled.
    if (!s.inUse) {
        s.inUse = true;
        startUnread(s, Clock::nowMSecs());
    }
    s.missed = true;
    // A unit passed by because it did not answer before is still one that does not answer.
    if (why != Miss::NotRead || !s.whySaid)
        s.why = why;
    s.whySaid = true;
    check();
}

void AlarmConditions::pollCycleEnded(const QVector<ChannelReading> &channels)
{
    const qint64 now = Clock::nowMSecs();
    // Set to 2 when the link returns: the first cycle end makes it 1, the second 0, and the
    // check() at the end of that second call may raise channel alarms again.
    if (m_linkBackCycles > 0)
        --m_linkBackCycles;
    for (int ch = 0; ch < Channels && ch < channels.size(); ++ch) {
        const ChannelReading &in = channels[ch];
        ChannelState &s = m_state[ch];
        if (!in.inUse) {
            s.inUse = false;
            s.offSince = -1;
            clearNoReading(ch);
            m_book->clear(Alarm::Kind::Deviation, ch);
            continue;
        }
        if (!s.inUse) {
            s.inUse = true;
            startUnread(s, now);
        }
        // A missing reading neither starts nor ends a deviation: the no-reading alarm
        // speaks for the channel meanwhile.
        if (!in.reading)
            continue;

        const double band = m_alarmSettings.deviationBand[ch];
        const bool watched = m_alarmSettings.deviationOn(ch) && std::isfinite(in.setPoint) &&
                             std::isfinite(in.value);
        // Without a band, seconds or a finite set point and value, off is 0 and the branch below
        // ends any deviation. Its negated comparison also holds when the band is NaN.
        const double off = watched ? std::fabs(in.value - in.setPoint) : 0.0;
        // With a band of 5, a reading 6 off starts the time. Before the alarm is raised, any
        // reading within 5 resets it; once raised, 4.5 off keeps the alarm, since 4.5 is more than
        // 0.8 * 5 = 4, and 3.9 clears it.
        if (watched && off > band) {
            // Set only at the first reading off the band, or the time would start anew each cycle.
            if (s.offSince < 0)
                s.offSince = now;
        } else if (!m_book->isActive(Alarm::Kind::Deviation, ch) ||
                   !(off > ClearedBandFraction * band)) {
            s.offSince = -1;
            m_book->clear(Alarm::Kind::Deviation, ch);
        }
    }
    check();
}

void AlarmConditions::setPointAnswered(int ch, bool accepted)
{
    if (ch < 0 || ch >= Channels)
        return;
    if (accepted)
        m_book->clear(Alarm::Kind::SetPointRefused, ch);
    else
        m_book->raise(Alarm::Kind::SetPointRefused, ch);
}

void AlarmConditions::linkChanged(bool up)
{
    const qint64 now = Clock::nowMSecs();
    if (up) {
        m_book->clear(Alarm::Kind::LinkDown);
        // Only a real change restarts the channels' times; a repeated report of an up link must
        // not put off their alarms.
        if (!m_linkKnown || !m_linkUp) {
            // What the poll missed while there was no link is not the channels' doing.
            for (ChannelState &s : m_state)
                startUnread(s, now);
            // The first time the link comes up there is no interrupted cycle to wait out, so
            // m_linkWasUp is set only after this test.
            if (m_linkWasUp)
                m_linkBackCycles = 2;
        }
        m_linkWasUp = true;
    } else if (!m_linkKnown || m_linkUp) {
        // A repeated report of a down link keeps the first time.
        m_linkDownSince = now;
    }
    // Stored last, because the tests above compare with the previous state.
    m_linkKnown = true;
    m_linkUp = up;
    check();
}

void AlarmConditions::readingsLogWritten(bool ok)
{
    if (ok)
        m_book->clear(Alarm::Kind::ReadingsLogNotWritten);
    else
        m_book->raise(Alarm::Kind::ReadingsLogNotWritten);
}

void AlarmConditions::recordLinesDropping(bool dropping)
{
    if (dropping)
        m_book->raise(Alarm::Kind::RecordLinesDropped);
    else
        m_book->clear(Alarm::Kind::RecordLinesDropped);
}

void AlarmConditions::runReportsWritten(bool allWritten)
{
    if (allWritten)
        m_book->clear(Alarm::Kind::RunReportNotWritten);
    else
        m_book->raise(Alarm::Kind::RunReportNotWritten);
}

void AlarmConditions::rampRefused(int ch, const QString &reason)
{
    // The reason serves as both texts, so it appears in the record just as it was given.
    m_book->note(Alarm::Kind::RampRefused, ch, {reason, reason});
}

void AlarmConditions::check()
{
    const qint64 now = Clock::nowMSecs();
    const bool linkDown = m_linkKnown && !m_linkUp;
    // Raised at every check while the link is down; the book ignores the repeats.
    if (linkDown && now - m_linkDownSince > LinkDownMSecs)
        m_book->raise(Alarm::Kind::LinkDown);
    // The link's alarm speaks for every channel while there is no link, and until each has
    // had its turn once it is back.
    const bool channelsHeard = !linkDown && m_linkBackCycles == 0;
    const double noReadingMSecs = m_alarmSettings.noReadingSeconds * 1000.0;
    for (int ch = 0; ch < Channels; ++ch) {
        const ChannelState &s = m_state[ch];
        if (!s.inUse)
            continue;
        if (channelsHeard && s.missed && double(now - s.unreadSince) > noReadingMSecs) {
            // The other kind is cleared before this one is raised, so a channel does not have both
            // active when its reason changes.
            if (s.whySaid && s.why == Miss::NotRead) {
                m_book->clear(Alarm::Kind::NoReading, ch);
                m_book->raise(Alarm::Kind::NotRead, ch);
            } else {
                m_book->clear(Alarm::Kind::NotRead, ch);
                m_book->raise(Alarm::Kind::NoReading, ch,
                              s.whySaid ? missDetail(s.why) : Alarm::Detail());
            }
        }
        // Does not wait for channelsHeard: a missing reading leaves offSince as it was, so a
        // deviation already begun keeps running.
        if (s.offSince >= 0 &&
            double(now - s.offSince) > m_alarmSettings.deviationSeconds[ch] * 1000.0)
            m_book->raise(Alarm::Kind::Deviation, ch);
    }
}
