/*
 * Carries bytes between one TCP client and the simulated instruments. What arrives goes through
 * readClient() to the parser, and each line is then either handled or left waiting behind the open
 * read; answers collect in m_outgoing and leave through sendDue(). Time-driven work happens in
 * pump(), which runs after each line, on the wake-up timer and when the clock is advanced, and
 * ends by setting the next wake-up. Signals are emitted in the middle of this work and a slot may
 * close the client, so m_client has to be checked again after anything that can emit or write.
 */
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

SimChamber::SimChamber(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    // A new connection goes through the waiting list even when nobody is being served, so there is
    // one path to becoming the client.
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        takePending();
        serveNext();
    });
    // Single shot, because schedule() starts it again for whichever deadline comes next. The
    // precise type avoids the few percent by which a coarse timer may be off.
    m_wakeup.setSingleShot(true);
    m_wakeup.setTimerType(Qt::PreciseTimer);
    connect(&m_wakeup, &QTimer::timeout, this, &SimChamber::pump);
    connect(Clock::instance(), &Clock::advanced, this, &SimChamber::pump);
}

SimChamber::~SimChamber() = default;

bool SimChamber::listen(const QHostAddress &address, quint16 port)
{
    const QString where = address.toString() + QLatin1Char(':') + QString::number(port);
    if (m_refuseListen) {
        m_trace.write(QStringLiteral("listen %1 refused").arg(where));
        return false;
    }
    if (!isLoopbackV4(address)) {
        m_trace.write(QStringLiteral("listen %1 refused: not a loopback address").arg(where));
        return false;
    }
    // A listening QTcpServer refuses a second listen(). Closing it ends only the listening; a
    // connected client stays.
    if (m_server->isListening())
        stopListening();
    if (!m_server->listen(address, port)) {
        m_trace.write(QStringLiteral("listen %1 failed: %2").arg(where, m_server->errorString()));
        return false;
    }
    // Read back from the server, since a request for port 0 gets its real number only now.
    m_lastPort = m_server->serverPort();
    m_trace.write(QStringLiteral("listen %1:%2").arg(address.toString()).arg(m_lastPort));
    return true;
}

bool SimChamber::isListening() const
{
    return m_server->isListening();
}

void SimChamber::stopListening()
{
    if (!m_server->isListening())
        return;
    m_server->close();
    m_trace.write(QStringLiteral("stop listening"));
}

void SimChamber::closeClient()
{
    if (!m_client)
        return;
    // Kept in a local, because releaseClient() clears m_client and may already put the next
    // waiting client there. When this socket later reports its disconnection it is neither served
    // nor waiting, so socketGone() just deletes it.
    QTcpSocket *socket = m_client;
    releaseClient(QStringLiteral("close"));
    socket->disconnectFromHost();
}

void SimChamber::setKeepReceived(bool on)
{
    m_keepReceived = on;
    if (!on)
        m_receivedBytes.clear();
}

bool SimChamber::sendRaw(const QByteArray &bytes)
{
    if (!m_client)
        return false;
    m_trace.write(QStringLiteral("inject %1 bytes").arg(bytes.size()));
    writeClient(bytes);
    return true;
}

void SimChamber::setValue(int unit, double value)
{
    m_controllers.setValue(unit, value);
}

void SimChamber::setTimeConstant(double seconds)
{
    m_controllers.setTimeConstant(seconds);
    m_trace.write(QStringLiteral("time constant %1 s").arg(m_controllers.timeConstant()));
}

void SimChamber::setSilentUnit(int unit, bool on)
{
    m_controllers.setSilent(unit, on);
    m_trace.write(QStringLiteral("fault silent unit %1 %2").arg(unit).arg(onOff(on)));
}

void SimChamber::setErrorUnit(int unit, bool on)
{
    m_controllers.setError(unit, on);
    m_trace.write(QStringLiteral("fault error unit %1 %2").arg(unit).arg(onOff(on)));
}

void SimChamber::setReplyDelayMs(int msecs)
{
    m_replyDelayMs = qMax(0, msecs);
    m_trace.write(QStringLiteral("fault reply delay %1 ms").arg(m_replyDelayMs));
}

