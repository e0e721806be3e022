#include "sim/simchamber.h"

#include "base/clock.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Bytes a waiting client may send before TCP holds the rest back.
constexpr qint64 ReadBufferSize = 256 * 1024;

bool isLoopbackV4(const QHostAddress &address)
{
    bool ok = false;
    const quint32 ip = address.toIPv4Address(&ok);
    return ok && address.protocol() == QAbstractSocket::IPv4Protocol && (ip >> 24) == 127;
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

SimChamber::SimChamber(QObject *parent) : QObject(parent), server(new QTcpServer(this))
{
    connect(server, &QTcpServer::newConnection, this, [this] {
        takePending();
        serveNext();
    });
    wakeup.setSingleShot(true);
    wakeup.setTimerType(Qt::PreciseTimer);
    connect(&wakeup, &QTimer::timeout, this, &SimChamber::pump);
    connect(Clock::instance(), &Clock::advanced, this, &SimChamber::pump);
}

SimChamber::~SimChamber() = default;

bool SimChamber::listen(const QHostAddress &address, quint16 port)
{
    const QString where = address.toString() + QLatin1Char(':') + QString::number(port);
    if (refuseListen) {
        trace.write(QStringLiteral("listen %1 refused").arg(where));
        return false;
    }
    if (!isLoopbackV4(address)) {
        trace.write(QStringLiteral("listen %1 refused: not a loopback address").arg(where));
        return false;
    }
    if (server->isListening())
        stopListening();
    if (!server->listen(address, port)) {
        trace.write(QStringLiteral("listen %1 failed: %2").arg(where, server->errorString()));
        return false;
    }
    lastPort = server->serverPort();
    trace.write(QStringLiteral("listen %1:%2").arg(address.toString()).arg(lastPort));
    return true;
}

bool SimChamber::isListening() const
{
    return server->isListening();
}

void SimChamber::stopListening()
{
    if (!server->isListening())
        return;
    server->close();
    trace.write(QStringLiteral("stop listening"));
}

void SimChamber::closeClient()
{
    if (!client)
        return;
    QTcpSocket *socket = client;
    releaseClient(QStringLiteral("close"));
    socket->disconnectFromHost();
}

void SimChamber::setKeepReceived(bool on)
{
    keepReceived = on;
    if (!on)
        receivedBytes.clear();
}

bool SimChamber::sendRaw(const QByteArray &bytes)
{
    if (!client)
        return false;
    trace.write(QStringLiteral("inject %1 bytes").arg(bytes.size()));
    writeClient(bytes);
    return true;
}

void SimChamber::setValue(int unit, double value)
{
    controllers.setValue(unit, value);
}

void SimChamber::setTimeConstant(double seconds)
{
    controllers.setTimeConstant(seconds);
    trace.write(QStringLiteral("time constant %1 s").arg(controllers.timeConstant()));
}

void SimChamber::setSilentUnit(int unit, bool on)
{
    controllers.setSilent(unit, on);
    trace.write(QStringLiteral("fault silent unit %1 %2").arg(unit).arg(onOff(on)));
}

void SimChamber::setErrorUnit(int unit, bool on)
{
    controllers.setError(unit, on);
    trace.write(QStringLiteral("fault error unit %1 %2").arg(unit).arg(onOff(on)));
}

void SimChamber::setReplyDelayMs(int msecs)
{
    replyDelayMs = qMax(0, msecs);
    trace.write(QStringLiteral("fault reply delay %1 ms").arg(replyDelayMs));
}

void SimChamber::setUnitReplyDelayMs(int unit, int msecs)
{
    if (!SimControllers::isUnit(unit))
        return;
    unitReplyDelayMs[unit - 1] = qMax(-1, msecs);
    trace.write(QStringLiteral("fault reply delay unit %1 %2 ms").arg(unit).arg(msecs));
}

void SimChamber::setTrailingCheckByte(bool on)
{
    controllers.setTrailingCheckByte(on);
    trace.write(QStringLiteral("fault trailing check byte %1").arg(onOff(on)));
}

void SimChamber::setInOrder(bool on)
{
    inOrderMode = on;
    trace.write(on ? QStringLiteral("adapter lines in order")
                   : QStringLiteral("adapter lines concurrent"));
}

void SimChamber::setReadTimeoutMs(int msecs)
{
    readTimeout = qBound(0, msecs, MaxReadTimeoutMs);
    trace.write(QStringLiteral("read timeout %1 ms").arg(readTimeout));
}

void SimChamber::setKeepLateAnswers(bool on)
{
    keepLateAnswers = on;
    if (!on)
        lateAnswer.clear();
    trace.write(QStringLiteral("keep late answers %1").arg(onOff(on)));
}

void SimChamber::setStrayLine(int unit, const QByteArray &line)
{
    if (!SimControllers::isUnit(unit))
        return;
    strayOn[unit - 1] = true;
    strayLines[unit - 1] = line;
    trace.write(QStringLiteral("fault stray line unit %1 %2")
                    .arg(unit)
                    .arg(SimTrace::printable(line + "\r\n")));
}

void SimChamber::clearStrayLine(int unit)
{
    if (!SimControllers::isUnit(unit))
        return;
    strayOn[unit - 1] = false;
    strayLines[unit - 1].clear();
    trace.write(QStringLiteral("fault stray line unit %1 off").arg(unit));
}

void SimChamber::setCloseAfterSeconds(int seconds)
{
    closeAfterSeconds = qMax(0, seconds);
    trace.write(QStringLiteral("fault close after %1 s").arg(closeAfterSeconds));
    pump();
}

void SimChamber::setRefuseListen(bool on)
{
    refuseListen = on;
    trace.write(QStringLiteral("fault refuse listen %1").arg(onOff(on)));
}

void SimChamber::setTrace(QIODevice *device)
{
    trace.setDevice(device);
}

void SimChamber::traceNote(const QString &text)
{
    trace.write(text);
}

void SimChamber::takePending()
{
    while (waiting.size() < MaxWaiting && server->hasPendingConnections()) {
        QTcpSocket *socket = server->nextPendingConnection();
        socket->setParent(this);
        socket->setReadBufferSize(ReadBufferSize);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (socket == client)
                readClient();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { socketGone(socket); });
        waiting.append(socket);
        if (client)
            trace.write(QStringLiteral("waiting %1").arg(peerName(socket)));
    }
}

