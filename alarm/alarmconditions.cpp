#include "alarm/alarmconditions.h"

#include "alarm/alarmbook.h"
#include "base/clock.h"

#include <QTimer>

#include <cmath>

AlarmConditions::AlarmConditions(AlarmBook *book, const AlarmSettings &settings, QObject *parent)
    : QObject(parent), book(book), alarmSettings(settings), timer(new QTimer(this))
{
    connect(timer, &QTimer::timeout, this, &AlarmConditions::check);
    timer->start(CheckIntervalMSecs);
}

void AlarmConditions::pollCycleEnded(const QVector<ChannelReading> &channels)
{
    const qint64 now = Clock::nowMSecs();
    for (int ch = 0; ch < Channels && ch < channels.size(); ++ch) {
        const ChannelReading &in = channels[ch];
        ChannelState &s = state[ch];
        s.inUse = in.inUse;
        if (!in.inUse) {
            s.missedCycles = 0;
            s.offSince = -1;
            book->clear(Alarm::Kind::NoReading, ch);
            book->clear(Alarm::Kind::Deviation, ch);
            continue;
        }
        if (!in.reading) {
            // A missing reading neither starts nor ends a deviation: the no-reading alarm
            // speaks for the channel meanwhile.
            if (++s.missedCycles >= NoReadingCycles)
                book->raise(Alarm::Kind::NoReading, ch);
            continue;
        }
        s.missedCycles = 0;
        book->clear(Alarm::Kind::NoReading, ch);

        const bool off = alarmSettings.deviationOn(ch) && std::isfinite(in.setPoint) &&
                         std::isfinite(in.value) &&
                         std::fabs(in.value - in.setPoint) > alarmSettings.deviationBand[ch];
        if (!off) {
            s.offSince = -1;
            book->clear(Alarm::Kind::Deviation, ch);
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
        book->clear(Alarm::Kind::SetPointRefused, ch);
    else
        book->raise(Alarm::Kind::SetPointRefused, ch);
}

void AlarmConditions::linkChanged(bool up)
{
    if (up) {
        book->clear(Alarm::Kind::LinkDown);
    } else if (!linkKnown || linkUp) {
        linkDownSince = Clock::nowMSecs();
    }
    linkKnown = true;
    linkUp = up;
    check();
}

void AlarmConditions::readingsLogWritten(bool ok)
{
    if (ok)
        book->clear(Alarm::Kind::ReadingsLogNotWritten);
    else
        book->raise(Alarm::Kind::ReadingsLogNotWritten);
}

void AlarmConditions::recordLinesDropping(bool dropping)
{
    if (dropping)
        book->raise(Alarm::Kind::RecordLinesDropped);
    else
        book->clear(Alarm::Kind::RecordLinesDropped);
}

void AlarmConditions::check()
{
    const qint64 now = Clock::nowMSecs();
    if (linkKnown && !linkUp && now - linkDownSince > LinkDownMSecs)
        book->raise(Alarm::Kind::LinkDown);
    for (int ch = 0; ch < Channels; ++ch) {
        const ChannelState &s = state[ch];
        if (s.inUse && s.offSince >= 0 &&
            double(now - s.offSince) > alarmSettings.deviationSeconds[ch] * 1000.0)
            book->raise(Alarm::Kind::Deviation, ch);
    }
}