void SimChamber::setUnitReplyDelayMs(int unit, int msecs)
{
    if (!SimControllers::isUnit(unit))
        return;
    // Units count from 1, the array from 0. Any negative value is stored as -1, which
    // replyDelayOf() takes as having no delay of its own, while 0 is a real delay that overrides
    // the common one.
    m_unitReplyDelayMs[unit - 1] = qMax(-1, msecs);
    m_trace.write(QStringLiteral("fault reply delay unit %1 %2 ms").arg(unit).arg(msecs));
}

void SimChamber::setTrailingCheckByte(bool on)
{
    m_controllers.setTrailingCheckByte(on);
    m_trace.write(QStringLiteral("fault trailing check byte %1").arg(onOff(on)));
}

void SimChamber::setInOrder(bool on)
{
    // A read that is already open still runs to its end with lines waiting behind it, because
    // take() and pump() look at m_read and not at this mode.
    m_inOrderMode = on;
    m_trace.write(on ? QStringLiteral("adapter lines in order")
                     : QStringLiteral("adapter lines concurrent"));
}

void SimChamber::setReadTimeoutMs(int msecs)
{
    // Affects reads opened from now on; an open one has its end fixed in endsAt.
    m_readTimeout = qBound(0, msecs, MaxReadTimeoutMs);
    m_trace.write(QStringLiteral("read timeout %1 ms").arg(m_readTimeout));
}

void SimChamber::setKeepLateAnswers(bool on)
{
    m_keepLateAnswers = on;
    if (!on)
        m_lateAnswer.clear();
    m_trace.write(QStringLiteral("keep late answers %1").arg(onOff(on)));
}

void SimChamber::setStrayLine(int unit, const QByteArray &line)
{
    if (!SimControllers::isUnit(unit))
        return;
    m_strayOn[unit - 1] = true;
    m_strayLines[unit - 1] = line;
    m_trace.write(QStringLiteral("fault stray line unit %1 %2")
                      .arg(unit)
                      .arg(SimTrace::printable(line + "\r\n")));
}

void SimChamber::clearStrayLine(int unit)
{
    if (!SimControllers::isUnit(unit))
        return;
    m_strayOn[unit - 1] = false;
    m_strayLines[unit - 1].clear();
    m_trace.write(QStringLiteral("fault stray line unit %1 off").arg(unit));
}

void SimChamber::setCloseAfterSeconds(int seconds)
{
    m_closeAfterSeconds = qMax(0, seconds);
    m_trace.write(QStringLiteral("fault close after %1 s").arg(m_closeAfterSeconds));
    // The present client may already be past the new limit, and if not, the wake-up has to be set
    // for it.
    pump();
}

void SimChamber::setRefuseListen(bool on)
{
    m_refuseListen = on;
    m_trace.write(QStringLiteral("fault refuse listen %1").arg(onOff(on)));
}

void SimChamber::setTrace(QIODevice *device)
{
    m_trace.setDevice(device);
}

void SimChamber::traceNote(const QString &text)
{
    m_trace.write(text);
}

void SimChamber::takePending()
{
    while (m_waiting.size() < MaxWaiting && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        socket->setParent(this);
        socket->setReadBufferSize(ReadBufferSize);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (socket == m_client)
                readClient();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { socketGone(socket); });
        m_waiting.append(socket);
        if (m_client)
            m_trace.write(QStringLiteral("waiting %1").arg(peerName(socket)));
    }
}

void SimChamber::serveNext()
{
    while (!m_client && !m_waiting.isEmpty()) {
        QTcpSocket *socket = m_waiting.takeFirst();
        if (socket->state() != QAbstractSocket::ConnectedState) {
            m_trace.write(QStringLiteral("gone %1").arg(peerName(socket)));
            socket->deleteLater();
            continue;
        }
        m_client = socket;
        m_clientName = peerName(socket);
        m_clientSince = Clock::nowMSecs();
        ++m_served;
        // Nothing of the previous client may leak into this connection: not its partial line, not
        // its unsent answers, and not the time its last answer would have left, which would hold
        // back the first answer here.
        m_adapter.resetLine();
        m_outgoing.clear();
        m_answersFreeAt = 0;
        m_trace.write(QStringLiteral("connect %1").arg(m_clientName));
        // A slot may close this client, and the nested serveNext() may then have put another one
        // in its place, so the socket is compared before reading.
        emit clientConnected();
        // What it sent while it waited is already buffered and signals nothing more.
        if (m_client == socket)
            readClient();
        pump();
    }
    // Serving a client frees a place in the waiting list. Connections that were left in the server
    // have already been signalled, so they are fetched here.
    takePending();
}

