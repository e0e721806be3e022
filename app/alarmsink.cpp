/*
 * Joins the station to its alarms in both directions. The constructor connects the model, the
 * link, the readings file and the record writer to the alarm conditions, and the alarm book back
 * to the model, which gets each alarm change as an event and the alarm list anew. The two
 * overrides bring the conditions what those signals do not: each cycle's row, and the events that
 * tell why a reading is missing or a ramp was refused. The pointers a lambda captures are its
 * sender or its context object, so Qt drops the connection when either is deleted.
 */
#include "app/alarmsink.h"

#include "alarm/alarmbook.h"
#include "alarm/alarmconditions.h"
#include "base/clock.h"
#include "bus/gpib.h"
#include "record/dailycsvlog.h"
#include "record/recordwriter.h"
#include "station/stationmodel.h"

#include <QVector>

namespace {

// The alarm's line in the event record: its kind as the value, its English text as the detail.
void recordAlarm(StationModel *model, RecordEvent::Kind kind, RecordEvent::Source source,
                 const Alarm &alarm)
{
    // The event carries the time of this call, not the alarm's own raised or cleared time.
    model->recordEvent(RecordEvent::at(Clock::nowMSecs(), kind, source, alarm.channel,
                                       Alarm::kindKey(alarm.kind), alarm.englishText));
}

} // namespace

AlarmSink::AlarmSink(AlarmConditions *conditions, AlarmBook *book, StationModel *model, GPIB *link,
                     DailyCsvLog *readingsFile, RecordWriter *writer)
    : m_conditions(conditions), m_model(model)
{
    QObject::connect(model, &StationModel::readingChanged, conditions, [conditions, model](int ch) {
        conditions->channelPolled(ch, model->inUse(ch), model->reading(ch).valid);
    });
    QObject::connect(model, &StationModel::setPointAnswered, conditions,
                     &AlarmConditions::setPointAnswered);
    QObject::connect(link, &GPIB::linkChanged, conditions, &AlarmConditions::linkChanged);
    // The signal tells only of later changes, so the present state is handed over once here.
    // Without it a link that is already down would stay unknown to the conditions until it next
    // changed.
    conditions->linkChanged(link->isUp());
    if (readingsFile) {
        QObject::connect(readingsFile, &DailyCsvLog::writeFailed, conditions,
                         [conditions] { conditions->readingsLogWritten(false); });
        QObject::connect(readingsFile, &DailyCsvLog::writingResumed, conditions,
                         [conditions] { conditions->readingsLogWritten(true); });
    }
    if (writer) {
        // Raised once the call that dropped a line has returned, so the alarm's own event line
        // does not cut into the event being recorded.
        QObject::connect(
            writer, &RecordWriter::droppingStarted, conditions,
            [conditions] { conditions->recordLinesDropping(true); }, Qt::QueuedConnection);
        QObject::connect(writer, &RecordWriter::droppingEnded, conditions,
                         [conditions] { conditions->recordLinesDropping(false); });
        QObject::connect(writer, &RecordWriter::folderFailed, conditions,
                         [conditions] { conditions->runReportsWritten(false); });
        // One folder written does not mean that all are: with two waiting, the conditions hear
        // true only once the writer's list is empty.
        QObject::connect(writer, &RecordWriter::folderWritten, conditions, [conditions, writer] {
            conditions->runReportsWritten(writer->unwrittenFolders().isEmpty());
        });
    }

    QObject::connect(book, &AlarmBook::raised, model, [model](const Alarm &alarm) {
        recordAlarm(model, RecordEvent::Kind::AlarmRaised, RecordEvent::Source::Station, alarm);
    });
    QObject::connect(book, &AlarmBook::cleared, model, [model](const Alarm &alarm) {
        recordAlarm(model, RecordEvent::Kind::AlarmCleared, RecordEvent::Source::Station, alarm);
    });
    QObject::connect(book, &AlarmBook::acknowledged, model, [model](const Alarm &alarm) {
        recordAlarm(model, RecordEvent::Kind::AlarmAcknowledged, RecordEvent::Source::Operator,
                    alarm);
    });
    QObject::connect(book, &AlarmBook::changed, model,
                     [model, book] { model->setAlarms(book->alarms()); });
    // The connection above catches only later changes; this gives the model what the book holds
    // already.
    model->setAlarms(book->alarms());
}

void AlarmSink::readingsTaken(qint64, const ReadingsRow &row)
{
    QVector<ChannelReading> channels(StationModel::Channels);
    for (int ch = 0; ch < channels.size(); ++ch) {
        ChannelReading &c = channels[ch];
        c.inUse = m_model->inUse(ch);
        // A missing measurement gives reading false and a filler value of 0.0, so the value counts
        // only where reading is true. A missing set point leaves the field as ChannelReading
        // initialises it.
        c.reading = row.measured[size_t(ch)].has_value();
        c.value = row.measured[size_t(ch)].value_or(0.0);
        if (row.setPoint[size_t(ch)])
            c.setPoint = *row.setPoint[size_t(ch)];
    }
    m_conditions->pollCycleEnded(channels);
}

void AlarmSink::eventRecorded(const RecordEvent &event)
{
    using Kind = RecordEvent::Kind;
    using Miss = AlarmConditions::Miss;
    // The raised, cleared and acknowledged events that the constructor's connections record match
    // no case here, so an alarm's own event cannot set off another alarm by this way.
    switch (event.kind) {
    case Kind::ControllerTimeout:
        m_conditions->readingMissed(event.channel, Miss::NoAnswer);
        break;
    case Kind::ControllerErrorReply:
        m_conditions->readingMissed(event.channel, Miss::ErrorReply);
        break;
    case Kind::ChannelNotRead:
        m_conditions->readingMissed(event.channel, Miss::NotRead);
        break;
    case Kind::RampRefused:
        m_conditions->rampRefused(event.channel, event.detail);
        break;
    default:
        break;
    }
}
