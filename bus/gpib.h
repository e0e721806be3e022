#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

// The station's one link to the GPIB-Ethernet adapter. Adapter settings ("++addr", "++eos",
// "++eoi") are cached and sent only when they change; received lines are handed on one by
// one through dataReady().
class GPIB : public QObject
{
    Q_OBJECT
public:
    // Longest text send() accepts; the adapter's line buffer is 1024 bytes.
    static constexpr int MaxTextLength = 999;
    // Longest line read at once; bytes that wait this long without a line end are taken
    // as one line, so a babbling peer cannot grow the station's memory.
    static constexpr int MaxLineLength = 160000;
    // A lost or refused connection is tried again after this long.
    static constexpr int ReconnectMSecs = 2000;
    // Lines handed on per read event; the rest follow after the event loop has run again, so
    // a peer that floods the link cannot hold up the poll and the window.
    static constexpr int MaxLinesPerRead = 64;
    // Bytes the socket holds unread; beyond that TCP makes the peer wait. Room for two of the
    // longest lines, so a cut line is always whole in the buffer.
    static constexpr int MaxReadBuffer = 2 * MaxLineLength;

    // Takes what the link receives before anyone else hears of it. With a taker set, the
    // link leaves ReplyPending to it: whoever awaits the answers decides what a line ends.
    class LineTaker
    {
    public:
        // Each line, as dataReady() then hands it on, before that signal is emitted.
        // answersQuery: the line answers one of the link's own queries ("++eoi", "++addr",
        // "++auto" without a value), not an instrument.
        virtual void takeLine(const QByteArray &line, bool answersQuery) = 0;
        // The link connects again after a loss: nothing asked on the old connection will be
        // answered. Before the new connection's first line is written.
        virtual void takeReconnect() = 0;

    protected:
        ~LineTaker() = default;
    };

    GPIB();
    ~GPIB() override;

    // One taker at a time, not owned; nullptr for none.
    void setLineTaker(LineTaker *taker) { lineTaker = taker; }

    void connectTo(const QString &host, int port);
    // True while the link has a connection that is up or being made; false (with a debug
    // line only when there is no socket at all) while a lost connection waits to be retried.
    bool isConnected();
    bool isUp() const { return up; }
    // What is sent now reaches the adapter: the connection is up, or being made and what is
    // written waits for it. Like isConnected(), without its debug line.
    bool canSend() const;
    bool send(const char *text);
    bool writeRaw(const char *data, int length);
    // What is written from beginFrame() to endFrame() goes to the socket in one write, and
    // endFrame() hands it to the system at once rather than on a later pass of the event
    // loop: a shutter command with its address settings leaves as one segment, now.
    void beginFrame();
    bool endFrame();
    // Bytes written that the socket has not handed to the system yet.
    qint64 unsentBytes() const;
    bool setAddr(int address);
    void setAuto(int mode);
    void setEos(int mode);
    void setEoi(int mode);

    // An answer from an instrument is awaited; while set, the bus address is not switched.
    // Without a line taker any line that arrives clears it.
    bool ReplyPending = false;
    int curAddr = -1;

signals:
    void dataReady(int bytes, QByteArray rbuf);
    // A new connection attempt after a loss: the link has sent its own opening query and
    // forgotten its settings; the owner sends what the adapter must see at every start.
    void reconnecting();
    void linkChanged(bool up);

public slots:
    void rcvMsg();

private slots:
    void socketConnected();
    void socketLost();
    void reconnect();

private:
    void openSocket();
    bool writeCommand(const QByteArray &command);
    bool writeBytes(const QByteArray &bytes);
    void deliver(const QByteArray &line);

    QTcpSocket *socket = nullptr;
    QTimer *retryTimer = nullptr;
    // Runs rcvMsg() again on the next pass of the event loop while read lines remain.
    QTimer *drainTimer = nullptr;
    // What is written while the connection is being made goes out once it is up; a socket
    // that is not connected is never written to.
    QByteArray heldBytes;
    // The frame being put together between beginFrame() and endFrame().
    QByteArray frameBytes;
    bool inFrame = false;
    QString host;
    int port = 0;
    QString lastError;
    // Lines are read into one buffer of the longest line, not into a fresh one each time.
    QByteArray readBuffer;
    bool up = false;
    // Answers of queries written on this connection that have not arrived yet; the adapter
    // answers in the order it was asked.
    int queryAnswersDue = 0;
    LineTaker *lineTaker = nullptr;
    QByteArray lastLine;
    int curEos = -10;
    int curEoi = -10;
};
