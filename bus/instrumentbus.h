#pragma once

#include "bus/controllermodel.h"
#include "bus/gpib.h"

#include <QByteArray>
#include <QObject>
#include <QVector>

#include <memory>

// The instruments on the station's GPIB bus as the station uses them: the nine temperature
// controllers (their bus address, modes, commands and reply rule from a ControllerModel) and
// the shutter controller (bus address 3, no line end, EOI with the state byte), reached over
// the one adapter link.
//
// It alone decides who may use the bus when, and it alone writes the link's ReplyPending: it is
// the link's line taker, so it has taken every line before any listener of dataReady() hears
// of it. At most one command that expects an answer is outstanding (Pending). When no answer
// has come within the time-out the bus is Late: the shutter controller may be written again
// (it answers nothing), but no further command that expects an answer goes out until the late
// line has arrived or the grace has passed, so an answer never lands on the command after the
// one it answers. Every decision of that kind is made in mayAwaitReply(), turn() and
// shutterMaySend().
//
// Shutter edges of a running program. The runner tells the bus when its next shutter change is
// due (setNextEdge()); each turn of the poll then asks turn() whether the command of that turn
// may go now. The bus keeps each unit's own answer time (the longest of its last few answers)
// and lets a read or a set point go only where it is answered before the edge, so no edge waits
// for one. A turn that does not fit what is left of the gap waits for the edge; one that does
// not fit even the whole gap is passed by (the unit is slower than the steps), unless no unit
// in use fits it: then the first command goes anyway right as a gap begins, and the edge after
// it may be late by that one answer. A unit whose last command went unanswered is addressed only
// in a gap that holds the adapter's whole read time-out (setReadTimeoutMSecs()), as the adapter
// reads it that long. When the edge is due while a command is awaited, the runner lets the
// shutter command pass (letShutterPass()): it goes out at once and the answer still counts when
// it comes; an adapter that carries out one line at a time sends it after that answer.
//
// Only an answer ends a wait, as the model tells it (for today's controllers an 11-byte line or
// "ER" for a read, ACK, NAK or "ER" for a set point). Any other line (a blank line, junk) is
// logged and ignored; it clears the link's ReplyPending, so a shutter command may go, but no
// read or set point goes out before the answer, the time-out or the grace.
//
// What this relies on from the adapter: it carries out the lines it is sent in the order they
// arrive and answers one command at a time, in order; bytes it is sent while it reads an
// instrument's answer are not lost (TCP holds them until it reads them). With no edge set (no
// program running) nothing of this takes effect.
//
// The time-out and the grace count runs of the 10 ms poll (tick()), like the poll's own wait.
//
// A second kind of temperature controller (another bus address, modes, commands, check byte or
// rule of which lines answer) is one more ControllerModel, handed to the constructor, and a
// switch in the simulated chamber that answers as it does; nothing here changes, nor what the
// window sends. The window still reads what an answer says as today's controllers say it (the
// value in bytes 3 to 9 of a reading, "ER", ACK and NAK): a kind that answers otherwise also
// needs the model to decode its answers for the poll and the record.
class InstrumentBus : public QObject, private GPIB::LineTaker
{
    Q_OBJECT
public:
    static constexpr int ShutterAddress = 3;
    static constexpr int ShutterEos = 3;
    static constexpr int ShutterEoi = 1;

    // Runs of the poll an answer is awaited for (3 s at 10 ms).
    static constexpr int ReplyTimeoutRuns = 300;
    // Runs after a time-out during which a late answer is still expected (2 s at 10 ms). The
    // adapter reads an instrument's answer for at most its own read time-out, counted from the
    // command, and the common adapters cap that at 3 s, our time-out already; 2 s more covers
    // the LAN and the adapter's queue. A silent controller costs its channel 5 s per cycle
    // instead of 3 s; a shorter grace would let a slow answer shift onto the next channel.
    static constexpr int LateGraceRuns = 200;
    // One run of the poll as the timer intends it, to set runs against an edge's time.
    static constexpr int RunMSecs = 10;
    // A unit's answer time is the longest of its last AnswerSamples answers plus one run (the
    // poll sees a line only when the event loop gets to it), at least the floor, which covers
    // the LAN and the adapter when answers are measured on loopback. A unit not measured yet
    // is taken to answer like the quickest measured one.
    static constexpr int AnswerSamples = 4;
    static constexpr int MinAnswerMSecs = 20;
    // The adapter's own read time-out when the settings give none.
    static constexpr int DefaultReadTimeoutMSecs = 3000;

    enum class Hold
    {
        // Nothing awaited.
        Free,
        // A command that expects an answer went out; its answer is awaited.
        Pending,
        // The answer did not come in time; it may still come.
        Late
    };

    // What a turn of the poll may do with the command it has for a unit.
    enum class Turn
    {
        // Send it now.
        Go,
        // Not now: the bus is busy, or the answer would not come before the next edge.
        Wait,
        // Not in this gap between edges: the unit is slower than the gap, or left its last
        // command unanswered and the gap is shorter than the adapter's read time-out.
        PassBy
    };