void SimChamber::readClient()
{
    // Handling a line can replace m_client with the next client, so the loop below compares
    // against the socket the bytes came from.
    QTcpSocket *const from = m_client;
    if (!from->isReadable())
        return;
    const QByteArray bytes = from->readAll();
    if (bytes.isEmpty())
        return;
    if (m_keepReceived)
        m_receivedBytes.append(bytes);
    const QVector<SimAdapter::Event> events = m_adapter.feed(bytes);
    for (const SimAdapter::Event &event : events) {
        // Closed meanwhile (by a fault or a slot): the rest of its bytes go nowhere.
        if (m_client != from)
            break;
        take(event);
        // An answer due at once leaves before the next command is looked at.
        pump();
    }
    emit bytesReceived();
}

void SimChamber::socketGone(QTcpSocket *socket)
{
    if (socket == m_client) {
        // Commands that arrived with the close still reach the instruments.
        readClient();
        // Reading may itself have released this client, so a second release is avoided.
        if (socket == m_client)
            releaseClient(QStringLiteral("disconnect"));
    } else if (m_waiting.removeOne(socket)) {
        m_trace.write(QStringLiteral("gone %1").arg(peerName(socket)));
    }
    // Deletion is left to the event loop, because this runs inside a signal of the socket itself.
    socket->deleteLater();
}

void SimChamber::releaseClient(const QString &why)
{
    m_trace.write(QStringLiteral("%1 %2").arg(why, m_clientName));
    // Cleared before the waiting lines are carried out: without a client readBack() opens no read
    // and queue() drops the answer, so the loop below cannot stall behind a new read.
    m_client = nullptr;
    m_outgoing.clear();
    m_read = Read();
    m_lateAnswer.clear();
    // What it sent still reaches the instruments, at once: nobody is left to read an answer.
    while (!m_waitingLines.isEmpty()) {
        const SimAdapter::Event event = m_waitingLines.takeFirst();
        m_waitingBytes -= event.bytes.size();
        handle(event, Clock::nowMSecs());
    }
    schedule();
    emit clientDisconnected();
    // Comes last, so that the lines of the old client are finished before a new one can open a
    // read.
    serveNext();
}

void SimChamber::take(const SimAdapter::Event &event)
{
    if (!m_read.open) {
        handle(event, Clock::nowMSecs());
        return;
    }
    // At either limit the newest line is dropped and those already waiting keep their order.
    if (m_waitingLines.size() >= MaxQueuedLines ||
        m_waitingBytes + event.bytes.size() > MaxWaitingBytes) {
        m_trace.write(QStringLiteral("line dropped, %1 lines waiting for the open read")
                          .arg(m_waitingLines.size()));
        return;
    }
    m_waitingLines.append(event);
    m_waitingBytes += event.bytes.size();
}

void SimChamber::handle(const SimAdapter::Event &event, qint64 at)
{
    switch (event.kind) {
    case SimAdapter::Event::Command:
        // The parser may be further ahead, having already run commands that still wait here, so
        // the settings in force are taken from the event and not from m_adapter.
        m_settings = event;
        m_trace.write(QStringLiteral("command %1%2")
                          .arg(SimTrace::printable(event.bytes),
                               event.accepted ? QString() : QStringLiteral(" ignored")));
        if (!event.answer.isEmpty())
            queue(event.answer, Clock::nowMSecs());
        break;
    case SimAdapter::Event::Data:
        handleData(event, at);
        break;
    case SimAdapter::Event::Dropped:
        m_trace.write(
            QStringLiteral("dropped a line longer than %1 bytes").arg(SimAdapter::MaxLineLength));
        break;
    }
}

