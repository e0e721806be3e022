#pragma once

#include <QByteArray>
#include <QObject>
#include <QVector>

class GPIB;

// The instruments on the station's GPIB bus as the station uses them: the nine temperature
// controllers (bus address 1, adapter line end CR LF, no EOI) and the shutter controller (bus
// address 3, no line end, EOI with the state byte), reached over the one adapter link.
//
// It alone decides who may use the bus when. At most one command that expects an answer is
// outstanding (Pending). When no answer has come within the time-out the bus is Late: the
// shutter controller may be written again (it answers nothing), but no further command that
// expects an answer goes out until the late line has arrived or the grace has passed, so an
// answer never lands on the command after the one it answers. Every decision of that kind is
// made in mayAwaitReply() and shutterMaySend().
//
// Shutter edges of a running program. The runner tells the bus when its next edge is due
// (setNextEdge()). Within the answer window before it (answerWindowMSecs(): how long answers
// take now) no command that expects an answer goes out, so a read or a set point begun before
// the edge is answered before it. A controller whose last command went unanswered is not
// addressed at all unless the edge is further away than the time-out and the grace
// (unitHeldBack()), so a silent unit is probed only in gaps long enough for its whole wait.
// Should a command still be pending when the edge is due (a unit falls silent for the first
// time, an answer slower than any before), the runner gives it up (giveUpForEdge()) and the
// shutter command goes out at once; the bus then stays Late for that command as after a
// time-out, so its answer, should it still come, is taken as a late reply and never shown.
//
// What this relies on from the adapter: it carries out the lines it is sent in the order they
// arrive and answers one command at a time, in order; bytes it is sent while it reads an
// instrument's answer are not lost (TCP holds them until it reads them). It does not rely on
// the adapter breaking off that read, nor on it finishing it: the shutter command reaches the
// controller at once with an adapter that takes new lines while it waits (as the simulated
// chamber does), or when the adapter's own read ends (its read time-out at most) with one that
// does not; either way no answer is lost or put on the wrong command, and the answer given up
// is either returned before the answers to later commands or not at all. With no edge set
// (no program running) nothing of this takes effect.
//
// The time-out and the grace count runs of the 10 ms poll (tick()), like the poll's own wait.
//
// A second kind of controller (another bus address, command set and reply rule) becomes a
// class of its own beside this one, over the same link: it keeps its address and modes, its
// encoders and its reply rule, and asks this class's mayAwaitReply() before it sends and holds
// the bus through it while its answer is awaited. The poll phases stay as they are; only the
// step that reads or sets that controller calls the other class.
class InstrumentBus : public QObject
{
    Q_OBJECT
public:
    static constexpr int ControllerAddress = 1;
    static constexpr int ControllerEos = 0;
    static constexpr int ControllerEoi = 0;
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
    // The answer window is the longest of the last AnswerSamples answer times plus one run
    // (the poll and the runner see a line only when the event loop gets to it), between the
    // floor and the cap. The floor covers the LAN and the adapter when answers are measured on
    // loopback, or none is measured yet. The cap bounds what the poll loses per edge (a tenth
    // of a 1 s step) and leaves reads in most of each 0.1 s step; an answer slower than that is
    // given up at the edge and read again, it never delays the edge. Sixteen answers are about
    // two poll cycles: one slow answer widens the window for a while, not for the run.
    static constexpr int AnswerSamples = 16;
    static constexpr int MinAnswerWindowMSecs = 20;
    static constexpr int MaxAnswerWindowMSecs = 100;
    // A unit whose last command went unanswered is addressed only when the next edge is further
    // away than its whole wait: the time-out and the grace.
    static constexpr qint64 SilentProbeMSecs = qint64(ReplyTimeoutRuns + LateGraceRuns) * RunMSecs;

    enum class Hold
    {
        // Nothing awaited.
        Free,
        // A command that expects an answer went out; its answer is awaited.
        Pending,
        // The answer did not come in time; it may still come.
        Late
    };

    // What the line the link delivered last was to the station.
    enum class Line
    {
        // A controller reply (11 bytes or "ER") answering the command awaited now.
        Answer,
        // A controller reply after its time-out, or with nothing awaited: kept, never shown.
        LateReply,
        // Anything else: adapter answers, acknowledgements, odd lines.
        Other
    };

    // The link is not owned. The bus takes each line the link delivers before any later
    // listener of dataReady(), so those can ask lastLine() about it.
    explicit InstrumentBus(GPIB *link, QObject *parent = nullptr);

    // A controller reply the poll accepts: an 11-byte value line or "ER".
    static bool isControllerReply(const QByteArray &line);

    // What is sent now reaches the adapter (the connection is up or being made).
    bool canSend() const;
    // An answer is awaited, or may still come after its time-out.
    bool busy() const;
    // A command that expects an answer may go out now: the link is up, nothing is awaited and
    // no edge is due within the answer window.
    bool mayAwaitReply() const;
    // The same for a command to the controller of channel ch, which is also not held back.
    bool mayAwaitReply(int ch) const;
    // The controller of channel ch left its last command unanswered and the next edge comes
    // before its whole wait would be over: it is not addressed now (the poll passes it by).
    bool unitHeldBack(int ch) const;
    // A shutter state may go out now: nothing is awaited, or the bus is already addressed to
    // the shutter controller, or the awaited answer has timed out.
    bool shutterMaySend() const;

    Hold hold() const { return state; }
    Line lastLine() const { return last; }

    // One command text to the temperature controllers; the link appends LF. With expectReply
    // the bus is held until its answer, the time-out and the grace.
    bool sendToControllers(const QByteArray &text, bool expectReply);
    // The three-byte shutter command for this state byte.
    bool sendShutter(quint8 state);

    // One run of the poll: counts the time-out and the grace; frees the bus when the
    // connection is gone, as no answer can come on it.
    void tick();

    // When the next shutter edge of a running program is due, Clock::nowMSecs() time; -1 for
    // none (no program, paused, held, stopped).
    void setNextEdge(qint64 msecs);
    qint64 nextEdge() const { return edgeMSecs; }
    // How long before an edge no command that expects an answer goes out.
    int answerWindowMSecs() const;
    // The edge is due now: a command still awaiting its answer is given up, so the shutter
    // command may go at once. True when one was.
    bool giveUpForEdge();
    // The command awaited last was given up for an edge, not answered or timed out.
    bool gaveUpAwaited() const { return gaveUp; }
    // Channel ch's controller left its last command unanswered.
    bool unitSilent(int ch) const { return silentUnits.value(ch, false); }

signals:
    // The answer awaited from channel ch did not come within the time-out; also for a command
    // given up for an edge, when its time-out comes.
    void timedOut(int ch);

private slots:
    void take(int bytes, const QByteArray &line);
    void linkChanged(bool up);

private:
    void select(int address, int eos, int eoi);
    void setHold(Hold hold);
    bool edgeWithin(qint64 msecs) const;
    void noteSilent(bool silent);
    void noteAnswerTime();

    GPIB *link;
    Hold state = Hold::Free;
    Line last = Line::Other;
    // Runs since the awaited command went out; a Late hold ends at the time-out plus the grace.
    int heldRuns = 0;
    qint64 edgeMSecs = -1;
    // The command awaited now: its channel (-1 for none known) and when it went out.
    int awaitedCh = -1;
    qint64 awaitedSince = 0;
    bool gaveUp = false;
    // Answer times of the latest commands, oldest overwritten first.
    QVector<int> answerTimes;
    int nextSample = 0;
    QVector<bool> silentUnits;
};
