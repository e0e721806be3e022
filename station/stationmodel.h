#pragma once

#include "alarm/alarm.h"
#include "core/station.h"
#include "record/readingsrow.h"
#include "record/recordevent.h"

#include <QObject>
#include <QVector>

#include <array>
#include <limits>
#include <optional>

// What the station last knew of its chamber, without widgets: per channel the last reading,
// the set point its controller acknowledged, whether it is in use and its ramp; the shutter
// pattern commanded; where a running program is. The window writes it as the poll, the ramps,
// the shutters and the runner go, and its current-temperature labels show the readings from
// here. Its notifications (a finished poll cycle, an event, a change of the alarms) reach the
// station's outputs through StationOutputs.
class StationModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int Channels = Station::ChannelCount;
    static constexpr int Shutters = Station::ShutterCount;

    struct Reading
    {
        // The controller's value as the panel shows it, to six significant digits; NaN where
        // the panel shows none ("----.-": an error reply, a time-out, no link, out of use).
        double value = std::numeric_limits<double>::quiet_NaN();
        // The value is a reading of this channel's controller. An answer whose value field is
        // no number shows 0 and is none.
        bool valid = false;
        // Clock::nowMSecs() when the poll wrote it; 0 before the first.
        qint64 msecs = 0;
    };

    struct Ramp
    {
        bool running = false;
        // The target as the ramp last read it, at its start and at each step.
        double target = std::numeric_limits<double>::quiet_NaN();
        // What the next step sends before it is limited to the target.
        double nextSetPoint = std::numeric_limits<double>::quiet_NaN();
        // What the last step gave, as the "Setting Temp." label shows it; NaN before the
        // channel's first step. Kept when the ramp ends.
        double setPoint = std::numeric_limits<double>::quiet_NaN();
    };

    explicit StationModel(QObject *parent = nullptr);

    // Outside 0..8 a read gives the defaults and a write does nothing.
    Reading reading(int ch) const;
    void setReading(int ch, const Reading &reading);

    // The last set point the controller acknowledged; NaN before the first.
    double acknowledgedSetPoint(int ch) const;
    // The controller answered setPoint with ACK (acknowledged) or NAK.
    void answerSetPoint(int ch, bool acknowledged, double setPoint);

    // Every channel is in use until told otherwise.
    bool inUse(int ch) const;
    void setInUse(int ch, bool inUse);

    Ramp ramp(int ch) const;
    void startRamp(int ch, double target, double nextSetPoint);
    void stepRamp(int ch, double target, double setPoint, double nextSetPoint);
    void stopRamp(int ch);

    // Shutter k open; Be first.
    std::array<bool, Shutters> shutters() const { return m_open; }
    // The pattern commanded; entries beyond the seventh are left out.
    void setShutters(const QVector<bool> &pattern);

    // The running program's step and pass; none while no program runs.
    std::optional<ReadingsRow::ProgramPosition> programPosition() const { return m_position; }
    void setProgramPosition(const std::optional<ReadingsRow::ProgramPosition> &at);

    // The listed alarms, oldest first.
    const QVector<Alarm> &alarms() const { return m_listed; }
    void setAlarms(const QVector<Alarm> &alarms);

    // The state as a row of the record: the valid readings, the acknowledged set points, the
    // ramps that run, the shutters and the program's position.
    ReadingsRow readings() const;

    // A full poll cycle ended at msecs: cycleFinished with the row of readings(), which it
    // returns.
    ReadingsRow finishCycle(qint64 msecs);
    // Hands an event to the outputs.
    void recordEvent(const RecordEvent &event);

signals:
    void readingChanged(int ch);
    void setPointAnswered(int ch, bool acknowledged);
    void cycleFinished(qint64 msecs, const ReadingsRow &row);
    void eventRecorded(const RecordEvent &event);
    void alarmsChanged(const QVector<Alarm> &alarms);

private:
    struct Channel
    {
        Reading reading;
        double acknowledged = std::numeric_limits<double>::quiet_NaN();
        bool inUse = true;
        Ramp ramp;
    };

    Channel *channel(int ch);
    const Channel *channel(int ch) const;

    std::array<Channel, Channels> m_channels;
    std::array<bool, Shutters> m_open{};
    std::optional<ReadingsRow::ProgramPosition> m_position;
    QVector<Alarm> m_listed;
};
