#pragma once

#include "sim/simadapter.h"
#include "sim/simcontrollers.h"
#include "sim/simtrace.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

class QIODevice;
class QTcpServer;
class QTcpSocket;

// The simulated chamber as a TCP peer: the GPIB-Ethernet adapter on a loopback address, with
// the nine temperature controllers at bus address 1 and the shutter controller at bus
// address 3 behind it.
//
// Like the adapter in read-after-write mode, it carries out one line at a time. A data line to
// bus address 1 with auto on opens an instrument read, which ends when the controller's answer
// has gone back (after the reply delay) or, without one, at the read time-out; every line that
// arrives meanwhile (adapter commands, shutter frames, further data lines) waits and is carried
// out in arrival order when the read ends. An answer slower than the read time-out is dropped,
// or with late answers kept, returned at once by the next read of address 1. An empty line
// reaches no instrument. In the concurrent mode (setInOrder(false)) lines are carried out as
// they arrive, and only the answers wait for each other: an answer's delay starts when the
// answer before it has left, and there is no read time-out.
//
// One client is served at a time; later ones wait in order and are served when it leaves.
// With auto on, an instrument's answer goes back as one line ended by CR LF; query answers of
// the adapter go back whatever auto is. Every line leaves in the order its command arrived.
// Delays, read time-outs and the close-after limit run on Clock::nowMSecs(): under a test
// clock they fall due as Clock::advance() passes them, and a line carried out when a read
// ends counts its own delay from the end of that read.
class SimChamber : public QObject
{
    Q_OBJECT
public:
    static constexpr int ControllerAddress = 1;
    static constexpr int ShutterAddress = 3;
    static constexpr int Units = SimControllers::Units;
    // Clients kept waiting at once; further ones stay in the listen backlog.
    static constexpr int MaxWaiting = 16;
    // Lines not yet sent, and lines waiting for an open read, for a client that floods
    // commands under a reply delay; a waiting line is also dropped past MaxWaitingBytes.
    static constexpr int MaxQueuedLines = 4096;
    static constexpr qint64 MaxWaitingBytes = 4 * 1024 * 1024;
    static constexpr int DefaultReadTimeoutMs = 3000;
    static constexpr int MaxReadTimeoutMs = 60000;
    // Bytes written to a client that it has not taken yet; a client that stops reading is
    // dropped past this, so the simulator does not grow without bound.
    static constexpr qint64 MaxUnreadBytes = 4 * 1024 * 1024;

    explicit SimChamber(QObject *parent = nullptr);
    ~SimChamber() override;

    // Only IPv4 loopback addresses (127.0.0.0/8) are served. Port 0 picks a free port.
    bool listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost),
                quint16 port = 0);
    bool isListening() const;
    // The port of the last successful listen(), kept after stopListening() for listening again.
    quint16 port() const { return m_lastPort; }
    void stopListening();
    // Closes the connection of the client being served; the next waiting one is served.
    void closeClient();
    bool hasClient() const { return m_client != nullptr; }
    // Clients served so far (a waiting client counts once it is served).
    int connections() const { return m_served; }
    int waitingClients() const { return int(m_waiting.size()); }

    // Every byte received from served clients since the start or the last clearReceived().
    QByteArray received() const { return m_receivedBytes; }
    void clearReceived() { m_receivedBytes.clear(); }
    // A long-running simulator does not keep what it received.
    void setKeepReceived(bool on);
    // Writes bytes to the served client at once, ahead of held replies; false without a client.
    bool sendRaw(const QByteArray &bytes);

    // The adapter's settings as carried out so far: a setting waiting for an open read is not
    // in force yet.
    int address() const { return m_settings.address; }
    bool autoMode() const { return m_settings.readBack; }
    int eos() const { return m_settings.eos; }
    int eoi() const { return m_settings.eoi ? 1 : 0; }

    // Units 1 to 9.
    double setPoint(int unit) const { return m_controllers.setPoint(unit); }
    double value(int unit) const { return m_controllers.value(unit); }
    void setValue(int unit, double value);
    void setTimeConstant(double seconds);
    double timeConstant() const { return m_controllers.timeConstant(); }

    // The last state byte the shutter controller received, -1 before any.
    int shutterByte() const { return m_shutter; }
    int shutterFrames() const { return m_shutterCount; }
    // A shutter frame as the controller took it: its state byte and the simulator's clock
    // (Clock::nowMSecs()) when it was carried out: when its bytes were read, or in order, when
    // the read it waited for ended.
    struct ShutterFrame
    {
        qint64 msecs;
        int state;
    };
    // The shutter frames taken since the start or the last clearShutterLog(), the latest
    // MaxShutterLog of them, oldest first.
    QList<ShutterFrame> shutterLog() const { return m_shutterFrameLog; }
    void clearShutterLog() { m_shutterFrameLog.clear(); }
    static constexpr int MaxShutterLog = 100000;

    void setSilentUnit(int unit, bool on);
    void setErrorUnit(int unit, bool on);
    void setReplyDelayMs(int msecs);
    // Holds the answers of one controller unit (1 to 9) this long instead; -1 goes back to
    // the delay of all instruments.
    void setUnitReplyDelayMs(int unit, int msecs);
    void setTrailingCheckByte(bool on);
    // On (the default), lines are carried out one at a time behind an open instrument read;
    // off, the concurrent mode.
    void setInOrder(bool on);
    bool inOrder() const { return m_inOrderMode; }
    // How long a read waits for a controller's answer, 0 to 60000 ms.
    void setReadTimeoutMs(int msecs);
    int readTimeoutMs() const { return m_readTimeout; }
    // Keeps an answer slower than the read time-out, as an instrument's output buffer would, and
    // returns it at once as the answer of the next read of address 1; that read's own answer is
    // kept for the read after it. Off (the default), such an answer is dropped.
    void setKeepLateAnswers(bool on);
    // When unit (1 to 9) answers a read, it sends line and CR LF at once, before its answer
    // (which still follows after its delay); an empty line sends CR LF alone, a blank line.
    void setStrayLine(int unit, const QByteArray &line);
    void clearStrayLine(int unit);
    // Closes each client's connection that many seconds after it was served; 0 = never.
    void setCloseAfterSeconds(int seconds);
    // While on, listen() fails; a server already listening goes on until stopListening().
    void setRefuseListen(bool on);

    // The device the trace goes to, not owned; null for none.
    void setTrace(QIODevice *device);
    void traceNote(const QString &text);

