#include "alarm/alarmconditions.h"

#include "alarm/alarmbook.h"
#include "base/clock.h"

#include <QTimer>

#include <cmath>

AlarmConditions::AlarmConditions(AlarmBook *book, const AlarmSettings &settings, QObject *parent)
    : QObject(parent), m_book(book), m_alarmSettings(settings), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &AlarmConditions::check);
    m_timer->start(CheckIntervalMSecs);
}

void AlarmConditions::pollCycleEnded(const QVector<ChannelReading> &channels)
{
    const qint64 now = Clock::nowMSecs();
    for (int ch = 0; ch < Channels && ch < channels.size(); ++ch) {
        const ChannelReading &in = channels[ch];
        ChannelState &s = m_state[ch];
        s.inUse = in.inUse;
        if (!in.inUse) {
            s.missedCycles = 0;
            s.offSince = -1;
            m_book->clear(Alarm::Kind::NoReading, ch);
            m_book->clear(Alarm::Kind::Deviation, ch);
            continue;
        }
        if (!in.reading) {
            // A missing reading neither starts nor ends a deviation: the no-reading alarm
            // speaks for the channel meanwhile.
            if (++s.missedCycles >= NoReadingCycles)
                m_book->raise(Alarm::Kind::NoReading, ch);
            continue;
        }
        s.missedCycles = 0;
        m_book->clear(Alarm::Kind::NoReading, ch);

        const bool off = m_alarmSettings.deviationOn(ch) && std::isfinite(in.setPoint) &&
                         std::isfinite(in.value) &&
                         std::fabs(in.value - in.setPoint) > m_alarmSettings.deviationBand[ch];
        if (!off) {
            s.offSince = -1;
            m_book->clear(Alarm::Kind::Deviation, ch);
        } else if (s.offSince < 0) {
            s.offSince = now;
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
    if (up) {
        m_book->clear(Alarm::Kind::LinkDown);
    } else if (!m_linkKnown || m_linkUp) {
        m_linkDownSince = Clock::nowMSecs();
    }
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

void AlarmConditions::check()
{
    const qint64 now = Clock::nowMSecs();
    if (m_linkKnown && !m_linkUp && now - m_linkDownSince > LinkDownMSecs)
        m_book->raise(Alarm::Kind::LinkDown);
    for (int ch = 0; ch < Channels; ++ch) {
        const ChannelState &s = m_state[ch];
        if (s.inUse && s.offSince >= 0 &&
            double(now - s.offSince) > m_alarmSettings.deviationSeconds[ch] * 1000.0)
            m_book->raise(Alarm::Kind::Deviation, ch);
    }
}
