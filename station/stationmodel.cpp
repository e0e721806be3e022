/*
 * Holds the latest state of the station and announces changes by signals. Readings, set point
 * answers, alarms, finished cycles and recorded events are signalled at once; in-use marks, ramps,
 * shutters and the program position are stored silently. readings() gathers the stored state,
 * except in-use marks and alarms, into one row, which finishCycle() sends out.
 */
#include "station/stationmodel.h"

#include <cmath>

// Its signals carry these by value, also to listeners on other threads.
StationModel::StationModel(QObject *parent) : QObject(parent)
{
    // Queued connections copy their arguments through the registered meta type, so registration
    // must come before such a signal is delivered.
    qRegisterMetaType<RecordEvent>();
    qRegisterMetaType<Alarm>();
}

// Gives null for a channel number out of range. Callers must test for it: the getters then return
// a default, the setters do nothing and emit nothing.
StationModel::Channel *StationModel::channel(int ch)
{
    return ch >= 0 && ch < Channels ? &m_channels[size_t(ch)] : nullptr;
}

const StationModel::Channel *StationModel::channel(int ch) const
{
    return ch >= 0 && ch < Channels ? &m_channels[size_t(ch)] : nullptr;
}

StationModel::Reading StationModel::reading(int ch) const
{
    const Channel *c = channel(ch);
    return c ? c->reading : Reading();
}

void StationModel::setReading(int ch, const Reading &reading)
{
    Channel *c = channel(ch);
    if (!c)
        return;
    // Stored before the signal, so a directly connected slot that calls reading() sees the new
    // value.
    c->reading = reading;
    emit readingChanged(ch);
}

double StationModel::acknowledgedSetPoint(int ch) const
{
    const Channel *c = channel(ch);
    return c ? c->acknowledged : std::numeric_limits<double>::quiet_NaN();
}

void StationModel::answerSetPoint(int ch, bool acknowledged, double setPoint)
{
    Channel *c = channel(ch);
    if (!c)
        return;
    // A refused set point keeps the last acknowledged one, but the answer is signalled either way.
    if (acknowledged)
        c->acknowledged = setPoint;
    emit setPointAnswered(ch, acknowledged);
}

bool StationModel::inUse(int ch) const
{
    const Channel *c = channel(ch);
    return c && c->inUse;
}

void StationModel::setInUse(int ch, bool inUse)
{
    if (Channel *c = channel(ch))
        c->inUse = inUse;
}

StationModel::Ramp StationModel::ramp(int ch) const
{
    const Channel *c = channel(ch);
    return c ? c->ramp : Ramp();
}

void StationModel::startRamp(int ch, double target, double nextSetPoint)
{
    if (Channel *c = channel(ch)) {
        c->ramp.running = true;
        c->ramp.target = target;
        c->ramp.nextSetPoint = nextSetPoint;
    }
}

// Leaves the running flag alone, so it does not start a ramp; startRamp() in turn leaves the
// ramp's setPoint as it was.
void StationModel::stepRamp(int ch, double target, double setPoint, double nextSetPoint)
{
    if (Channel *c = channel(ch)) {
        c->ramp.target = target;
        c->ramp.setPoint = setPoint;
        c->ramp.nextSetPoint = nextSetPoint;
    }
}

void StationModel::stopRamp(int ch)
{
    if (Channel *c = channel(ch))
        c->ramp.running = false;
}

void StationModel::setShutters(const QVector<bool> &pattern)
{
    // value() gives false past the end, so a short pattern clears the remaining shutters and a
    // longer one is cut.
    for (int k = 0; k < Shutters; ++k)
        m_open[size_t(k)] = pattern.value(k);
}

void StationModel::setProgramPosition(const std::optional<ReadingsRow::ProgramPosition> &at)
{
    m_position = at;
}

void StationModel::setAlarms(const QVector<Alarm> &alarms)
{
    m_listed = alarms;
    emit alarmsChanged(m_listed);
}

ReadingsRow StationModel::readings() const
{
    ReadingsRow row;
    for (int ch = 0; ch < Channels && ch < RecordChannels::Count; ++ch) {
        const Channel &c = m_channels[size_t(ch)];
        if (c.reading.valid)
            row.measured[size_t(ch)] = c.reading.value;
        // NaN means no acknowledged set point, and the row's entry then keeps its initial state.
        if (!std::isnan(c.acknowledged))
            row.setPoint[size_t(ch)] = c.acknowledged;
        row.ramp[size_t(ch)] = c.ramp.running;
    }
    for (int k = 0; k < Shutters && k < RecordChannels::Shutters; ++k)
        row.shutters[size_t(k)] = m_open[size_t(k)];
    row.program = m_position;
    return row;
}

ReadingsRow StationModel::finishCycle(qint64 msecs)
{
    // Listeners and the caller get the same snapshot, even if a slot changes the model meanwhile.
    const ReadingsRow row = readings();
    emit cycleFinished(msecs, row);
    return row;
}

void StationModel::recordEvent(const RecordEvent &event)
{
    emit eventRecorded(event);
}
