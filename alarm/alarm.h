#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One alarm of the book: what is wrong, where, since when, and whether the operator has seen
// it. A notice is listed and acknowledged like an alarm but rings no bell and pauses no
// program: it tells of something the station did or could not do, not of a fault.
struct Alarm
{
    enum class Kind
    {
        // A channel in use has given no reading (no answer, an error reply) for a while.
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
        // A notice: a channel in use has not been read for a while because its controller
        // answers slower than the program's steps leave time between shutter changes.
        NotRead,
        // A notice of a moment: a ramp or a program step's ramp was refused. Never active.
        RampRefused,
        // A run report could not be written; it is written again until it is.
        RunReportNotWritten,
    };
    static constexpr int KindCount = int(Kind::RunReportNotWritten) + 1;

    // What the alarm's text adds after its kind's, in the station's language and in English:
    // "no answer".
    struct Detail
    {
        QString text;
        QString english;
    };

    // The kind as the record and the publisher name it: "no reading", "link down".
    static QString kindKey(Kind kind);
    // The channel's English name, "Be" ... "Pre Ch"; empty outside 0..8.
    static QString englishChannelName(int channel);
    static bool isNotice(Kind kind);
    // Whether the kind kindKey() names so is a notice's.
    static bool isNoticeKey(const QString &key);

    bool notice() const { return isNotice(kind); }

    // Listed while its condition lasts or until the operator has acknowledged it.
    bool listed() const { return active || !acknowledged; }

    // id, kind, channel (English name) and channel_id ("be"; both null when none), text
    // (English), raised, cleared (null while active), acknowledged, active, notice.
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
    // Raised again before anyone acknowledged it: its bell has rung already.
    bool raisedAgain = false;
};

Q_DECLARE_METATYPE(Alarm)
