#pragma once

#include "record/recordevent.h"

#include <QObject>
#include <QStringList>

class DailyCsvLog;
class RecordWriter;

// The day's "YYYY-MM-DD-events.csv": one line per event, with time, kind, channel, value,
// source and detail; written through writer when one is given (see DailyCsvLog).
class EventLog : public QObject
{
    Q_OBJECT
public:
    explicit EventLog(const QString &folder, RecordWriter *writer = nullptr,
                      QObject *parent = nullptr);

    static QStringList columns();
    static QStringList fields(const RecordEvent &event);

    // Records an event at the station clock's present time. False when its line could not be
    // written (known at once only without a writer); recorded() is emitted either way, so the
    // event still reaches its listeners.
    bool record(RecordEvent::Kind kind, RecordEvent::Source source, int channel = -1,
                const QString &value = QString(), const QString &detail = QString());
    bool record(const RecordEvent &event);

    DailyCsvLog *file() const { return m_log; }

signals:
    void recorded(const RecordEvent &event);

private:
    DailyCsvLog *m_log;
};
