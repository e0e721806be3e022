#pragma once

#include "recordevent.h"

#include <QObject>
#include <QStringList>

class DailyCsvLog;

// The day's "YYYY-MM-DD-events.csv": one line per event, with time, kind, channel, value,
// source and detail.
class EventLog : public QObject
{
    Q_OBJECT
public:
    explicit EventLog(const QString &folder, QObject *parent = nullptr);

    static QStringList columns();
    static QStringList fields(const RecordEvent &event);

    // Records an event at the station clock's present time. False when its line could not be
    // written; recorded() is emitted either way, so the event still reaches its listeners.
    bool record(RecordEvent::Kind kind, RecordEvent::Source source, int channel = -1,
                const QString &value = QString(), const QString &detail = QString());
    bool record(const RecordEvent &event);

    DailyCsvLog *file() const { return log; }

signals:
    void recorded(const RecordEvent &event);

private:
    DailyCsvLog *log;
};