    // What the line the link delivered last was to the station.
    enum class Line
    {
        // The answer to the command awaited now: a reply (11 bytes or "ER") to a read, ACK, NAK
        // or "ER" to a set point.
        Answer,
        // Such an answer after its time-out, or with nothing awaited: kept, never shown.
        LateReply,
        // Anything else: adapter answers, lines that answer nothing awaited, odd lines.
        Other
    };

    // Over today's temperature controllers (EnqControllerModel). The link is not owned and
    // outlives the bus; the bus is its line taker, so every listener of dataReady(), connected
    // before the bus was made or after, can ask lastLine() about the line it is handed.
    explicit InstrumentBus(GPIB *link, QObject *parent = nullptr);
    InstrumentBus(GPIB *link, std::unique_ptr<ControllerModel> model, QObject *parent = nullptr);
    ~InstrumentBus() override;

    // The temperature controllers' commands and reply rule.
    const ControllerModel &model() const { return *m_controllers; }

    // What is sent now reaches the adapter (the connection is up or being made).
    bool canSend() const;
    // An answer is awaited, or may still come after its time-out.
    bool busy() const;
    // A command that expects an answer may go out now: the link is up and nothing is awaited.
    bool mayAwaitReply() const;
    // What the turn of channel ch's controller may do now (see the class comment).
    Turn turn(int ch) const;
    // A shutter state may go out now: nothing is awaited, or the bus is already addressed to
    // the shutter controller, or the awaited answer has timed out.
    bool shutterMaySend() const;

    Hold hold() const { return m_state; }
    Line lastLine() const { return m_last; }

    // One command text to the temperature controllers; the link appends LF. With expectReply
    // the bus is held until its answer, the time-out and the grace.
    bool sendToControllers(const QByteArray &text, bool expectReply);
    // The three-byte shutter command for this state byte.
    bool sendShutter(quint8 state);

    // One run of the poll: counts the time-out and the grace; frees the bus when the
    // connection is gone, as no answer can come on it.
    void tick();

    // When the next shutter change of a running program is due, Clock::nowMSecs() time; -1
    // for none (no program, paused, held, stopped).
    void setNextEdge(qint64 msecs);
    // The channels the poll reads; a unit out of use does not count as one that fits a gap.
    void setChannelsInUse(const QVector<bool> &inUse);
    // The adapter's read time-out: how long it reads a unit that does not answer.
    void setReadTimeoutMSecs(int msecs);
    int readTimeoutMSecs() const { return m_readTimeout; }
    // The adapter may still be reading the answer to the command awaited last: it is awaited,
    // or its time-out came less than a run ago (the adapter counts from when it got the
    // command).
    bool adapterReading() const;
    // How long channel ch's controller is expected to take to answer.
    int answerMSecs(int ch) const;
    // The edge is due now: a command still awaiting its answer no longer keeps the bus on its
    // address, so the shutter command may go at once; the answer still counts when it comes.
    // True when one was awaited.
    bool letShutterPass();
    // Channel ch's controller left its last command unanswered.
    bool unitSilent(int ch) const { return m_silentUnits.value(ch, false); }

signals:
    // The answer awaited from channel ch did not come within the time-out; also for a command
    // given up for an edge, when its time-out comes.
    void timedOut(int ch);

private slots:
    void linkChanged(bool up);

private:
    void takeLine(const QByteArray &line, bool answersQuery) override;
    void takeReconnect() override;
    void select(int address, int eos, int eoi);
    void setHold(Hold hold);
    bool isAwaitedAnswer(const QByteArray &line) const;
    bool anyUnitFits(qint64 gap) const;
    void noteSilent(bool silent);
    void noteAnswerTime();

    GPIB *m_link;
    std::unique_ptr<ControllerModel> m_controllers;
    Hold m_state = Hold::Free;
    Line m_last = Line::Other;
    // Runs since the awaited command went out; a Late hold ends at the time-out plus the grace.
    int m_heldRuns = 0;
    qint64 m_edgeMSecs = -1;
    // The command awaited now: its channel (-1 for none known), when it went out, and whether
    // it is a set point (answered by ACK, NAK or "ER") or a read.
    int m_awaitedCh = -1;
    qint64 m_awaitedSince = 0;
    bool m_awaitingSetPoint = false;
    // A command that expects an answer went to the controllers since the edge was set: the gap
    // is no longer whole.
    bool m_sentSinceEdge = false;
    // When the edge was set: the gap before it began then.
    qint64 m_gapStartMSecs = 0;
    int m_readTimeout = DefaultReadTimeoutMSecs;
    // Each unit's latest answer times, oldest overwritten first.
    QVector<QVector<int>> m_answerTimes;
    QVector<int> m_nextSample;
    QVector<bool> m_silentUnits;
    QVector<bool> m_channelsInUse;
};
