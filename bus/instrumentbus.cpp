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
    : QObject(parent), m_link(gpib), m_controllers(std::move(model))
{
    m_link->setLineTaker(this);
    connect(m_link, SIGNAL(linkChanged(bool)), this, SLOT(linkChanged(bool)), Qt::UniqueConnection);
}

InstrumentBus::~InstrumentBus()
{
    m_link->setLineTaker(nullptr);
}

bool InstrumentBus::canSend() const
{
    return m_link->canSend();
}

bool InstrumentBus::busy() const
{
    return m_state != Hold::Free || m_link->ReplyPending;
}

bool InstrumentBus::mayAwaitReply() const
{
    return m_link->canSend() && !busy();
}

InstrumentBus::Turn InstrumentBus::turn(int ch) const
{
    if (!mayAwaitReply())
        return Turn::Wait;
    if (m_edgeMSecs < 0)
        return Turn::Go;
    const qint64 gap = m_edgeMSecs - Clock::nowMSecs();
    if (gap <= 0)
        return Turn::Wait;
    if (unitSilent(ch))
        return gap > m_readTimeout + RunMSecs ? Turn::Go : Turn::PassBy;
    const int answer = answerMSecs(ch);
    if (gap > answer)
        return Turn::Go;
    // Too late in this gap: a unit that fits a whole gap waits for the next one.
    const qint64 whole = m_edgeMSecs - m_gapStartMSecs;
    if (whole > answer)
        return Turn::Wait;
    if (anyUnitFits(whole))
        return Turn::PassBy;
    // No unit in use fits a whole gap, and the poll would stop for the whole program: the
    // first command goes anyway, right as the gap begins, so the change after it is late by
    // that one answer at most and the lateness does not add up from gap to gap.
    const bool gapBegins = Clock::nowMSecs() - m_gapStartMSecs <= 2 * RunMSecs;
    return !m_sentSinceEdge && gapBegins ? Turn::Go : Turn::Wait;
}

bool InstrumentBus::anyUnitFits(qint64 gap) const
{
    for (int ch = 0; ch < m_channelsInUse.size(); ++ch)
        if (m_channelsInUse[ch] && !unitSilent(ch) && gap > answerMSecs(ch))
            return true;
    return false;
}

void InstrumentBus::setNextEdge(qint64 msecs)
{
    if (msecs != m_edgeMSecs) {
        m_sentSinceEdge = false;
        m_gapStartMSecs = Clock::nowMSecs();
    }
    m_edgeMSecs = msecs;
}

void InstrumentBus::setChannelsInUse(const QVector<bool> &inUse)
{
    m_channelsInUse = inUse;
}

void InstrumentBus::setReadTimeoutMSecs(int msecs)
{
    m_readTimeout = msecs;
}

int InstrumentBus::answerMSecs(int ch) const
{
    const auto longest = [](const QVector<int> &times) {
        int msecs = -1;
        for (int t : times)
            msecs = qMax(msecs, t);
        return msecs;
    };
    int msecs = longest(m_answerTimes.value(ch));
    if (msecs < 0) {
        for (const QVector<int> &times : m_answerTimes) {
            const int unit = longest(times);
            if (unit >= 0 && (msecs < 0 || unit < msecs))
                msecs = unit;
        }
    }
    return qMax(MinAnswerMSecs, qMax(msecs, 0) + RunMSecs);
}

bool InstrumentBus::adapterReading() const
{
    return m_state == Hold::Pending ||
           (m_state == Hold::Late && Clock::nowMSecs() - m_awaitedSince < m_readTimeout + RunMSecs);
}

bool InstrumentBus::letShutterPass()
{
    if (m_state != Hold::Pending || !m_link->ReplyPending)
        return false;
    qCDebug(lcBus) << "shutter edge due: the shutter command passes the answer awaited from "
                      "channel"
                   << m_awaitedCh;
    m_link->ReplyPending = false;
    return true;
}

bool InstrumentBus::isAwaitedAnswer(const QByteArray &line) const
{
    return m_awaitingSetPoint ? m_controllers->answersSetPoint(line)
                              : m_controllers->answersRead(line);
}

void InstrumentBus::noteSilent(bool silent)
{
    if (m_awaitedCh < 0)
        return;
    if (m_silentUnits.size() <= m_awaitedCh)
        m_silentUnits.resize(m_awaitedCh + 1);
    m_silentUnits[m_awaitedCh] = silent;
}