void SimChamber::serveNext()
{
    while (!client && !waiting.isEmpty()) {
        QTcpSocket *socket = waiting.takeFirst();
        if (socket->state() != QAbstractSocket::ConnectedState) {
            trace.write(QStringLiteral("gone %1").arg(peerName(socket)));
            socket->deleteLater();
            continue;
        }
        client = socket;
        clientName = peerName(socket);
        clientSince = Clock::nowMSecs();
        ++served;
        adapter.resetLine();
        outgoing.clear();
        answersFreeAt = 0;
        trace.write(QStringLiteral("connect %1").arg(clientName));
        emit clientConnected();
        // What it sent while it waited is already buffered and signals nothing more.
        if (client == socket)
            readClient();
        pump();
    }
    takePending();
}

void SimChamber::readClient()
{
    QTcpSocket *const from = client;
    if (!from->isReadable())
        return;
    const QByteArray bytes = from->readAll();
    if (bytes.isEmpty())
        return;
    if (keepReceived)
        receivedBytes.append(bytes);
    const QVector<SimAdapter::Event> events = adapter.feed(bytes);
    for (const SimAdapter::Event &event : events) {
        // Closed meanwhile (by a fault or a slot): the rest of its bytes go nowhere.
        if (client != from)
            break;
        take(event);
        // An answer due at once leaves before the next command is looked at.
        pump();
    }
    emit bytesReceived();
}

void SimChamber::socketGone(QTcpSocket *socket)
{
    if (socket == client) {
        // Commands that arrived with the close still reach the instruments.
        readClient();
        if (socket == client)
            releaseClient(QStringLiteral("disconnect"));
    } else if (waiting.removeOne(socket)) {
        trace.write(QStringLiteral("gone %1").arg(peerName(socket)));
    }
    socket->deleteLater();
}

