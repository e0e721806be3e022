#pragma once

#include <QByteArray>
#include <QObject>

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
// made in mayAwaitReply() and shutterMaySend(); a hold of the poll before a timed shutter edge
// belongs there too, as a further condition of mayAwaitReply().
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
    // A command that expects an answer may go out now.
    bool mayAwaitReply() const;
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

signals:
    // The awaited answer did not come within the time-out.
    void timedOut();

private slots:
    void take(int bytes, const QByteArray &line);
    void linkChanged(bool up);

private:
    void select(int address, int eos, int eoi);
    void setHold(Hold hold);

    GPIB *link;
    Hold state = Hold::Free;
    Line last = Line::Other;
    int heldRuns = 0;
};