void InstrumentBus::noteAnswerTime()
{
    if (m_awaitedCh < 0)
        return;
    const int msecs =
        int(qMin<qint64>(Clock::nowMSecs() - m_awaitedSince, ReplyTimeoutRuns * RunMSecs));
    if (m_answerTimes.size() <= m_awaitedCh) {
        m_answerTimes.resize(m_awaitedCh + 1);
        m_nextSample.resize(m_awaitedCh + 1);
    }
    QVector<int> &times = m_answerTimes[m_awaitedCh];
    int &next = m_nextSample[m_awaitedCh];
    if (times.size() < AnswerSamples)
        times.append(msecs);
    else
        times[next] = msecs;
    next = (next + 1) % AnswerSamples;
}

bool InstrumentBus::shutterMaySend() const
{
    return m_link->curAddr == ShutterAddress || !m_link->ReplyPending;
}

bool InstrumentBus::sendToControllers(const QByteArray &text, bool expectReply)
{
    m_link->setAddr(m_controllers->address());
    if (expectReply) {
        m_link->ReplyPending = true;
        setHold(Hold::Pending);
        m_awaitedCh = m_controllers->commandChannel(text);
        m_awaitingSetPoint = text != m_controllers->readCommand(m_awaitedCh);
        m_awaitedSince = Clock::nowMSecs();
        m_sentSinceEdge = true;
    }
    m_link->setEos(m_controllers->eos());
    m_link->setEoi(m_controllers->eoi());
    return m_link->send(text.constData());
}

bool InstrumentBus::sendShutter(quint8 stateByte)
{
    // A layer's thickness is the time between two of these: the command and the settings it
    // needs leave in one write, at once.
    m_link->beginFrame();
    select(ShutterAddress, ShutterEos, ShutterEoi);
    const QByteArray command = Wire::shutterCommand(stateByte);
    const bool written = m_link->writeRaw(command.constData(), command.size());
    return m_link->endFrame() && written;
}

void InstrumentBus::tick()
{
    if (m_state == Hold::Free)
        return;
    if (!m_link->canSend()) {
        qCDebug(lcBus) << "adapter connection gone, nothing more awaited on the bus";
        m_link->ReplyPending = false;
        setHold(Hold::Free);
        return;
    }
    ++m_heldRuns;
    if (m_state == Hold::Pending && m_heldRuns >= ReplyTimeoutRuns) {
        qCDebug(lcBus) << "no answer on the bus within" << ReplyTimeoutRuns
                       << "runs, the shutter may"
                       << "go, the next read waits up to" << LateGraceRuns
                       << "runs for a late answer";
        noteSilent(true);
        m_link->ReplyPending = false;
        m_state = Hold::Late;
        emit timedOut(m_awaitedCh);
    } else if (m_state == Hold::Late && m_heldRuns >= ReplyTimeoutRuns + LateGraceRuns) {
        qCDebug(lcBus) << "no late answer on the bus, it is free again";
        setHold(Hold::Free);
    }
}

void InstrumentBus::takeLine(const QByteArray &line, bool answersQuery)
{
    // The answer to one of the link's own queries, asked before the command awaited now.
    if (answersQuery) {
        m_last = Line::Other;
        m_link->ReplyPending = m_state == Hold::Pending;
        return;
    }
    // Any other line frees the bus address, so a shutter command may go, also where the line
    // answers nothing.
    m_link->ReplyPending = false;
    const bool answer =
        m_state != Hold::Free ? isAwaitedAnswer(line) : m_controllers->answersRead(line);
    if (!answer) {
        // A blank line, junk, or a reply of another kind: it answers nothing, so the wait goes
        // on, in the grace too.
        if (m_state != Hold::Free)
            qCDebug(lcBus) << "line ignored, no answer to the command awaited:" << line.toHex();
        m_last = Line::Other;
        return;
    }
    if (m_state == Hold::Pending) {
        m_last = Line::Answer;
        noteAnswerTime();
        noteSilent(false);
    } else {
        if (m_state == Hold::Late)
            qCDebug(lcBus) << "late answer on the bus kept, not shown";
        m_last = Line::LateReply;
    }
    setHold(Hold::Free);
}

void InstrumentBus::takeReconnect()
{
    // The new connection starts with nothing awaited on the link.
    m_link->ReplyPending = false;
}

void InstrumentBus::linkChanged(bool up)
{
    // A lost connection carries no more answers; the next one starts with nothing awaited.
    if (!up)
        setHold(Hold::Free);
}

void InstrumentBus::select(int address, int eos, int eoi)
{
    m_link->setAddr(address);
    m_link->setEos(eos);
    m_link->setEoi(eoi);
}

void InstrumentBus::setHold(Hold hold)
{
    m_state = hold;
    m_heldRuns = 0;
}
