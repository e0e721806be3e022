#pragma once

#include "alarm/alarm.h"

#include <QJsonArray>
#include <QObject>
#include <QVector>

// The station's alarms. An alarm is raised when its condition starts and cleared when it ends;
// it is listed while it is active or not yet acknowledged, so an alarm that came and went
// while no one looked stays in front of the operator until acknowledged. There is at most one
// listed alarm per kind and channel: a condition that starts again while its alarm is still
// listed raises that same alarm again. A notice of a moment (a refused ramp) is noted, never
// active, and listed until acknowledged.
class AlarmBook : public QObject
{
    Q_OBJECT
public:
    explicit AlarmBook(QObject *parent = nullptr);

    // Raises the alarm of kind and channel (-1 for none) unless it is active; its id. An active
    // alarm takes a new detail in its text.
    int raise(Alarm::Kind kind, int channel = -1, const Alarm::Detail &detail = Alarm::Detail());
    // Clears the active alarm of kind and channel, if there is one.
    void clear(Alarm::Kind kind, int channel = -1);
    // Lists a notice of a moment; one with the same text still listed is noted again, as the
    // newest. Its id.
    int note(Alarm::Kind kind, int channel, const Alarm::Detail &detail);
    // False when no listed alarm has this id or it was acknowledged already.
    bool acknowledge(int id);
    // Oldest first.
    void acknowledgeAll();

    bool isActive(Alarm::Kind kind, int channel = -1) const;
    // The listed alarms, in the order they were last raised.
    const QVector<Alarm> &alarms() const { return m_listed; }
    // The listed alarms as the operator sees them: the active before the others, the link's
    // before the rest, lasting alarms before lasting notices, then the newest first.
    QVector<Alarm> inOrder() const;
    // The first of inOrder(); id 0 when none is listed.
    Alarm headline() const;
    // The listed alarm raised last; id 0 when none is listed.
    Alarm newest() const;
    Alarm alarm(int id) const;
    int unacknowledgedCount() const;
    // Of the unacknowledged ones, those that are not notices.
    int unacknowledgedAlarmCount() const;
    // The listed alarms as Alarm::toJson() gives them, oldest first.
    QJsonArray toJson() const;
    // A list of alarms the same way, in its order.
    static QJsonArray toJson(const QVector<Alarm> &alarms);

    // The alarm's text in the station's language, "Ga: no reading: no answer", and in English.
    static QString text(Alarm::Kind kind, int channel,
                        const Alarm::Detail &detail = Alarm::Detail());
    static QString englishText(Alarm::Kind kind, int channel,
                               const Alarm::Detail &detail = Alarm::Detail());
    // The channel's name as the cell panel shows it.
    static QString channelName(int channel);

signals:
    // Raised, raised again or noted.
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
    // Raises listed[i] again, as the newest.
    void raiseAgain(int i, const Alarm::Detail &detail);
    // A new alarm of the next id, raised now.
    Alarm newAlarm(Alarm::Kind kind, int channel, const Alarm::Detail &detail);

    QVector<Alarm> m_listed;
    int m_nextId = 1;
};