signals:
    // After the bytes of one read have been processed; lines behind an open instrument read
    // still wait.
    void bytesReceived();
    void clientConnected();
    void clientDisconnected();
    // For every state byte the shutter controller receives, also when it repeats.
    void shutterChanged(int state);
    // For every set point a controller accepts, also when it repeats.
    void setPointChanged(int unit, double setPoint);

private:
    struct Outgoing
    {
        qint64 due;
        QByteArray bytes;
    };

    // The instrument read of one data line to address 1.
    struct Read
    {
        bool open = false;
        qint64 endsAt = 0;
        int timeoutMs = 0;
        // What goes back when it ends; empty: nothing, the read times out.
        QByteArray answer;
        // An answer due after the time-out, dropped or kept when it ends.
        QByteArray late;
    };

    void takePending();
    void serveNext();
    void readClient();
    void socketGone(QTcpSocket *socket);
    void releaseClient(const QString &why);
    void take(const SimAdapter::Event &event);
    // at: when the line is carried out, the end of the read it waited for.
    void handle(const SimAdapter::Event &event, qint64 at);
    void handleData(const SimAdapter::Event &event, qint64 at);
    void readBack(const SimControllers::Answer &answer, qint64 at);
    void openRead(const SimControllers::Answer &answer, qint64 at);
    void endRead();
    int replyDelayOf(int unit) const;
    void queue(const QByteArray &bytes, qint64 due);
    bool writeClient(const QByteArray &bytes);
    void pump();
    void sendDue();
    void schedule();
    static QString peerName(const QTcpSocket *socket);

    QTcpServer *m_server;
    QTcpSocket *m_client = nullptr;
    QString m_clientName;
    QList<QTcpSocket *> m_waiting;
    QList<Outgoing> m_outgoing;
    Read m_read;
    // Lines that arrived while the read was open, oldest first.
    QList<SimAdapter::Event> m_waitingLines;
    qint64 m_waitingBytes = 0;
    QTimer m_wakeup;

    SimAdapter m_adapter;
    // The last command carried out holds the settings in force; power-up ones before any.
    SimAdapter::Event m_settings;
    SimControllers m_controllers;
    SimTrace m_trace;

    QByteArray m_receivedBytes;
    bool m_keepReceived = true;
    int m_shutter = -1;
    int m_shutterCount = 0;
    QList<ShutterFrame> m_shutterFrameLog;
    int m_served = 0;
    quint16 m_lastPort = 0;

    int m_replyDelayMs = 0;
    // When the instrument answer last queued leaves.
    qint64 m_answersFreeAt = 0;
    int m_unitReplyDelayMs[Units] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool m_inOrderMode = true;
    int m_readTimeout = DefaultReadTimeoutMs;
    bool m_keepLateAnswers = false;
    // The answer kept from a read that timed out, CR LF ended; empty for none.
    QByteArray m_lateAnswer;
    bool m_strayOn[Units] = {};
    QByteArray m_strayLines[Units];
    int m_closeAfterSeconds = 0;
    qint64 m_clientSince = 0;
    bool m_refuseListen = false;
};
