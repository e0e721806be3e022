#include "app/looks.h"
#include "app/mbemain.h"
#include "app/paneltext.h"
#include "base/clock.h"
#include "base/logging.h"
#include "bus/gpib.h"
#include "bus/instrumentbus.h"
#include "bus/wire.h"
#include "chart/tshow.h"
#include "core/numbertext.h"
#include "core/ramprule.h"
#include "station/stationmodel.h"
#include "store/conditions.h"

#include <QBuffer>
#include <QLineEdit>
#include <QStatusBar>
#include <QTextStream>
#include <QTimer>

#include <cmath>
#include <cstring>

namespace {

using PanelText::general;
using PanelText::MessageMSecs;

const QString NoValue = QStringLiteral("----.-");
// What a set-point label shows before its channel's first ramp step: the form's text.
const QString NoSetPoint = QStringLiteral("0.0");

QString readingText(const StationModel::Reading &reading)
{
    return std::isnan(reading.value) ? NoValue : general(reading.value);
}

} // namespace

// ---- Temperature controller link and poll cycle ----

bool MBEMain::SndTMPCtrl(char *cmd, int size, bool addCheck, bool expectReply)
{
    if (!Gpib->isConnected()) {
        if (!LinkDownReported)
            qCDebug(lcBus) << "not connected";
        LinkDownReported = true;
        return false;
    }
    if (addCheck) {
        const int n = int(strnlen(cmd, size_t(size)));
        if (n >= size - 1)
            return false;
        cmd[n] = Bus->model().checkByte(QByteArray(cmd, n));
        cmd[n + 1] = 0;
    }
    return Bus->sendToControllers(QByteArray(cmd), expectReply);
}

bool MBEMain::RequestTMP(int ch)
{
    char buffer[1000] = {};
    const QByteArray cmd = Bus->model().readCommand(ch);
    std::memcpy(buffer, cmd.constData(), size_t(cmd.size()));
    return SndTMPCtrl(buffer, int(sizeof buffer), false, true);
}

bool MBEMain::SetTMP(int ch, double sp)
{
    char buffer[1000] = {};
    const QByteArray cmd = Bus->model().setPointBody(ch, sp);
    if (cmd.isEmpty() || cmd.size() >= int(sizeof buffer))
        return false;
    std::memcpy(buffer, cmd.constData(), size_t(cmd.size()));
    const bool sent = SndTMPCtrl(buffer, int(sizeof buffer), true, true);
    if (sent)
        RecordSetPointSent(ch, sp);
    return sent;
}

void MBEMain::newData(int, const QByteArray &data)
{
    // The bus has already taken this line: only the answer to the read awaited now is shown.
    RecordReply(data);
    const InstrumentBus::Line line = Bus->lastLine();
    if (line == InstrumentBus::Line::Other)
        return;
    TMPReply = data;
    if (line == InstrumentBus::Line::Answer && TMPPhase == Await) {
        TMPAnswer = data;
        TMPPhase = Show;
    }
}

