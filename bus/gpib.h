#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;

// The station's one link to the GPIB-Ethernet adapter. Adapter settings ("++addr", "++eos",
// "++eoi") are cached and sent only when they change; received lines are handed on one by
// one through dataReady().
class GPIB : public QObject
{
    Q_OBJECT
public:
    // Longest text send() accepts; the adapter's line buffer is 1024 bytes.
    static constexpr int MaxTextLength = 999;
    // Longest line read at once.
    static constexpr int MaxLineLength = 160000;

    GPIB();
    ~GPIB() override;

    void connectTo(const QString &host, int port);
    bool isConnected();
    bool send(const char *text);
    bool writeRaw(const char *data, int length);
    bool setAddr(int address);
    void setAuto(int mode);
    void setEos(int mode);
    void setEoi(int mode);

    // An answer from an instrument is awaited; while set, the bus address is not switched.
    bool ReplyPending = false;
    int curAddr = -1;

signals:
    void dataReady(int bytes, QByteArray rbuf);

public slots:
    void rcvMsg();

private:
    bool writeCommand(const QByteArray &command);

    QTcpSocket *socket = nullptr;
    QByteArray lastLine;
    int curEos = -10;
    int curEoi = -10;
};
