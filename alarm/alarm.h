#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One alarm of the book: what is wrong, where, since when, and whether the operator has seen
// it.
struct Alarm
{
    enum class Kind
    {
        // A channel in use gave no reading (time-out or error reply) several cycles in a row.
        NoReading,
        // A channel's reading stayed off its last acknowledged set point beyond its band.
        Deviation,
        // A channel's controller answered a set point with NAK.
        SetPointRefused,
        // The adapter link has been down too long.
        LinkDown,
        // A line of the readings log could not be written.
        ReadingsLogNotWritten,
        // Lines of the growth record are being dropped: the disk has not taken them for long.
        RecordLinesDropped,
    };
    static constexpr int KindCount = int(Kind::RecordLinesDropped) + 1;

    // The kind as the record and the publisher name it: "no reading", "link down".
    static QString kindKey(Kind kind);
    // The channel's English name, "Be" ... "Pre Ch"; empty outside 0..8.
    static QString englishChannelName(int channel);

    // Listed while its condition lasts or until the operator has acknowledged it.
    bool listed() const { return active || !acknowledged; }

    // id, kind, channel (English name, null when none), text (English), raised, cleared (null
    // while active), acknowledged, active.
    QJsonObject toJson() const;

    int id = 0;
    Kind kind = Kind::NoReading;
    // -1 when the alarm concerns no channel.
    int channel = -1;
    // As the operator sees it, in the station's language; and in English for the record.
    QString text;
    QString englishText;
    qint64 raisedMSecs = 0;
    // While the condition lasts; clearedMSecs is when it ended.
    bool active = true;
    qint64 clearedMSecs = 0;
    bool acknowledged = false;
};

Q_DECLARE_METATYPE(Alarm)
