/*
 * Carries commands and raw bytes over one TCP socket to the adapter and hands the lines that come
 * back to the line taker, then to dataReady(). Outgoing data goes through writeBytes(), which adds
 * it to an open frame, gives it to the socket or holds it until the connection is up. A loss
 * starts the retry timer, and reconnect() then opens a fresh socket and forgets the cached
 * settings.
 */
#include "bus/gpib.h"

#include "base/logging.h"

#include <QTcpSocket>
#include <QTimer>

GPIB::GPIB()
    : retryTimer(new QTimer(this)), drainTimer(new QTimer(this)),
      readBuffer(MaxLineLength + 1, '\0')
{
    drainTimer->setSingleShot(true);
    drainTimer->setInterval(0);
    connect(drainTimer, SIGNAL(timeout()), this, SLOT(rcvMsg()), Qt::UniqueConnection);
    retryTimer->setSingleShot(true);
    retryTimer->setInterval(ReconnectMSecs);
    connect(retryTimer, SIGNAL(timeout()), this, SLOT(reconnect()), Qt::UniqueConnection);
}

GPIB::~GPIB()
{
    if (socket) {
        socket->disconnectFromHost();
        delete socket;
    }
}

void GPIB::connectTo(const QString &hostName, int portNumber)
{
    host = hostName;
    port = portNumber;
    retryTimer->stop();
    openSocket();
    setEoi(-1);
}

void GPIB::openSocket()
{
    if (socket) {
        // Disconnected first, because abort() can emit disconnected() and socketLost() would then
        // start a retry for a socket that is being replaced.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        socket = nullptr;
    }
    heldBytes.clear();
    queryAnswersDue = 0;
    drainTimer->stop();
    socket = new QTcpSocket;
    socket->setReadBufferSize(MaxReadBuffer);
    connect(socket, SIGNAL(readyRead()), this, SLOT(rcvMsg()), Qt::UniqueConnection);
    connect(socket, SIGNAL(connected()), this, SLOT(socketConnected()), Qt::UniqueConnection);
    connect(socket, SIGNAL(disconnected()), this, SLOT(socketLost()), Qt::UniqueConnection);
    connect(socket, SIGNAL(errorOccurred(QAbstractSocket::SocketError)), this, SLOT(socketLost()),
            Qt::UniqueConnection);
    socket->connectToHost(host, quint16(port), QIODevice::ReadWrite,
                          QAbstractSocket::AnyIPProtocol);
    socket->setTextModeEnabled(false);
}

void GPIB::socketConnected()
{
    qCDebug(lcBus) << "connected to the adapter at" << host << port;
    up = true;
    // Small commands go out as they are written: Nagle's wait for the peer's delayed ACK
    // would hold a shutter command back by tens of milliseconds.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Held bytes go out before linkChanged(), so what a listener sends in response follows them.
    if (!heldBytes.isEmpty()) {
        socket->write(heldBytes);
        heldBytes.clear();
    }
    emit linkChanged(true);
}

void GPIB::socketLost()
{
    // One failure can raise both errorOccurred() and disconnected(); the running timer makes the
    // second call do nothing.
    if (retryTimer->isActive())
        return;
    lastError = socket->errorString();
    heldBytes.clear();
    queryAnswersDue = 0;
    if (up) {
        qCDebug(lcBus) << "adapter connection lost:" << lastError << "- trying again every"
                       << ReconnectMSecs << "ms";
        up = false;
        emit linkChanged(false);
    }
    retryTimer->start();
}

void GPIB::reconnect()
{
    qCDebug(lcBus) << "connecting again to the adapter at" << host << port << "after:" << lastError;
    openSocket();
    // The caches must match no real setting, or the next setter would skip a command the new
    // connection has not carried.
    curAddr = -1;
    curEos = -10;
    curEoi = -10;
    if (lineTaker)
        lineTaker->takeReconnect();
    else
        ReplyPending = false;
    setEoi(-1);
    emit reconnecting();
}

