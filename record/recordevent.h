#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One line of the event record: what happened, to which channel, with which value, at whose
// command.
struct RecordEvent
{
    enum class Kind
    {
        Shutter,
        SetPointSent,
        SetPointAnswer,
        RampStarted,
        RampFinished,
        RampStopped,
        RampRefused,
        ChannelInUse,
        ChannelOutOfUse,
        ProgramLoaded,
        ProgramSaved,
        ProgramRun,
        ProgramPaused,
        ProgramResumed,
        ProgramStopped,
        ProgramEnded,
        StepStart,
        ControllerTimeout,
        ControllerErrorReply,
        LinkLost,
        LinkBack,
        StationStart,
        StationExit,
        AlarmRaised,
        AlarmCleared,
        AlarmAcknowledged,
        ChannelNotRead,
        // The record's queue overflowed during a stall of the disk; the value is the number of
        // lines lost.
        RecordLinesDropped,
        // A run report that was still not written when the station last ended, noted as it
        // starts again; the value is the report's folder.
        RunReportNotWritten,
    };
    static constexpr int KindCount = int(Kind::RunReportNotWritten) + 1;

    enum class Source
    {
        Operator,
        Program,
        Reconnect,
        Station
    };
    static constexpr int SourceCount = int(Source::Station) + 1;

    // The texts of the kind and source columns: "set point sent", "operator".
    static QString kindText(Kind kind);
    static QString sourceText(Source source);

    // The value column of a set point answer.
    static QString answerAck() { return QStringLiteral("ACK"); }
    static QString answerNak() { return QStringLiteral("NAK"); }
    static QString answerNone() { return QStringLiteral("none"); }

    static RecordEvent at(qint64 msecs, Kind kind, Source source, int channel = -1,
                          const QString &value = QString(), const QString &detail = QString());

    // What the value column holds for a kind: a temperature (a set point, a ramp's target),
    // a count (a step's number, lines lost) or text (a shutter pattern, a path, an answer).
    enum class Value
    {
        Text,
        Temperature,
        Count
    };
    static Value valueKind(Kind kind);

    // The channel's English name, empty when the event concerns no channel.
    QString channelName() const;
    // time, kind, channel (English name) and channel_id ("be"; both null when none), value
    // (a JSON number for a temperature or a count, null when its text is no number), unit
    // ("degC" for a temperature, else null), source, detail.
    QJsonObject toJson() const;

    qint64 msecs = 0;
    Kind kind = Kind::StationStart;
    // -1 for none.
    int channel = -1;
    QString value;
    Source source = Source::Station;
    QString detail;
};

Q_DECLARE_METATYPE(RecordEvent)
