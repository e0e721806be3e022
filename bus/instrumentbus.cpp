#include "instrumentbus.h"

#include "gpib.h"
#include "logging.h"
#include "wire.h"

InstrumentBus::InstrumentBus(GPIB *gpib, QObject *parent) : QObject(parent), link(gpib)
{
    connect(link, SIGNAL(dataReady(int, QByteArray)), this, SLOT(take(int, QByteArray)),
            Qt::UniqueConnection);
    connect(link, SIGNAL(linkChanged(bool)), this, SLOT(linkChanged(bool)), Qt::UniqueConnection);
}

bool InstrumentBus::isControllerReply(const QByteArray &line)
{
    return Wire::isAcceptedReply(line);
}

bool InstrumentBus::canSend() const
{
    return link->canSend();
}

bool InstrumentBus::busy() const
{
    return state != Hold::Free || link->ReplyPending;
}

bool InstrumentBus::mayAwaitReply() const
{
    return link->canSend() && !busy();
}

bool InstrumentBus::shutterMaySend() const
{
    return link->curAddr == ShutterAddress || !link->ReplyPending;
}

bool InstrumentBus::sendToControllers(const QByteArray &text, bool expectReply)
{
    link->setAddr(ControllerAddress);
    if (expectReply) {
        link->ReplyPending = true;
        setHold(Hold::Pending);
    }
    link->setEos(ControllerEos);
    link->setEoi(ControllerEoi);
    return link->send(text.constData());
}

bool InstrumentBus::sendShutter(quint8 stateByte)
{
    select(ShutterAddress, ShutterEos, ShutterEoi);
    const QByteArray command = Wire::shutterCommand(stateByte);
    return link->writeRaw(command.constData(), command.size());
}

void InstrumentBus::tick()
{
    if (state == Hold::Free)
        return;
    if (!link->canSend()) {
        qCDebug(lcBus) << "adapter connection gone, nothing more awaited on the bus";
        link->ReplyPending = false;
        setHold(Hold::Free);
        return;
    }
    ++heldRuns;
    if (state == Hold::Pending && heldRuns >= ReplyTimeoutRuns) {
        qCDebug(lcBus) << "no answer on the bus within" << ReplyTimeoutRuns
                       << "runs, the shutter may"
                       << "go, the next read waits up to" << LateGraceRuns
                       << "runs for a late answer";
        link->ReplyPending = false;
        setHold(Hold::Late);
        emit timedOut();
    } else if (state == Hold::Late && heldRuns >= LateGraceRuns) {
        qCDebug(lcBus) << "no late answer on the bus, it is free again";
        setHold(Hold::Free);
    }
}

void InstrumentBus::take(int, const QByteArray &line)
{
    // The answer to one of the link's own queries, asked before the command awaited now.
    if (link->lastLineAnsweredQuery()) {
        last = Line::Other;
        link->ReplyPending = state == Hold::Pending;
        return;
    }
    const bool reply = isControllerReply(line);
    // Any other line ends the wait: the adapter answers one command at a time, so it is the
    // answer to the command outstanding.
    switch (state) {
    case Hold::Pending:
        last = reply ? Line::Answer : Line::Other;
        break;
    case Hold::Late:
        qCDebug(lcBus) << "late answer on the bus kept, not shown";
        last = reply ? Line::LateReply : Line::Other;
        break;
    case Hold::Free:
        last = reply ? Line::LateReply : Line::Other;
        break;
    }
    setHold(Hold::Free);
}

void InstrumentBus::linkChanged(bool up)
{
    // A lost connection carries no more answers; the next one starts with nothing awaited.
    if (!up)
        setHold(Hold::Free);
}

void InstrumentBus::select(int address, int eos, int eoi)
{
    link->setAddr(address);
    link->setEos(eos);
    link->setEoi(eoi);
}

void InstrumentBus::setHold(Hold hold)
{
    state = hold;
    heldRuns = 0;
}