void MBEMain::WatchTMP()
{
    if (!TMPCtrlActive->isChecked())
        return;
    Bus->tick();
    switch (TMPPhase) {
    case Request:
        if (CellActive[TMPCh]) {
            if (!Bus->canSend()) {
                // No adapter, no answer to wait for: the cycle keeps its pace.
                TMPAnswer = "ER";
                TMPPhase = Show;
            } else {
                switch (Bus->turn(TMPCh)) {
                case InstrumentBus::Turn::Go:
                    if (RequestTMP(TMPCh)) {
                        TMPPhase = Await;
                        TMPReqTick = TMPTick;
                        PaintDueChart();
                    }
                    break;
                case InstrumentBus::Turn::Wait:
                    break;
                case InstrumentBus::Turn::PassBy:
                    // Not read in this gap between shutter changes: shown as not read, never
                    // with its last value.
                    NoteNotRead(TMPCh);
                    TMPAnswer = "ER";
                    TMPPhase = Show;
                    break;
                }
            }
        } else {
            StationModel::Reading none;
            none.msecs = Clock::nowMSecs();
            Model->setReading(TMPCh, none);
            TMPPhase = Ramp;
        }
        break;
    case Await:
        if (TMPReqTick == TMPTick) {
            qCDebug(lcPoll) << "no answer from channel" << TMPCh << "- timed out";
            TMPReply = "ER";
            TMPAnswer = TMPReply;
            TMPPhase = Show;
        } else if (!Bus->canSend()) {
            qCDebug(lcPoll) << "adapter gone while channel" << TMPCh << "was read";
            TMPAnswer = "ER";
            TMPPhase = Show;
        }
        break;
    case Show: {
        StationModel::Reading reading;
        reading.msecs = Clock::nowMSecs();
        reading.valid = Wire::hasValue(TMPAnswer);
        // The value as the label shows it, which the record and a ramp's start take.
        if (!Wire::isErrorReply(TMPAnswer))
            reading.value = NumberText::value(general(Wire::replyValue(TMPAnswer)));
        Model->setReading(TMPCh, reading);
        // With the reply itself, so a long run can check each value came from its own unit.
        qCDebug(lcPoll) << "channel" << TMPCh << "shows" << readingText(reading) << "reply"
                        << TMPAnswer.toHex();
        if (reading.valid)
            NotReadNoted[TMPCh] = false;
        TMPPhase = Ramp;
        break;
    }
    case Ramp:
        // The turn moves on at every visit, also while no ramp runs, so a new ramp's first set
        // point comes on its channel's next turn.
        if (AnyCellRunning() && !RampStep(RampCh) && RampTick != TMPTick)
            break;
        RampCh = (RampCh + 1) % CDegLabels.size();
        RampTick = TMPTick;
        TMPPhase = Next;
        break;
    case Next:
        if (++TMPCh >= CDegLabels.size()) {
            // A cycle without a read (no channel in use, no adapter) still shows the last.
            PaintDueChart();
            WriteTMPRecord();
            RecordReadings();
            TMPCh = 0;
            PollCycleEnded();
        }
        TMPPhase = Request;
        break;
    default:
        break;
    }
    if (++TMPTick > PollTimeoutRuns - 1)
        TMPTick = 0;
    if (TMPTick % 10 == 0) {
        ShowElapsed();
        StartWhenRead();
    }
}

// ---- Cell panel ----

void MBEMain::SetupCellPanel()
{
    ActiveText = tr("Active");
    NotInUseText = tr("NotInUse");
    RunText = tr("Run");
    StopText = tr("Stop");
    CNameLabels = {CName01, CName02, CName03, CName04, CName05, CName06, CName07, CName08, CName09};
    TCActiveButtons = {TCActive01, TCActive02, TCActive03, TCActive04, TCActive05,
                       TCActive06, TCActive07, TCActive08, TCActive09};
    CDegLabels = {CDeg01, CDeg02, CDeg03, CDeg04, CDeg05, CDeg06, CDeg07, CDeg08, CDeg09};
    TDegEdits = {TDeg01, TDeg02, TDeg03, TDeg04, TDeg05, TDeg06, TDeg07, TDeg08, TDeg09};
    DTimeEdits = {DTime01, DTime02, DTime03, DTime04, DTime05, DTime06, DTime07, DTime08, DTime09};
    RunTButtons = {RunT01, RunT02, RunT03, RunT04, RunT05, RunT06, RunT07, RunT08, RunT09};
    SDegLabels = {SDeg01, SDeg02, SDeg03, SDeg04, SDeg05, SDeg06, SDeg07, SDeg08, SDeg09};
    ETimeLabels = {ETime01, ETime02, ETime03, ETime04, ETime05, ETime06, ETime07, ETime08, ETime09};

    for (const QString &name : qAsConst(CellNames))
        Tshow->addSeries(name, true, -1, -1, -1);

    for (int ch = 0; ch < CNameLabels.size(); ++ch) {
        CellRunning.append(false);
        NotReadNoted.append(false);
        RampNextTime.append(0);
        RampStart.append(0);
        RampRate.append(0.0);
        RampNextSP.append(0.0);
        Looks::apply(TCActiveButtons[ch], true, ActiveText, NotInUseText);
        CellActive.append(true);
        Looks::apply(RunTButtons[ch], false, StopText, RunText);
        CNameLabels[ch]->setText(CellNames[ch]);
        connect(TCActiveButtons[ch], SIGNAL(clicked()), this, SLOT(ActivateCell()),
                Qt::UniqueConnection);
        connect(RunTButtons[ch], SIGNAL(clicked()), this, SLOT(RunStopTControll()),
                Qt::UniqueConnection);
    }
    for (int ch = 0; ch < CNameLabels.size(); ++ch) {
        const QString stored = Cond->value(QStringLiteral("ActiveF") + QString::number(ch));
        if (stored == QLatin1String("InActive"))
            CellActive[ch] = false;
        else if (stored == QLatin1String("Active"))
            CellActive[ch] = true;
        ShowCellActive(ch);
    }
    // The poll writes each reading into the model; the label shows it from there.
    connect(Model, &StationModel::readingChanged, this, [this](int ch) {
        if (QLabel *label = CDegLabels.value(ch))
            label->setText(readingText(Model->reading(ch)));
    });

    TMPTick = 99;
    TMPReqTick = -1;
    TMPCh = 0;
    TMPPhase = Request;
    TMPReply.clear();
    TMPAnswer.clear();
    RampCh = 0;
    RampTick = -1;
    TMPTimer = new QTimer;
    TMPTimer->setInterval(10);
    connect(TMPTimer, SIGNAL(timeout()), this, SLOT(WatchTMP()), Qt::UniqueConnection);
    connect(Gpib, SIGNAL(dataReady(int, QByteArray)), this, SLOT(newData(int, QByteArray)),
            Qt::UniqueConnection);
    TMPTimer->start();
    ShowUnreadableLimits();
}

