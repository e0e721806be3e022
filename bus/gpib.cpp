#include "gpib.h"

#include <QDebug>
#include <QTcpSocket>

GPIB::GPIB() = default;

GPIB::~GPIB()
{
    if (socket) {
        socket->disconnectFromHost();
        delete socket;
    }
}

void GPIB::connectTo(const QString &host, int port)
{
    if (socket) {
        if (isConnected())
            socket->disconnectFromHost();
        delete socket;
        socket = nullptr;
    }
    socket = new QTcpSocket;
    connect(socket, SIGNAL(readyRead()), this, SLOT(rcvMsg()), Qt::UniqueConnection);
    socket->connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    socket->setTextModeEnabled(false);
    setEoi(-1);
}

bool GPIB::isConnected()
{
    if (!socket) {
        qDebug() << "gpib Null";
        return false;
    }
    return true;
}

bool GPIB::send(const char *text)
{
    const QByteArray line(text);
    if (line.size() > MaxTextLength) {
        qDebug() << "gpib text of" << line.size() << "bytes refused, the limit is" << MaxTextLength;
        return false;
    }
    return writeCommand(line);
}

bool GPIB::writeRaw(const char *data, int length)
{
    if (!socket)
        return false;
    return socket->write(data, length) == length;
}

bool GPIB::setAddr(int address)
{
    if (address == curAddr)
        return true;
    if (ReplyPending)
        return false;
    if (address < 0) {
        writeCommand("++addr");
        return true;
    }
    writeCommand("++addr " + QByteArray::number(address));
    curAddr = address;
    return true;
}

void GPIB::setAuto(int mode)
{
    writeCommand(mode < 0 ? QByteArray("++auto") : "++auto " + QByteArray::number(mode));
}

void GPIB::setEos(int mode)
{
    if (mode == curEos)
        return;
    writeCommand("++eos " + QByteArray::number(mode));
    if (mode >= 0)
        curEos = mode;
}

void GPIB::setEoi(int mode)
{
    if (mode == curEoi)
        return;
    writeCommand(mode < 0 ? "++eoi" : mode == 0 ? "++eoi 0" : "++eoi 1");
    if (mode >= 0)
        curEoi = mode;
}

void GPIB::rcvMsg()
{
    while (socket->canReadLine()) {
        lastLine = socket->readLine(MaxLineLength).simplified();
        ReplyPending = false;
        emit dataReady(lastLine.size(), lastLine);
    }
}

bool GPIB::writeCommand(const QByteArray &command)
{
    if (!socket)
        return false;
    const QByteArray line = command + '\n';
    return socket->write(line) == line.size();
}
