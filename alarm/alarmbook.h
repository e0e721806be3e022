#pragma once

#include "alarm/alarm.h"

#include <QJsonArray>
#include <QObject>
#include <QVector>

// The station's alarms. An alarm is raised when its condition starts and cleared when it ends;
// it is listed while it is active or not yet acknowledged, so an alarm that came and went
// while no one looked stays in front of the operator until acknowledged. There is at most one
// listed alarm per kind and channel: a condition that starts again while its alarm is still
// listed raises that same alarm again.
class AlarmBook : public QObject
{
    Q_OBJECT
public:
    explicit AlarmBook(QObject *parent = nullptr);

    // Raises the alarm of kind and channel (-1 for none) unless it is active; its id.
    int raise(Alarm::Kind kind, int channel = -1);
    // Clears the active alarm of kind and channel, if there is one.
    void clear(Alarm::Kind kind, int channel = -1);
    // False when no listed alarm has this id or it was acknowledged already.
    bool acknowledge(int id);
    // Oldest first.
    void acknowledgeAll();

    bool isActive(Alarm::Kind kind, int channel = -1) const;
    // The listed alarms, in the order they were first raised.
    const QVector<Alarm> &alarms() const { return m_listed; }
    // The listed alarm raised last; id 0 when none is listed.
    Alarm newest() const;
    Alarm alarm(int id) const;
    int unacknowledgedCount() const;
    // The listed alarms as Alarm::toJson() gives them, oldest first.
    QJsonArray toJson() const;
    // A list of alarms the same way, in its order.
    static QJsonArray toJson(const QVector<Alarm> &alarms);

    // The alarm's text in the station's language, "Ga: no reading", and in English.
    static QString text(Alarm::Kind kind, int channel);
    static QString englishText(Alarm::Kind kind, int channel);
    // The channel's name as the cell panel shows it.
    static QString channelName(int channel);

signals:
    void raised(const Alarm &alarm);
    void cleared(const Alarm &alarm);
    void acknowledged(const Alarm &alarm);
    // After every change of the list or of a listed alarm.
    void changed();

private:
    int indexOf(Alarm::Kind kind, int channel) const;
    int indexOf(int id) const;
    // Acknowledges listed[i]; drops it when it is no longer listed, and then says so.
    bool acknowledgeAt(int i);

    QVector<Alarm> m_listed;
    int m_nextId = 1;
};