void MBEMain::ActivateCell()
{
    const int ch = TCActiveButtons.indexOf(qobject_cast<QToolButton *>(sender()));
    if (ch < 0)
        return;
    CellActive[ch] = !CellActive[ch];
    Cond->setValue(QStringLiteral("ActiveF") + QString::number(ch),
                   CellActive[ch] ? QStringLiteral("Active") : QStringLiteral("InActive"));
    ShowCellActive(ch);
    LogEvent(CellActive[ch] ? RecordEvent::Kind::ChannelInUse : RecordEvent::Kind::ChannelOutOfUse,
             RecordEvent::Source::Operator, ch);
}

void MBEMain::ShowCellActive(int ch)
{
    Looks::apply(TCActiveButtons[ch], CellActive[ch], ActiveText, NotInUseText);
    Model->setInUse(ch, CellActive[ch]);
    Bus->setChannelsInUse(CellActive);
}

void MBEMain::RunStopTControll()
{
    const int ch = RunTButtons.indexOf(qobject_cast<QToolButton *>(sender()));
    if (ch >= 0 && CellActive[ch]) {
        CellSource = RecordEvent::Source::Operator;
        RunStopCell(ch);
        CellSource = RecordEvent::Source::Program;
    }
}

void MBEMain::RunStopCell(int ch)
{
    if (CellRunning[ch]) {
        const double given = Model->ramp(ch).setPoint;
        LogEvent(RecordEvent::Kind::RampStopped, CellSource, ch,
                 std::isnan(given) ? NoSetPoint : general(given));
        StopCell(ch);
        return;
    }
    const double tgt = NumberText::value(TDegEdits[ch]->text());
    const double dur = NumberText::value(DTimeEdits[ch]->text());
    // The ramp's first set point is measured from the channel's reading, as its label shows
    // it: what this channel's controller last answered, not the form's placeholder, "----.-" or
    // a value after a fault.
    const StationModel::Reading reading = Model->reading(ch);
    const double cur = reading.valid ? reading.value : NAN;
    const RampRule::Limits limits = LimitsOf(ch);
    const RampRule::Verdict verdict = RampRule::judge(limits, cur, tgt, dur);
    if (verdict.refusal != RampRule::Refusal::None) {
        // A refused start leaves the channel stopped, and its button shows it (the runner has
        // already ended any ramp it replaces); a step's refusal stays in the run's report.
        const QString message = RefusalMessage(ch, verdict);
        statusbar->showMessage(message, MessageMSecs);
        LogEvent(RecordEvent::Kind::RampRefused, CellSource, ch, TDegEdits[ch]->text(), message);
        if (CellSource == RecordEvent::Source::Program)
            Recorder.addRefusal(ch, RampRule::reason(ch, limits, verdict, tgt, dur));
        StopCell(ch);
        return;
    }
    const double rate = verdict.rate;
    const qint64 now = Clock::nowMSecs();
    RampStart[ch] = now;
    RampNextTime[ch] = now;
    RampRate[ch] = rate;
    RampNextSP[ch] = cur + rate;
    CellRunning[ch] = true;
    Model->startRamp(ch, tgt, RampNextSP[ch]);
    Looks::apply(RunTButtons[ch], true, StopText, RunText);
    RampSource[ch] = CellSource;
    LogEvent(RecordEvent::Kind::RampStarted, CellSource, ch, general(tgt),
             QStringLiteral("from %1 over %2 min").arg(general(cur), general(dur)));
}

RampRule::Limits MBEMain::LimitsOf(int ch) const
{
    RampRule::Limits limits;
    limits.maxSetPoint = MaxSetPoint.value(ch, NAN);
    limits.maxRate = RiseRateLimit.value(ch, limits.maxRate);
    limits.setPointText = MaxSetPointText.value(ch);
    limits.rateText = MaxRateText.value(ch);
    return limits;
}

