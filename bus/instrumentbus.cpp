#include "bus/instrumentbus.h"

#include "base/clock.h"
#include "base/logging.h"
#include "bus/enqcontrollermodel.h"
#include "bus/wire.h"

InstrumentBus::InstrumentBus(GPIB *gpib, QObject *parent)
    : InstrumentBus(gpib, std::make_unique<EnqControllerModel>(), parent)
{
}

InstrumentBus::InstrumentBus(GPIB *gpib, std::unique_ptr<ControllerModel> model, QObject *parent)
    : QObject(parent), link(gpib), controllers(std::move(model))
{
    link->setLineTaker(this);
    connect(link, SIGNAL(linkChanged(bool)), this, SLOT(linkChanged(bool)), Qt::UniqueConnection);
}

InstrumentBus::~InstrumentBus()
{
    link->setLineTaker(nullptr);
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

InstrumentBus::Turn InstrumentBus::turn(int ch) const
{
    if (!mayAwaitReply())
        return Turn::Wait;
    if (edgeMSecs < 0)
        return Turn::Go;
    const qint64 gap = edgeMSecs - Clock::nowMSecs();
    if (gap <= 0)
        return Turn::Wait;
    if (unitSilent(ch))
        return gap > readTimeout + RunMSecs ? Turn::Go : Turn::PassBy;
    const int answer = answerMSecs(ch);
    if (gap > answer)
        return Turn::Go;
    // Too late in this gap: a unit that fits a whole gap waits for the next one.
    const qint64 whole = edgeMSecs - gapStartMSecs;
    if (whole > answer)
        return Turn::Wait;
    if (anyUnitFits(whole))
        return Turn::PassBy;
    // No unit in use fits a whole gap, and the poll would stop for the whole program: the
    // first command goes anyway, right as the gap begins, so the change after it is late by
    // that one answer at most and the lateness does not add up from gap to gap.
    const bool gapBegins = Clock::nowMSecs() - gapStartMSecs <= 2 * RunMSecs;
    return !sentSinceEdge && gapBegins ? Turn::Go : Turn::Wait;
}

bool InstrumentBus::anyUnitFits(qint64 gap) const
{
    for (int ch = 0; ch < channelsInUse.size(); ++ch)
        if (channelsInUse[ch] && !unitSilent(ch) && gap > answerMSecs(ch))
            return true;
    return false;
}

void InstrumentBus::setNextEdge(qint64 msecs)
{
    if (msecs != edgeMSecs) {
        sentSinceEdge = false;
        gapStartMSecs = Clock::nowMSecs();
    }
    edgeMSecs = msecs;
}

void InstrumentBus::setChannelsInUse(const QVector<bool> &inUse)
{
    channelsInUse = inUse;
}

void InstrumentBus::setReadTimeoutMSecs(int msecs)
{
    readTimeout = msecs;
}

int InstrumentBus::answerMSecs(int ch) const
{
    const auto longest = [](const QVector<int> &times) {
        int msecs = -1;
        for (int t : times)
            msecs = qMax(msecs, t);
        return msecs;
    };
    int msecs = longest(answerTimes.value(ch));
    if (msecs < 0) {
        for (const QVector<int> &times : answerTimes) {
            const int unit = longest(times);
            if (unit >= 0 && (msecs < 0 || unit < msecs))
                msecs = unit;
        }
    }
    return qMax(MinAnswerMSecs, qMax(msecs, 0) + RunMSecs);
}

bool InstrumentBus::adapterReading() const
{
    return state == Hold::Pending ||
           (state == Hold::Late && Clock::nowMSecs() - awaitedSince < readTimeout + RunMSecs);
}

bool InstrumentBus::letShutterPass()
{
    if (state != Hold::Pending || !link->ReplyPending)
        return false;
    qCDebug(lcBus) << "shutter edge due: the shutter command passes the answer awaited from "
                      "channel"
                   << awaitedCh;
    link->ReplyPending = false;
    return true;
}

bool InstrumentBus::isAwaitedAnswer(const QByteArray &line) const
{
    return awaitingSetPoint ? controllers->answersSetPoint(line) : controllers->answersRead(line);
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
    if (awaitedCh < 0)
        return;
    const int msecs =
        int(qMin<qint64>(Clock::nowMSecs() - awaitedSince, ReplyTimeoutRuns * RunMSecs));
    if (answerTimes.size() <= awaitedCh) {
        answerTimes.resize(awaitedCh + 1);
        nextSample.resize(awaitedCh + 1);
    }
    QVector<int> &times = answerTimes[awaitedCh];
    int &next = nextSample[awaitedCh];
    if (times.size() < AnswerSamples)
        times.append(msecs);
    else
        times[next] = msecs;
    next = (next + 1) % AnswerSamples;
}

bool InstrumentBus::shutterMaySend() const
{
    return link->curAddr == ShutterAddress || !link->ReplyPending;
}

bool InstrumentBus::sendToControllers(const QByteArray &text, bool expectReply)
{
    link->setAddr(controllers->address());
    if (expectReply) {
        link->ReplyPending = true;
        setHold(Hold::Pending);
        awaitedCh = controllers->commandChannel(text);
        awaitingSetPoint = text != controllers->readCommand(awaitedCh);
        awaitedSince = Clock::nowMSecs();
        sentSinceEdge = true;
    }
    link->setEos(controllers->eos());
    link->setEoi(controllers->eoi());
    return link->send(text.constData());
}

bool InstrumentBus::sendShutter(quint8 stateByte)
{
    // A layer's thickness is the time between two of these: the command and the settings it
    // needs leave in one write, at once.
    link->beginFrame();
    select(ShutterAddress, ShutterEos, ShutterEoi);
    const QByteArray command = Wire::shutterCommand(stateByte);
    const bool written = link->writeRaw(command.constData(), command.size());
    return link->endFrame() && written;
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
        noteSilent(true);
        link->ReplyPending = false;
        state = Hold::Late;
        emit timedOut(awaitedCh);
    } else if (state == Hold::Late && heldRuns >= ReplyTimeoutRuns + LateGraceRuns) {
        qCDebug(lcBus) << "no late answer on the bus, it is free again";
        setHold(Hold::Free);
    }
}

void InstrumentBus::takeLine(const QByteArray &line, bool answersQuery)
{
    // The answer to one of the link's own queries, asked before the command awaited now.
    if (answersQuery) {
        last = Line::Other;
        link->ReplyPending = state == Hold::Pending;
        return;
    }
    // Any other line frees the bus address, so a shutter command may go, also where the line
    // answers nothing.
    link->ReplyPending = false;
    const bool answer =
        state != Hold::Free ? isAwaitedAnswer(line) : controllers->answersRead(line);
    if (!answer) {
        // A blank line, junk, or a reply of another kind: it answers nothing, so the wait goes
        // on, in the grace too.
        if (state != Hold::Free)
            qCDebug(lcBus) << "line ignored, no answer to the command awaited:" << line.toHex();
        last = Line::Other;
        return;
    }
    if (state == Hold::Pending) {
        last = Line::Answer;
        noteAnswerTime();
        noteSilent(false);
    } else {
        if (state == Hold::Late)
            qCDebug(lcBus) << "late answer on the bus kept, not shown";
        last = Line::LateReply;
    }
    setHold(Hold::Free);
}

void InstrumentBus::takeReconnect()
{
    // The new connection starts with nothing awaited on the link.
    link->ReplyPending = false;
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
