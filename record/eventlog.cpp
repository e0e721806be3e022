/*
 * Turns events into rows of the daily "events" CSV file and announces them to listeners. Both
 * record() overloads end in the one taking a RecordEvent, which appends the row through
 * DailyCsvLog and then emits recorded().
 */
#include "record/eventlog.h"

#include "base/clock.h"
#include "core/recordtime.h"
#include "record/dailycsvlog.h"

EventLog::EventLog(const QString &folder, RecordWriter *writer, QObject *parent)
    : QObject(parent),
      m_log(new DailyCsvLog(folder, QStringLiteral("events"), columns(), writer, this))
{
    // Queued connections can carry a RecordEvent only once its type is registered.
    qRegisterMetaType<RecordEvent>();
}

QStringList EventLog::columns()
{
    // The order must match fields(). Changing the names changes the header, so a day's file
    // already begun is continued in a numbered one.
    return {QStringLiteral("time"),  QStringLiteral("kind"),   QStringLiteral("channel"),
            QStringLiteral("value"), QStringLiteral("source"), QStringLiteral("detail")};
}

QStringList EventLog::fields(const RecordEvent &event)
{
    return {RecordTime::iso(event.msecs),
            RecordEvent::kindText(event.kind),
            event.channelName(),
            event.value,
            RecordEvent::sourceText(event.source),
            event.detail};
}

bool EventLog::record(RecordEvent::Kind kind, RecordEvent::Source source, int channel,
                      const QString &value, const QString &detail)
{
    return record(RecordEvent::at(Clock::nowMSecs(), kind, source, channel, value, detail));
}

bool EventLog::record(const RecordEvent &event)
{
    const bool written = m_log->append(event.msecs, fields(event));
    emit recorded(event);
    return written;
}