QString MBEMain::RefusalMessage(int ch, const RampRule::Verdict &verdict) const
{
    const RampRule::Limits limits = LimitsOf(ch);
    switch (verdict.refusal) {
    case RampRule::Refusal::None:
        break;
    case RampRule::Refusal::BadDuration:
        return tr("Setting time [%1] for the cell [%2:%3] is not correct.")
            .arg(general(NumberText::value(DTimeEdits[ch]->text())))
            .arg(ch)
            .arg(CellNames[ch]);
    case RampRule::Refusal::AboveLimit:
        return LimitMessage(ch);
    case RampRule::Refusal::UnknownStart:
        return tr("The current temperature of the cell [%1:%2] is not known; the ramp can not "
                  "start.")
            .arg(ch)
            .arg(CellNames[ch]);
    case RampRule::Refusal::SetPointUnreadable:
    case RampRule::Refusal::RateUnreadable:
        return UnreadableLimitMessage(ch);
    case RampRule::Refusal::TooFast:
        return tr("The temperature rise up rate should be less than %1 deg-C per min for the "
                  "cell [%2:%3].")
            .arg(general(limits.maxRate))
            .arg(ch)
            .arg(CellNames[ch]);
    }
    return QString();
}

QString MBEMain::UnreadableLimitMessage(int ch) const
{
    const bool setPoint = !MaxSetPointText.value(ch).isNull();
    return tr("The setting %1 is \"%2\", not a usable limit: the cell [%3:%4] can not be ramped "
              "up.")
        .arg(setPoint ? RampRule::setPointKey(ch) : RampRule::rateKey(ch),
             setPoint ? MaxSetPointText.value(ch) : MaxRateText.value(ch))
        .arg(ch)
        .arg(CellNames[ch]);
}

void MBEMain::ShowUnreadableLimits()
{
    QStringList messages;
    for (int ch = 0; ch < CellNames.size(); ++ch) {
        if (MaxSetPointText.value(ch).isNull() && MaxRateText.value(ch).isNull())
            continue;
        messages << UnreadableLimitMessage(ch);
        qCDebug(lcSettings).noquote() << messages.last();
    }
    // Kept until another message replaces it.
    if (!messages.isEmpty())
        statusbar->showMessage(messages.join(QLatin1Char(' ')));
}

bool MBEMain::AboveLimit(int ch, double tgt) const
{
    return !std::isnan(MaxSetPoint.value(ch, NAN)) && tgt > MaxSetPoint[ch];
}

QString MBEMain::LimitMessage(int ch) const
{
    return tr("The target temperature should not exceed %1 deg-C for the cell [%2:%3].")
        .arg(general(MaxSetPoint[ch]))
        .arg(ch)
        .arg(CellNames[ch]);
}

void MBEMain::StopCell(int ch)
{
    CellRunning[ch] = false;
    Model->stopRamp(ch);
    Looks::apply(RunTButtons[ch], false, StopText, RunText);
}

bool MBEMain::RampStep(int ch)
{
    const qint64 now = Clock::nowMSecs();
    if (!CellRunning[ch])
        return true;
    // While the link is down the step is neither sent nor counted as done: it follows once the
    // link is back, missed steps one per cycle as after a late turn.
    if (!Bus->canSend())
        return true;
    if (Bus->busy())
        return false;
    if (now <= RampNextTime[ch])
        return true;
    switch (Bus->turn(ch)) {
    case InstrumentBus::Turn::Go:
        break;
    case InstrumentBus::Turn::Wait:
        // Its answer would not come before the next shutter change: the step waits for it, as
        // for a busy bus.
        return false;
    case InstrumentBus::Turn::PassBy:
        // The step follows in a later gap, missed steps one per cycle as after a late turn.
        NoteNotRead(ch);
        return true;
    }
    double sp = RampNextSP[ch];
    const double tgt = NumberText::value(TDegEdits[ch]->text());
    // A target edited beyond the channel's limit is refused as at the start: the ramp stops
    // and the controller keeps the set point it has.
    const auto stop = [&](const QString &message) {
        statusbar->showMessage(message, MessageMSecs);
        LogEvent(RecordEvent::Kind::RampStopped, RecordEvent::Source::Station, ch, general(tgt),
                 message);
        StopCell(ch);
    };
    if (AboveLimit(ch, tgt)) {
        stop(LimitMessage(ch));
        return true;
    }
    if (RampRate[ch] > 0)
        sp = qMin(sp, tgt);
    else if (RampRate[ch] < 0)
        sp = qMax(sp, tgt);
    // Nor may a falling ramp whose target was edited upwards rise on a channel whose limit
    // cannot be read.
    const RampRule::Limits limits = LimitsOf(ch);
    if ((!limits.setPointText.isNull() || !limits.rateText.isNull()) &&
        sp > RampNextSP[ch] - RampRate[ch]) {
        stop(UnreadableLimitMessage(ch));
        return true;
    }
    SetTMP(ch, sp);
    SDegLabels[ch]->setText(general(sp));
    const bool reached = (RampRate[ch] > 0 && sp >= tgt) || (RampRate[ch] < 0 && sp <= tgt);
    if (!reached) {
        RampNextSP[ch] += RampRate[ch];
        RampNextTime[ch] += 60000;
    }
    Model->stepRamp(ch, tgt, sp, RampNextSP[ch]);
    if (reached) {
        LogEvent(RecordEvent::Kind::RampFinished, RampSource.value(ch), ch, general(sp));
        StopCell(ch);
    }
    return true;
}