void SimChamber::handleData(const SimAdapter::Event &event, qint64 at)
{
    if (event.empty) {
        m_trace.write(QStringLiteral("data @%1 empty line, nothing sent").arg(event.address));
        return;
    }
    QString line =
        QStringLiteral("data @%1 %2").arg(event.address).arg(SimTrace::printable(event.bytes));
    // The frame includes the terminator, so a state byte is accepted only under eos 3. Under eos 0
    // the same byte arrives as three bytes and is ignored.
    if (event.address == ShutterAddress) {
        // The controller takes exactly one state byte per frame.
        if (event.bytes.size() != 1) {
            m_trace.write(line + QStringLiteral(" ignored by the shutter controller"));
            return;
        }
        // Through uchar the state stays within 0 to 255. As a signed char, 0xFF would become -1,
        // the value for no frame yet.
        m_shutter = uchar(event.bytes[0]);
        ++m_shutterCount;
        if (m_shutterFrameLog.size() >= MaxShutterLog)
            m_shutterFrameLog.removeFirst();
        m_shutterFrameLog.append({Clock::nowMSecs(), m_shutter});
        m_trace.write(line + QStringLiteral(" shutter ") + SimTrace::shutterPattern(m_shutter));
        emit shutterChanged(m_shutter);
        return;
    }
    m_trace.write(line);
    if (event.address != ControllerAddress)
        return;
    // The controllers carry out the line whatever auto is; with auto off the answer is simply not
    // used.
    const SimControllers::Answer answer = m_controllers.handle(event.bytes);
    if (answer.setPointUnit)
        emit setPointChanged(answer.setPointUnit, m_controllers.setPoint(answer.setPointUnit));
    if (event.readBack)
        readBack(answer, at);
}

void SimChamber::readBack(const SimControllers::Answer &answer, qint64 at)
{
    // Without a client the line is carried out unanswered.
    if (!m_client)
        return;
    if (m_inOrderMode) {
        openRead(answer, at);
        return;
    }
    if (!answer.given)
        return;
    // Answers are strung one behind the other. With a delay of 200 ms, two lines handled at time 0
    // are answered at 200 and at 400.
    const qint64 readFrom = qMax(m_answersFreeAt, at);
    if (m_strayOn[answer.unit - 1])
        queue(m_strayLines[answer.unit - 1] + "\r\n", readFrom);
    m_answersFreeAt = readFrom + replyDelayOf(answer.unit);
    queue(answer.line + "\r\n", m_answersFreeAt);
}

void SimChamber::openRead(const SimControllers::Answer &answer, qint64 at)
{
    m_read = Read();
    m_read.open = true;
    m_read.timeoutMs = m_readTimeout;
    if (answer.given && m_strayOn[answer.unit - 1])
        queue(m_strayLines[answer.unit - 1] + "\r\n", Clock::nowMSecs());
    const QByteArray line = answer.given ? answer.line + "\r\n" : QByteArray();
    // The read's own delay does not count in this case. If A is kept and this read produces B, A
    // goes back now and B is kept, so the answers stay one read behind. A read without an answer
    // stores an empty line, which ends the shift.
    if (!m_lateAnswer.isEmpty()) {
        // The instrument's output still holds an earlier answer: the read takes that one.
        m_read.endsAt = at;
        m_read.answer = m_lateAnswer;
        m_lateAnswer = line;
    } else if (!answer.given) {
        m_read.endsAt = at + m_readTimeout;
    } else if (replyDelayOf(answer.unit) > m_readTimeout) {
        // Only a delay above the time-out is late: with a time-out of 3000 ms, a delay of 3000 is
        // still answered and 3001 is not.
        m_read.endsAt = at + m_readTimeout;
        m_read.late = line;
    } else {
        m_read.endsAt = at + replyDelayOf(answer.unit);
        m_read.answer = line;
    }
}

void SimChamber::endRead()
{
    // Closed before the answer is queued, so that pump() can go on with the waiting lines, which
    // may open a read of their own.
    const Read ended = m_read;
    m_read = Read();
    if (!ended.answer.isEmpty()) {
        queue(ended.answer, Clock::nowMSecs());
        return;
    }
    m_trace.write(QStringLiteral("read timeout after %1 ms").arg(ended.timeoutMs));
    if (ended.late.isEmpty())
        return;
    if (m_keepLateAnswers) {
        m_lateAnswer = ended.late;
        m_trace.write(QStringLiteral("late answer kept for the next read %1")
                          .arg(SimTrace::printable(ended.late)));
    } else {
        m_trace.write(
            QStringLiteral("late answer dropped %1").arg(SimTrace::printable(ended.late)));
    }
}