void SimChamber::releaseClient(const QString &why)
{
    trace.write(QStringLiteral("%1 %2").arg(why, clientName));
    client = nullptr;
    outgoing.clear();
    read = Read();
    lateAnswer.clear();
    // What it sent still reaches the instruments, at once: nobody is left to read an answer.
    while (!waitingLines.isEmpty()) {
        const SimAdapter::Event event = waitingLines.takeFirst();
        waitingBytes -= event.bytes.size();
        handle(event, Clock::nowMSecs());
    }
    schedule();
    emit clientDisconnected();
    serveNext();
}

void SimChamber::take(const SimAdapter::Event &event)
{
    if (!read.open) {
        handle(event, Clock::nowMSecs());
        return;
    }
    if (waitingLines.size() >= MaxQueuedLines ||
        waitingBytes + event.bytes.size() > MaxWaitingBytes) {
        trace.write(QStringLiteral("line dropped, %1 lines waiting for the open read")
                        .arg(waitingLines.size()));
        return;
    }
    waitingLines.append(event);
    waitingBytes += event.bytes.size();
}

void SimChamber::handle(const SimAdapter::Event &event, qint64 at)
{
    switch (event.kind) {
    case SimAdapter::Event::Command:
        settings = event;
        trace.write(QStringLiteral("command %1%2")
                        .arg(SimTrace::printable(event.bytes),
                             event.accepted ? QString() : QStringLiteral(" ignored")));
        if (!event.answer.isEmpty())
            queue(event.answer, Clock::nowMSecs());
        break;
    case SimAdapter::Event::Data:
        handleData(event, at);
        break;
    case SimAdapter::Event::Dropped:
        trace.write(
            QStringLiteral("dropped a line longer than %1 bytes").arg(SimAdapter::MaxLineLength));
        break;
    }
}

void SimChamber::handleData(const SimAdapter::Event &event, qint64 at)
{
    if (event.empty) {
        trace.write(QStringLiteral("data @%1 empty line, nothing sent").arg(event.address));
        return;
    }
    QString line =
        QStringLiteral("data @%1 %2").arg(event.address).arg(SimTrace::printable(event.bytes));
    if (event.address == ShutterAddress) {
        // The controller takes exactly one state byte per frame.
        if (event.bytes.size() != 1) {
            trace.write(line + QStringLiteral(" ignored by the shutter controller"));
            return;
        }
        shutter = uchar(event.bytes[0]);
        ++shutterCount;
        if (shutterFrameLog.size() >= MaxShutterLog)
            shutterFrameLog.removeFirst();
        shutterFrameLog.append({Clock::nowMSecs(), shutter});
        trace.write(line + QStringLiteral(" shutter ") + SimTrace::shutterPattern(shutter));
        emit shutterChanged(shutter);
        return;
    }
    trace.write(line);
    if (event.address != ControllerAddress)
        return;
    const SimControllers::Answer answer = controllers.handle(event.bytes);
    if (answer.setPointUnit)
        emit setPointChanged(answer.setPointUnit, controllers.setPoint(answer.setPointUnit));
    if (event.readBack)
        readBack(answer, at);
}

void SimChamber::readBack(const SimControllers::Answer &answer, qint64 at)
{
    // Without a client the line is carried out unanswered.
    if (!client)
        return;
    if (inOrderMode) {
        openRead(answer, at);
        return;
    }
    if (!answer.given)
        return;
    const qint64 readFrom = qMax(answersFreeAt, at);
    if (strayOn[answer.unit - 1])
        queue(strayLines[answer.unit - 1] + "\r\n", readFrom);
    answersFreeAt = readFrom + replyDelayOf(answer.unit);
    queue(answer.line + "\r\n", answersFreeAt);
}

void SimChamber::openRead(const SimControllers::Answer &answer, qint64 at)
{
    read = Read();
    read.open = true;
    read.timeoutMs = readTimeout;
    if (answer.given && strayOn[answer.unit - 1])
        queue(strayLines[answer.unit - 1] + "\r\n", Clock::nowMSecs());
    const QByteArray line = answer.given ? answer.line + "\r\n" : QByteArray();
    if (!lateAnswer.isEmpty()) {
        // The instrument's output still holds an earlier answer: the read takes that one.
        read.endsAt = at;
        read.answer = lateAnswer;
        lateAnswer = line;
    } else if (!answer.given) {
        read.endsAt = at + readTimeout;
    } else if (replyDelayOf(answer.unit) > readTimeout) {
        read.endsAt = at + readTimeout;
        read.late = line;
    } else {
        read.endsAt = at + replyDelayOf(answer.unit);
        read.answer = line;
    }
}