bool MBEMain::AnyCellRunning()
{
    return CellRunning.contains(true);
}

void MBEMain::ShowElapsed()
{
    const qint64 now = Clock::nowMSecs();
    for (int ch = 0; ch < CellRunning.size(); ++ch)
        if (CellRunning[ch])
            ETimeLabels[ch]->setText(
                QString::asprintf("%7.2f", double(now - RampStart[ch]) / 1000 / 60));
}

// The operator learns once, until the channel is read again, why a channel in use is not read
// while the program runs; a ramp on it waits for the same reason.
void MBEMain::NoteNotRead(int ch)
{
    if (NotReadNoted[ch])
        return;
    NotReadNoted[ch] = true;
    QString message;
    QString detail;
    if (Bus->unitSilent(ch)) {
        const QString timeout = general(Bus->readTimeoutMSecs() / 1000.0);
        message = tr("The controller of the cell [%1:%2] did not answer; it is read again when "
                     "the program leaves %3 s between shutter changes.")
                      .arg(ch)
                      .arg(CellNames[ch], timeout);
        detail = QStringLiteral("no answer to its last command; read again in a gap of %1 s "
                                "between shutter changes")
                     .arg(timeout);
    } else {
        const QString answer = QString::number(Bus->answerMSecs(ch));
        message = tr("The controller of the cell [%1:%2] answers in %3 ms, slower than the "
                     "program's steps; it is not read between these shutter changes.")
                      .arg(ch)
                      .arg(CellNames[ch], answer);
        detail = QStringLiteral("answers in %1 ms, more than the gap between shutter changes")
                     .arg(answer);
    }
    if (CellRunning[ch])
        detail += QStringLiteral("; its ramp waits");
    statusbar->showMessage(message, MessageMSecs);
    LogEvent(RecordEvent::Kind::ChannelNotRead, RecordEvent::Source::Station, ch, QString(),
             detail);
}

// A repaint of the chart holds the GUI thread for milliseconds on a large screen. It is asked
// for right after a read has gone out, so it runs while the controller answers and not in the
// poll's own time; and as reads keep clear of shutter changes, so do the chart's repaints. A
// cycle without a read asks for it at its end.
void MBEMain::PaintDueChart()
{
    if (!ChartPaintDue)
        return;
    ChartPaintDue = false;
    Tshow->update();
}

// ---- Temperature record ----

// The line is formatted first and appended in one piece: on a full disk it is either written
// whole or not at all, so a torn line never glues itself to the next.
void MBEMain::WriteTMPRecord()
{
    QByteArray line;
    QBuffer buffer(&line);
    buffer.open(QIODevice::WriteOnly | QIODevice::Text);
    QTextStream out(&buffer);
    const double t = double(Clock::nowMSecs() - StartMSecs) / 1000.0;
    // With the measured source the chart gets the readings instead (RecordReadings).
    const bool chartGenerated = Settings.chartSource == StationSettings::ChartSource::Generated;
    out << t;
    for (int ch = 0; ch < CDegLabels.size(); ++ch) {
        const double value =
            std::sin((0.2 * ch + 1.0) * (t / 60 * 3.14)) * (50 + 10 * ch) + 500 - 30 * ch;
        out << '\t' << value;
        if (chartGenerated)
            Tshow->newT(ch, t, value);
    }
    if (chartGenerated)
        ChartPaintDue = true;
    out << '\n';
    out.flush();
    AppendRecordLine(QStringLiteral("TemperatureRec.dat"), line);
}