bool GPIB::isConnected()
{
    if (!socket) {
        qCDebug(lcBus) << "gpib Null";
        return false;
    }
    return socket->state() != QAbstractSocket::UnconnectedState;
}

bool GPIB::canSend() const
{
    return socket && socket->state() != QAbstractSocket::UnconnectedState;
}

bool GPIB::send(const char *text)
{
    const QByteArray line(text);
    if (line.size() > MaxTextLength) {
        qCDebug(lcBus) << "gpib text of" << line.size() << "bytes refused, the limit is"
                       << MaxTextLength;
        return false;
    }
    return writeCommand(line);
}

bool GPIB::writeRaw(const char *data, int length)
{
    return writeBytes(QByteArray(data, length));
}

bool GPIB::setAddr(int address)
{
    if (address == curAddr)
        return true;
    // Checked after the equal-address case: with curAddr 1 and a reply pending, setAddr(1)
    // succeeds while setAddr(5) is refused.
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
    // A negative mode is not cached, so the next real mode is still compared with the last one
    // sent.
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

// An incomplete line stays in the socket until more arrives. Of 150 waiting lines, 64 go out now,
// 64 on the first timer run and 22 on the second; the timer is needed because bytes already
// buffered raise no new readyRead().
void GPIB::rcvMsg()
{
    if (!socket)
        return;
    for (int lines = 0;; ++lines) {
        if (lines == MaxLinesPerRead) {
            drainTimer->start();
            break;
        }
        qint64 n;
        if (socket->canReadLine())
            n = socket->readLine(readBuffer.data(), MaxLineLength);
        else if (socket->bytesAvailable() >= MaxLineLength)
            n = socket->read(readBuffer.data(), MaxLineLength);
        else
            break;
        if (n < 0)
            break;
        // The array points into readBuffer without a copy, and the next read overwrites those
        // bytes.
        deliver(QByteArray::fromRawData(readBuffer.constData(), int(n)));
    }
}

void GPIB::deliver(const QByteArray &line)
{
    // Strips the line end and turns inner runs of whitespace into single spaces.
    lastLine = line.simplified();
    const bool answersQuery = queryAnswersDue > 0;
    if (answersQuery)
        --queryAnswersDue;
    if (lineTaker)
        lineTaker->takeLine(lastLine, answersQuery);
    else
        ReplyPending = false;
    emit dataReady(lastLine.size(), lastLine);
}

bool GPIB::writeCommand(const QByteArray &command)
{
    if (!writeBytes(command + '\n'))
        return false;
    // Only the forms without a value are counted: "++eoi" adds one, "++eoi 1" none.
    if (command == "++eoi" || command == "++addr" || command == "++auto")
        ++queryAnswersDue;
    return true;
}

void GPIB::beginFrame()
{
    inFrame = true;
    frameBytes.clear();
}

bool GPIB::endFrame()
{
    // Cleared before writeBytes(), which would otherwise append the bytes to the frame again.
    inFrame = false;
    const QByteArray bytes = frameBytes;
    frameBytes.clear();
    if (bytes.isEmpty())
        return true;
    if (!writeBytes(bytes))
        return false;
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->flush();
    return true;
}

qint64 GPIB::unsentBytes() const
{
    return socket ? socket->bytesToWrite() + heldBytes.size() : 0;
}

bool GPIB::writeBytes(const QByteArray &bytes)
{
    if (!socket)
        return false;
    if (inFrame) {
        frameBytes.append(bytes);
        // Nothing is written yet; the result only tells whether the connection could still take
        // the bytes.
        return socket->state() != QAbstractSocket::UnconnectedState &&
               socket->state() != QAbstractSocket::ClosingState;
    }
    switch (socket->state()) {
    case QAbstractSocket::ConnectedState:
        return socket->write(bytes) == bytes.size();
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        heldBytes.append(bytes);
        return true;
    // Nothing is kept for a closed or closing socket, so the caller learns at once that the bytes
    // are dropped.
    default:
        return false;
    }
}