int SimChamber::replyDelayOf(int unit) const
{
    const int unitDelay = m_unitReplyDelayMs[unit - 1];
    return unitDelay >= 0 ? unitDelay : m_replyDelayMs;
}

void SimChamber::queue(const QByteArray &bytes, qint64 due)
{
    if (!m_client)
        return;
    if (m_outgoing.size() >= MaxQueuedLines) {
        m_trace.write(QStringLiteral("reply dropped, %1 lines waiting").arg(m_outgoing.size()));
        return;
    }
    m_outgoing.append({due, bytes});
}

void SimChamber::pump()
{
    sendDue();
    // Works from the time each read ended, not from the present, so one call can catch up on
    // several. With a delay of 100 ms, two data lines handled at 0 and a clock moved straight to
    // 300, the first read ends at 100, the second opens at 100 and ends at 200, both in this call.
    while (m_client && m_read.open && m_read.endsAt <= Clock::nowMSecs()) {
        const qint64 at = m_read.endsAt;
        endRead();
        sendDue();
        while (m_client && !m_read.open && !m_waitingLines.isEmpty()) {
            // Removed before it is handled, because a slot called from handle() may release the
            // client, which empties this same list.
            const SimAdapter::Event event = m_waitingLines.takeFirst();
            m_waitingBytes -= event.bytes.size();
            handle(event, at);
            sendDue();
        }
    }
    const qint64 now = Clock::nowMSecs();
    // Checked after the answers due by now have been written; disconnectFromHost() still sends
    // what the socket has buffered.
    if (m_client && m_closeAfterSeconds > 0 &&
        now >= m_clientSince + m_closeAfterSeconds * 1000LL) {
        m_trace.write(QStringLiteral("closing after %1 s").arg(m_closeAfterSeconds));
        closeClient();
    }
    schedule();
}

void SimChamber::sendDue()
{
    // Only the first entry is looked at. An answer due at 10 waits behind one due at 500, which
    // keeps the replies in command order.
    while (m_client && !m_outgoing.isEmpty() && m_outgoing.first().due <= Clock::nowMSecs()) {
        const QByteArray bytes = m_outgoing.takeFirst().bytes;
        m_trace.write(QStringLiteral("reply %1").arg(SimTrace::printable(bytes)));
        writeClient(bytes);
    }
}

bool SimChamber::writeClient(const QByteArray &bytes)
{
    // A client that has just gone still has its last commands carried out, unanswered.
    if (m_client->state() != QAbstractSocket::ConnectedState)
        return false;
    m_client->write(bytes);
    if (m_client->bytesToWrite() <= MaxUnreadBytes)
        return true;
    m_trace.write(
        QStringLiteral("client does not read, %1 bytes unsent").arg(m_client->bytesToWrite()));
    // abort() discards the unsent bytes, where an orderly close would wait for a client that does
    // not read. The pointer is saved first, since releaseClient() changes m_client.
    QTcpSocket *socket = m_client;
    releaseClient(QStringLiteral("drop"));
    socket->abort();
    return false;
}

void SimChamber::schedule()
{
    qint64 next = -1;
    if (!m_outgoing.isEmpty())
        next = m_outgoing.first().due;
    if (m_read.open)
        next = next < 0 ? m_read.endsAt : qMin(next, m_read.endsAt);
    if (m_client && m_closeAfterSeconds > 0) {
        // The product is formed in 64 bits: 3,000,000 s is 3,000,000,000 ms, more than an int
        // holds.
        const qint64 closeAt = m_clientSince + m_closeAfterSeconds * 1000LL;
        next = next < 0 ? closeAt : qMin(next, closeAt);
    }
    // A test clock moves only by Clock::advance(), which calls pump() itself.
    if (next < 0 || Clock::isTestTime()) {
        m_wakeup.stop();
        return;
    }
    // A deadline already past gives 0, so the timer fires on the next pass of the event loop. The
    // cap of one day keeps the value within int; for a later deadline pump() finds nothing due and
    // sets the timer again.
    m_wakeup.start(int(qBound<qint64>(0, next - Clock::nowMSecs(), 24 * 3600 * 1000LL)));
}

QString SimChamber::peerName(const QTcpSocket *socket)
{
    return socket->peerAddress().toString() + QLatin1Char(':') +
           QString::number(socket->peerPort());
}
