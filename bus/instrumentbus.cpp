/*
 * Schedules commands on the shared bus as a small state machine. sendToControllers() makes it
 * Pending and restarts heldRuns; take() frees it when the answer arrives, and tick(), which has to
 * run once per poll, moves it to Late and then to Free when none does. The link's ReplyPending
 * flag is kept in step, because GPIB::setAddr() refuses to switch address while it is set. Answer
 * times measured in take() set the window kept free before a shutter edge. Callers ask
 * mayAwaitReply() or shutterMaySend() first, as the send methods do not check.
 */
#include "instrumentbus.h"

#include "clock.h"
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
    return link->canSend() && !busy() && !edgeWithin(answerWindowMSecs());
}

bool InstrumentBus::mayAwaitReply(int ch) const
{
    return mayAwaitReply() && !unitHeldBack(ch);
}

bool InstrumentBus::unitHeldBack(int ch) const
{
    return unitSilent(ch) && edgeWithin(SilentProbeMSecs);
}

void InstrumentBus::setNextEdge(qint64 msecs)
{
    edgeMSecs = msecs;
}

int InstrumentBus::answerWindowMSecs() const
{
    int longest = 0;
    for (int msecs : answerTimes)
        longest = qMax(longest, msecs);
    // With a longest sample of 35 ms the window is 45 ms; with no samples 0 + 10 is raised to 20,
    // and 400 + 10 is cut to 100.
    return qBound(MinAnswerWindowMSecs, longest + RunMSecs, MaxAnswerWindowMSecs);
}

bool InstrumentBus::giveUpForEdge()
{
    if (state != Hold::Pending)
        return false;
    qCDebug(lcBus) << "shutter edge due: the answer awaited from channel" << awaitedCh
                   << "is given up, a late reply should it still come";
    // Late as after a time-out, still counted from the command: its answer cannot come after
    // the time-out and the grace, so the next read waits no longer than after a time-out.
    link->ReplyPending = false;
    // Assigned directly because setHold() would restart heldRuns. Given up at run 40, an
    // unanswered command still reports timedOut() at run 300 and frees the bus at run 500.
    state = Hold::Late;
    gaveUp = true;
    return true;
}

bool InstrumentBus::edgeWithin(qint64 msecs) const
{
    // An edge already past gives a negative difference and counts as within, so reads stay blocked
    // until setNextEdge() moves it on or clears it.
    return edgeMSecs >= 0 && edgeMSecs - Clock::nowMSecs() <= msecs;
}

void InstrumentBus::noteSilent(bool silent)
{
    if (awaitedCh < 0)
        return;
    if (silentUnits.size() <= awaitedCh)
        silentUnits.resize(awaitedCh + 1);
    silentUnits[awaitedCh] = silent;
}

void InstrumentBus::noteAnswerTime()
{
    const int msecs =
        int(qMin<qint64>(Clock::nowMSecs() - awaitedSince, ReplyTimeoutRuns * RunMSecs));
    if (answerTimes.size() < AnswerSamples)
        answerTimes.append(msecs);
    else
        answerTimes[nextSample] = msecs;
    // Until the list is full the index runs along with the appends, so it is back at 0, the oldest
    // sample, when overwriting starts.
    nextSample = (nextSample + 1) % AnswerSamples;
}

bool InstrumentBus::shutterMaySend() const
{
    // With the shutter address already selected, setAddr() has nothing to switch and so cannot be
    // refused because of a pending answer.
    return link->curAddr == ShutterAddress || !link->ReplyPending;
}

bool InstrumentBus::sendToControllers(const QByteArray &text, bool expectReply)
{
    // The address is switched before ReplyPending is set, since setAddr() would refuse the switch
    // afterwards.
    link->setAddr(ControllerAddress);
    if (expectReply) {
        link->ReplyPending = true;
        setHold(Hold::Pending);
        awaitedCh = Wire::commandChannel(text);
        awaitedSince = Clock::nowMSecs();
        gaveUp = false;
    }
    link->setEos(ControllerEos);
    link->setEoi(ControllerEoi);
    return link->send(text.constData());
}

bool InstrumentBus::sendShutter(quint8 stateByte)
{
    select(ShutterAddress, ShutterEos, ShutterEoi);
    const QByteArray command = Wire::shutterCommand(stateByte);
    // Sent raw because the state byte is 0 when no shutter is open, and a zero byte would end the
    // text in send().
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
    // Tested apart from the branches below so that a command given up for an edge also marks its
    // unit silent.
    if (heldRuns == ReplyTimeoutRuns)
        noteSilent(true);
    if (state == Hold::Pending && heldRuns >= ReplyTimeoutRuns) {
        qCDebug(lcBus) << "no answer on the bus within" << ReplyTimeoutRuns
                       << "runs, the shutter may"
                       << "go, the next read waits up to" << LateGraceRuns
                       << "runs for a late answer";
        link->ReplyPending = false;
        state = Hold::Late;
        emit timedOut(awaitedCh);
    } else if (state == Hold::Late && gaveUp && heldRuns == ReplyTimeoutRuns) {
        emit timedOut(awaitedCh);
    } else if (state == Hold::Late && heldRuns >= ReplyTimeoutRuns + LateGraceRuns) {
        qCDebug(lcBus) << "no late answer on the bus, it is free again";
        setHold(Hold::Free);
    }
}

void InstrumentBus::take(int, const QByteArray &line)
{
    // The answer to one of the link's own queries, asked before the command awaited now.
    if (link->lastLineAnsweredQuery()) {
        last = Line::Other;
        // GPIB::deliver() has cleared the flag for this line; it is set again while a controller's
        // answer is still due, and the hold goes on.
        link->ReplyPending = state == Hold::Pending;
        return;
    }
    const bool reply = isControllerReply(line);
    // Any other line ends the wait: the adapter answers one command at a time, so it is the
    // answer to the command outstanding.
    switch (state) {
    case Hold::Pending:
        last = reply ? Line::Answer : Line::Other;
        noteAnswerTime();
        noteSilent(false);
        break;
    case Hold::Late:
        // An answer given up for an edge that still came within the time-out: the unit is
        // slow, not silent.
        if (heldRuns < ReplyTimeoutRuns) {
            noteAnswerTime();
            noteSilent(false);
        }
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