void SimChamber::endRead()
{
    const Read ended = read;
    read = Read();
    if (!ended.answer.isEmpty()) {
        queue(ended.answer, Clock::nowMSecs());
        return;
    }
    trace.write(QStringLiteral("read timeout after %1 ms").arg(ended.timeoutMs));
    if (ended.late.isEmpty())
        return;
    if (keepLateAnswers) {
        lateAnswer = ended.late;
        trace.write(QStringLiteral("late answer kept for the next read %1")
                        .arg(SimTrace::printable(ended.late)));
    } else {
        trace.write(QStringLiteral("late answer dropped %1").arg(SimTrace::printable(ended.late)));
    }
}

int SimChamber::replyDelayOf(int unit) const
{
    const int unitDelay = unitReplyDelayMs[unit - 1];
    return unitDelay >= 0 ? unitDelay : replyDelayMs;
}

void SimChamber::queue(const QByteArray &bytes, qint64 due)
{
    if (!client)
        return;
    if (outgoing.size() >= MaxQueuedLines) {
        trace.write(QStringLiteral("reply dropped, %1 lines waiting").arg(outgoing.size()));
        return;
    }
    outgoing.append({due, bytes});
}

void SimChamber::pump()
{
    sendDue();
    while (client && read.open && read.endsAt <= Clock::nowMSecs()) {
        const qint64 at = read.endsAt;
        endRead();
        sendDue();
        while (client && !read.open && !waitingLines.isEmpty()) {
            const SimAdapter::Event event = waitingLines.takeFirst();
            waitingBytes -= event.bytes.size();
            handle(event, at);
            sendDue();
        }
    }
    const qint64 now = Clock::nowMSecs();
    if (client && closeAfterSeconds > 0 && now >= clientSince + closeAfterSeconds * 1000LL) {
        trace.write(QStringLiteral("closing after %1 s").arg(closeAfterSeconds));
        closeClient();
    }
    schedule();
}

void SimChamber::sendDue()
{
    while (client && !outgoing.isEmpty() && outgoing.first().due <= Clock::nowMSecs()) {
        const QByteArray bytes = outgoing.takeFirst().bytes;
        trace.write(QStringLiteral("reply %1").arg(SimTrace::printable(bytes)));
        writeClient(bytes);
    }
}

bool SimChamber::writeClient(const QByteArray &bytes)
{
    // A client that has just gone still has its last commands carried out, unanswered.
    if (client->state() != QAbstractSocket::ConnectedState)
        return false;
    client->write(bytes);
    if (client->bytesToWrite() <= MaxUnreadBytes)
        return true;
    trace.write(
        QStringLiteral("client does not read, %1 bytes unsent").arg(client->bytesToWrite()));
    QTcpSocket *socket = client;
    releaseClient(QStringLiteral("drop"));
    socket->abort();
    return false;
}

void SimChamber::schedule()
{
    qint64 next = -1;
    if (!outgoing.isEmpty())
        next = outgoing.first().due;
    if (read.open)
        next = next < 0 ? read.endsAt : qMin(next, read.endsAt);
    if (client && closeAfterSeconds > 0) {
        const qint64 closeAt = clientSince + closeAfterSeconds * 1000LL;
        next = next < 0 ? closeAt : qMin(next, closeAt);
    }
    // A test clock moves only by Clock::advance(), which calls pump() itself.
    if (next < 0 || Clock::isTestTime()) {
        wakeup.stop();
        return;
    }
    wakeup.start(int(qBound<qint64>(0, next - Clock::nowMSecs(), 24 * 3600 * 1000LL)));
}

QString SimChamber::peerName(const QTcpSocket *socket)
{
    return socket->peerAddress().toString() + QLatin1Char(':') +
           QString::number(socket->peerPort());
}
