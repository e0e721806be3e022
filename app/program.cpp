#include "app/aline.h"
#include "app/looks.h"
#include "app/mbemain.h"
#include "app/paneltext.h"
#include "app/programpreviewwindow.h"
#include "app/runcomparisonwindow.h"
#include "base/clock.h"
#include "base/logging.h"
#include "bus/instrumentbus.h"
#include "core/programfile.h"
#include "core/programplan.h"
#include "core/programwalk.h"
#include "core/station.h"
#include "record/runreport.h"
#include "station/stationmodel.h"
#include "store/filereplacer.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

using PanelText::general;
using PanelText::MessageMSecs;

const QString Green = QStringLiteral("background-color: rgb(240, 255, 240);");
const QString Pink = QStringLiteral("background-color: rgb(255, 240, 240);");
const QString Blue = QStringLiteral("background-color: rgb(240, 250, 255);");
const QString NoCount = QStringLiteral("----");

// A column heading that may take two lines: a long translated channel name ("メインチャンバ")
// would otherwise widen its column of narrow fields until the table no longer fits the tab.
void wrapInTwoLines(QLabel *label)
{
    label->setWordWrap(true);
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    const int oneLine = metrics.horizontalAdvance(text);
    int width = oneLine / 2;
    while (width < oneLine &&
           metrics.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, text).height() >
               2 * metrics.lineSpacing())
        ++width;
    label->setMinimumWidth(width + 2 * label->frameWidth());
}

QString seconds(double s)
{
    return QString::asprintf("%6.1f", s);
}

// Made when first shown rather than at start: each builds its widgets and a file system model,
// some 5 ms the start-up need not wait for. It first opens in the program folder, made if
// missing; as it lives as long as the window, it later reopens wherever it was last used.
QFileDialog *newProgramDialog(QFileDialog::AcceptMode mode, const QString &dir)
{
    QDir().mkpath(dir);
    auto *dialog = new QFileDialog(nullptr, QString(), QString(), QString());
    dialog->setAcceptMode(mode);
    dialog->setDirectory(dir);
    dialog->setNameFilter(QStringLiteral("*.dat"));
    return dialog;
}

// Milliseconds from now until a step's planned end, for the end timer; a step of days is
// looked at again every hour.
int msecsUntil(double due, qint64 now)
{
    return int(std::min(3600000.0, std::max(0.0, std::ceil(due - double(now)))));
}

// The program table as the walk sees it.
QVector<ProgramWalk::Step> walkSteps(const QVector<aLine *> &rows)
{
    QVector<ProgramWalk::Step> steps;
    steps.reserve(rows.size());
    for (aLine *row : rows) {
        ProgramWalk::Step step;
        step.time = row->Time();
        step.group = row->Group();
        step.times = row->Times();
        for (int k = 0; k < row->NShutter() && k < Station::ShutterCount; ++k)
            if (row->State(k))
                step.shutters |= quint8(1u << k);
        steps.append(step);
    }
    return steps;
}

} // namespace

// ---- Table and runner ----

void MBEMain::SetupProgramPanel()
{
    ProgRunText = tr("Run");
    ProgStopText = tr("Stop");
    ProgResumeText = tr("Resume");
    ProgPauseText = tr("Pause");

    LineClipboard = new aLine;

    Program->setHorizontalSpacing(3);
    Program->setVerticalSpacing(4);
    AddHeader(Program, 0, 1, 1, Station::ShutterCount, tr("Cell Tmp. and Open/Close"), Green);
    AddHeader(Program, 0, 8, 1, 2, tr("Sub. Tmp."), Pink);
    AddHeader(Program, 0, 10, 1, 3, tr("Seq. Ctrl."), Blue);
    int column = AddHeader(Program, 1, 0, 1, 1, tr("Step"), Blue);
    for (int i = 0; i < Station::ShutterCount; ++i)
        column = AddHeader(Program, 1, column, 1, 1, CellNames.value(i), Green);
    column = AddHeader(Program, 1, column, 1, 1, tr("Main Ch"), Pink);
    column = AddHeader(Program, 1, column, 1, 1, tr("Pre Ch"), Pink);
    column = AddHeader(Program, 1, column, 1, 1, tr("Time[sec]"), Blue);
    column = AddHeader(Program, 1, column, 1, 1, tr("Group"), Blue);
    AddHeader(Program, 1, column, 1, 1, tr("Times"), Blue);
    for (int ch = 0; ch < Station::ChannelCount; ++ch)
        wrapInTwoLines(qobject_cast<QLabel *>(Program->itemAtPosition(1, ch + 1)->widget()));

    ProgLines.reserve(ProgramRows);
    for (int k = 0; k < ProgramRows; ++k) {
        auto *line = new aLine(Program, k + 2);
        ProgLines.append(line);
        line->SetStep(k + 1);
        connect(line, SIGNAL(copy()), this, SLOT(APCopy()), Qt::UniqueConnection);
        connect(line, SIGNAL(cut()), this, SLOT(APCut()), Qt::UniqueConnection);
        connect(line, SIGNAL(pasteUp()), this, SLOT(APPasteUp()), Qt::UniqueConnection);
        connect(line, SIGNAL(pasteDown()), this, SLOT(APPasteDown()), Qt::UniqueConnection);
        connect(line, SIGNAL(undo()), this, SLOT(APUndo()), Qt::UniqueConnection);
    }

    Looks::apply(ProgRun, false, ProgStopText, ProgRunText);
    ProgRunning = false;
    Looks::apply(ProgPause, false, ProgResumeText, ProgPauseText);
    ProgPaused = false;

    ProgTimer = new QTimer;
    ProgTimer->setInterval(10);
    ProgTimer->setTimerType(Qt::PreciseTimer);
    StepEndTimer = new QTimer;
    StepEndTimer->setSingleShot(true);
    StepEndTimer->setTimerType(Qt::PreciseTimer);

    connect(ProgRun, SIGNAL(clicked()), this, SLOT(APStart()), Qt::UniqueConnection);
    connect(ProgPause, SIGNAL(clicked()), this, SLOT(APPause()), Qt::UniqueConnection);
    connect(ProgTimer, SIGNAL(timeout()), this, SLOT(APOneTick()), Qt::UniqueConnection);
    connect(StepEndTimer, SIGNAL(timeout()), this, SLOT(APOneTick()), Qt::UniqueConnection);
    connect(ProgLoad, SIGNAL(clicked()), this, SLOT(APLoad()), Qt::UniqueConnection);
    connect(ProgSave, SIGNAL(clicked()), this, SLOT(APSave()), Qt::UniqueConnection);
    connect(ProgClear, SIGNAL(clicked()), this, SLOT(APClear()), Qt::UniqueConnection);
    connect(ProgCheck, SIGNAL(clicked()), this, SLOT(APCheck()), Qt::UniqueConnection);

    // The preview's button goes right after Save, in Save's own row; that row has no room
    // left while a program runs, so the comparison's goes to the tabs' free corner.
    ProgPreview = new QToolButton;
    ProgPreview->setObjectName(QStringLiteral("ProgPreview"));
    ProgPreview->setText(tr("Preview"));
    ProgPreview->setToolTip(tr("Draw the program as it will run (Ctrl+P)"));
    ProgPreview->setMaximumSize(ProgSave->maximumSize());
    ProgCompare = new QToolButton;
    ProgCompare->setObjectName(QStringLiteral("ProgCompare"));
    ProgCompare->setText(tr("Compare runs"));
    ProgCompare->setToolTip(tr("Hold this program's earlier runs against each other"));
    tabWidget->setCornerWidget(ProgCompare, Qt::TopRightCorner);
    for (QBoxLayout *box : ProgSave->parentWidget()->findChildren<QBoxLayout *>()) {
        const int at = box->indexOf(ProgSave);
        if (at >= 0) {
            box->insertWidget(at + 1, ProgPreview);
            break;
        }
    }
    connect(ProgCompare, SIGNAL(clicked()), this, SLOT(APCompare()), Qt::UniqueConnection);
    connect(ProgPreview, SIGNAL(clicked()), this, SLOT(APPreview()), Qt::UniqueConnection);
    auto *previewKey = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_P), this);
    previewKey->setObjectName(QStringLiteral("ProgPreviewShortcut"));
    connect(previewKey, SIGNAL(activated()), this, SLOT(APPreview()), Qt::UniqueConnection);

    ProgressLabel = new QLabel;
    ProgressLabel->setObjectName(QStringLiteral("ProgramProgress"));
    // Right of the link's, the alarms' and the broker's states, which are placed by index.
    statusbar->addPermanentWidget(ProgressLabel);
    ProgressLabel->hide();
    // After each tick has done its work, so it never stands between a step's end and its
    // shutters.
    connect(ProgTimer, &QTimer::timeout, this, &MBEMain::ShowProgress);
}

int MBEMain::AddHeader(QGridLayout *grid, int row, int column, int rowSpan, int columnSpan,
                       const QString &text, const QString &styleSheet)
{
    auto *label = new QLabel;
    label->setFrameShape(QFrame::StyledPanel);
    label->setAlignment(Qt::AlignHCenter);
    label->setText(text);
    label->setStyleSheet(styleSheet);
    grid->addWidget(label, row, column, rowSpan, columnSpan);
    return column + columnSpan;
}

void MBEMain::ShowRepCount()
{
    if (GroupTimes < 1) {
        DispCount01->setText(NoCount);
        DispCount02->setText(NoCount);
        return;
    }
    DispCount01->setText(QString::asprintf("%4d", GroupPass + 1));
    DispCount02->setText(QString::asprintf("%4d", GroupTimes));
}

void MBEMain::StopProgram()
{
    ProgressLabel->hide();
    ProgressAheadOf = {-1, -1};
    if (PreviewWindow)
        PreviewWindow->clearRun();
    ProgTimer->stop();
    StepEndTimer->stop();
    ProgRunning = false;
    Model->setProgramPosition(std::nullopt);
    Bus->setNextEdge(-1);
    Looks::apply(ProgRun, false, ProgStopText, ProgRunText);
}

void MBEMain::APStart()
{
    // The operator's Run or Stop takes the place of a start still waiting for the poll.
    ProgramAwaitsPoll = false;
    if (!RunWaitMessage.isEmpty() && statusbar->currentMessage() == RunWaitMessage)
        statusbar->clearMessage();
    RunWaitMessage.clear();
    if (ProgRunning) {
        StopProgram();
        EndRunRecord(RecordEvent::Kind::ProgramStopped, RecordEvent::Source::Operator,
                     RunRecord::End::Stopped);
        return;
    }
    if (!ProgramWithinLimits()) {
        // Each step that keeps the program from running, as a refusal of its ramp.
        for (const RampRule::StepRefusal &refusal : qAsConst(CheckRefusals))
            if (RampRule::refusesProgram(refusal.verdict.refusal))
                LogEvent(RecordEvent::Kind::RampRefused, RecordEvent::Source::Operator,
                         refusal.channel, general(refusal.target), StepRefusalText(refusal));
        return;
    }
    Looks::apply(ProgRun, true, ProgStopText, ProgRunText);
    Looks::apply(ProgPause, false, ProgResumeText, ProgPauseText);
    const qint64 now = Clock::nowMSecs();
    CurrentStep = 0;
    StepPhase = StepToStart;
    ProgRunning = true;
    ProgPaused = false;
    StepStartMSecs = ProgStartMSecs = now;
    StepWaitSince = Bus->adapterReading() ? now : -1;
    StepWaitedMSecs = 0;
    StepTime = 0.0;
    GroupTimes = ProgLines[0]->Times();
    GroupPass = 0;
    GroupStart = 0;
    Model->setProgramPosition(ReadingsRow::ProgramPosition{CurrentStep + 1, GroupPass + 1});
    StartRunRecord();
    ShowRepCount();
    APCheck();
    ProgTimer->start();
    AnnounceNextEdge();
}

void MBEMain::APPause()
{
    PauseOrResume(RecordEvent::Source::Operator);
}

void MBEMain::PauseOrResume(RecordEvent::Source source)
{
    if (!ProgRunning)
        return;
    ProgPaused = !ProgPaused;
    LogEvent(ProgPaused ? RecordEvent::Kind::ProgramPaused : RecordEvent::Kind::ProgramResumed,
             source);
    Looks::apply(ProgPause, ProgPaused, ProgResumeText, ProgPauseText);
    // A pause that outlasted the step: the step ends at the next tick and the next step is
    // timed from then, not from a plan that has passed.
    if (!ProgPaused && StepPhase == StepRunning && double(Clock::nowMSecs()) >= StepEndMSecs)
        StepOnPlan = false;
    AnnounceNextEdge();
}

void MBEMain::APOneTick()
{
    const qint64 now = Clock::nowMSecs();
    if (ProgPaused)
        return;
    // The next step starts in the call that ends its predecessor. It is timed from the planned
    // end of that step when the step ended on time: no later than StepLateToleranceMSecs after
    // its plan (timer jitter, a slot that held the event loop a moment), so lateness does not
    // add up and the program keeps its planned total. A step that ended later than that, a
    // hold step and a step whose pause outlasted it start the next step's timing from now, so
    // that step keeps its whole length.
    double stepStart = double(now);
    if (StepPhase == StepRunning) {
        DispTime01->setText(seconds((now - StepStartMSecs) / 1000.0));
        DispTTime01->setText(seconds((now - ProgStartMSecs) / 1000.0));
        if (double(now) < StepEndMSecs) {
            // The end timer fired a moment early, or short of a long step's end, or while
            // paused.
            if (!StepEndTimer->isActive())
                StepEndTimer->start(msecsUntil(StepEndMSecs, now));
            return;
        }
        if (StepOnPlan && double(now) - StepEndMSecs <= StepLateToleranceMSecs)
            stepStart = StepEndMSecs;
        StepEndTimer->stop();
        ProgLines[CurrentStep]->Highlight(false);
        StepPhase = StepToStart;
        const ProgramWalk::Position at{CurrentStep, GroupPass, GroupStart, GroupTimes};
        const ProgramWalk::Position next = ProgramWalk::next(
            at, ProgLines.size(), [this](int i) { return ProgLines[i]->Group(); },
            [this](int i) { return ProgLines[i]->Times(); });
        CurrentStep = next.step;
        GroupPass = next.groupPass;
        GroupStart = next.groupStart;
        GroupTimes = next.groupTimes;
        Model->setProgramPosition(ReadingsRow::ProgramPosition{CurrentStep + 1, GroupPass + 1});
        if (next.step != at.step + 1 || next.groupStart != at.groupStart)
            ShowRepCount();
    }
    if (StepPhase == StepToStart && StepWaitSince >= 0) {
        // An adapter that carries out one line at a time would send the first shutter command
        // only after the read it is doing: the plan starts when that read has ended.
        if (Bus->adapterReading() &&
            now - StepWaitSince < Bus->readTimeoutMSecs() + InstrumentBus::RunMSecs)
            return;
        StepWaitedMSecs = now - StepWaitSince;
        StepWaitSince = -1;
        ProgStartMSecs = now;
    }
    if (StepPhase == StepToStart) {
        if (CurrentStep >= ProgLines.size()) {
            StopProgram();
            EndRunRecord(RecordEvent::Kind::ProgramEnded, RecordEvent::Source::Program,
                         RunRecord::End::Finished);
            return;
        }
        aLine *row = ProgLines[CurrentStep];
        StepTime = row->Time();
        if (StepTime == 0.0) {
            StopProgram();
            EndRunRecord(RecordEvent::Kind::ProgramEnded, RecordEvent::Source::Program,
                         RunRecord::End::Finished);
            return;
        }
        if (StepTime < 0.0) {
            ProgPaused = true;
            Looks::apply(ProgPause, true, ProgResumeText, ProgPauseText);
            LogEvent(RecordEvent::Kind::ProgramPaused, RecordEvent::Source::Program, -1, QString(),
                     QStringLiteral("hold step"));
        }
        row->Highlight(true);
        RecordStepStart(now);
        if (StepTime > 0.0) {
            const QString minutes = QString::number(StepTime / 60.0, 'g', 6);
            const int channels = std::min(row->NTemp(), int(TDegEdits.size()));
            for (int ch = 0; ch < channels; ++ch) {
                if (!(row->Temp(ch) > 0.0))
                    continue;
                TDegEdits[ch]->setText(row->TempText(ch));
                DTimeEdits[ch]->setText(minutes);
                CellRunning[ch] = false;
                RunStopCell(ch);
            }
        }
        const int shutters = std::min(row->NShutter(), int(CurrentShutter.size()));
        for (int k = 0; k < shutters; ++k)
            CurrentShutter[k] = row->State(k);
        // The edge goes on the wire now, also if a controller has not answered yet.
        Bus->letShutterPass();
        ShutterSource = RecordEvent::Source::Program;
        ActionShutter();
        DispTime01->setText(QStringLiteral("0"));
        DispTime02->setText(seconds(StepTime));
        StepPhase = StepRunning;
        StepStartMSecs = qint64(std::ceil(stepStart));
        StepEndMSecs = stepStart + 1000.0 * StepTime;
        StepOnPlan = StepTime > 0.0;
        // The end is due at its planned time, not at the first tick after it.
        if (StepOnPlan)
            StepEndTimer->start(msecsUntil(StepEndMSecs, now));
        AnnounceNextEdge();
    }
}

void MBEMain::ShowProgress()
{
    if (!ProgRunning || StepPhase != StepRunning)
        return;
    if (PreviewWindow && PreviewWindow->isVisible())
        PreviewWindow->setRunAt(CurrentStep, GroupPass,
                                (Clock::nowMSecs() - StepStartMSecs) / 1000.0);
    QString text;
    if (StepTime < 0.0) {
        text = tr("Waiting for the operator");
    } else {
        if (ProgressAheadOf != qMakePair(CurrentStep, GroupPass)) {
            ProgressAheadOf = {CurrentStep, GroupPass};
            ProgressAhead = ProgramWalk::ahead(walkSteps(ProgLines),
                                               {CurrentStep, GroupPass, GroupStart, GroupTimes});
        }
        // Time paused counts as time of the running step: its end stays where it was planned.
        const qint64 now = Clock::nowMSecs();
        const double left = std::max(0.0, StepEndMSecs - double(now)) + ProgressAhead.msecs;
        const qint64 seconds = qint64(std::ceil(left / 1000.0));
        const QString duration = QStringLiteral("%1:%2:%3")
                                     .arg(seconds / 3600)
                                     .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                     .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        const QDateTime end = QDateTime::fromMSecsSinceEpoch(now + seconds * 1000);
        const QString at = end.date() == QDateTime::fromMSecsSinceEpoch(now).date()
                               ? end.toString(QStringLiteral("HH:mm:ss"))
                               : end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        text =
            ProgressAhead.holdStep >= 0
                ? tr("Hold at step %1 in %2 (%3)").arg(ProgressAhead.holdStep + 1).arg(duration, at)
                : tr("Time left %1, ends at %2").arg(duration, at);
    }
    if (ProgressLabel->text() != text)
        ProgressLabel->setText(text);
    ProgressLabel->show();
}

// The bus keeps its reads and set points clear of the runner's next shutter change: the
// planned start of the next step that moves a shutter while a step runs on its plan, or now
// when the next tick starts a step (the first step after Run, a step after a hold or a pause
// that outlasted it). None while paused, held or stopped, or when no later step moves a
// shutter: the poll then goes on as without a program.
void MBEMain::AnnounceNextEdge()
{
    qint64 edge = -1;
    if (ProgRunning && !ProgPaused) {
        if (StepPhase == StepRunning && StepOnPlan) {
            const double change = ProgramWalk::msecsToShutterChange(
                walkSteps(ProgLines), {CurrentStep, GroupPass, GroupStart, GroupTimes});
            if (change >= 0)
                edge = qint64(std::floor(StepEndMSecs + change));
        } else {
            edge = Clock::nowMSecs();
        }
    }
    Bus->setNextEdge(edge);
}

void MBEMain::APCheck()
{
    QVector<ProgramPlan::Step> steps;
    steps.reserve(ProgLines.size());
    for (aLine *line : qAsConst(ProgLines))
        steps.append({line->Time(), line->Group(), line->Times()});
    DispTTime02->setText(seconds(ProgramPlan::plannedSeconds(steps)));
    ProgramWithinLimits();
}

QVector<ProgramFile::Row> MBEMain::TableRows() const
{
    QVector<ProgramFile::Row> rows;
    rows.reserve(ProgLines.size());
    for (aLine *line : ProgLines)
        rows.append(line->values());
    return rows;
}

void MBEMain::APPreview()
{
    QVector<RampRule::Limits> limits;
    QVector<double> readings;
    LimitsAndReadings(&limits, &readings);
    if (!PreviewWindow)
        PreviewWindow = new ProgramPreviewWindow(this);
    PreviewWindow->setPreview(ProgramPreview::build(TableRows(), limits, readings),
                              QFileInfo(ProgramPath).fileName());
    PreviewWindow->show();
    PreviewWindow->raise();
}

void MBEMain::APCompare()
{
    if (!CompareWindow)
        CompareWindow = new RunComparisonWindow(this);
    // The runs are found by the name their folders carry, as the run reports name them.
    CompareWindow->setProgram(QDir(Settings.logFolder).filePath(QStringLiteral("runs")),
                              RunReport::safeName(QFileInfo(ProgramPath).completeBaseName()));
    CompareWindow->show();
    CompareWindow->raise();
}

void MBEMain::LimitsAndReadings(QVector<RampRule::Limits> *limits, QVector<double> *readings) const
{
    for (int ch = 0; ch < CellNames.size(); ++ch) {
        limits->append(LimitsOf(ch));
        const StationModel::Reading reading = Model->reading(ch);
        readings->append(reading.valid ? reading.value : NAN);
    }
}

QVector<RampRule::StepRefusal> MBEMain::ProgramRefusals() const
{
    QVector<RampRule::Limits> limits;
    QVector<double> readings;
    LimitsAndReadings(&limits, &readings);
    return RampRule::check(RampRule::steps(TableRows()), limits, readings);
}

QString MBEMain::StepRefusalText(const RampRule::StepRefusal &refusal) const
{
    const int ch = refusal.channel;
    switch (refusal.verdict.refusal) {
    case RampRule::Refusal::AboveLimit:
        return tr("Step %1 sets the cell [%2:%3] to %4 deg-C, above its limit of %5 deg-C: the "
                  "program can not run.")
            .arg(refusal.step + 1)
            .arg(ch)
            .arg(CellNames[ch])
            .arg(general(refusal.target))
            .arg(general(MaxSetPoint[ch]));
    case RampRule::Refusal::SetPointUnreadable:
    case RampRule::Refusal::RateUnreadable: {
        const bool setPoint = refusal.verdict.refusal == RampRule::Refusal::SetPointUnreadable;
        return tr("Step %1 ramps the cell [%2:%3] up while the setting %4 is \"%5\", not a "
                  "usable limit: the program can not run.")
            .arg(refusal.step + 1)
            .arg(ch)
            .arg(CellNames[ch])
            .arg(setPoint ? RampRule::setPointKey(ch) : RampRule::rateKey(ch),
                 setPoint ? MaxSetPointText.value(ch) : MaxRateText.value(ch));
    }
    case RampRule::Refusal::TooFast:
        return tr("Step %1 ramps the cell [%2:%3] from %4 to %5 deg-C at %6 deg-C per min, "
                  "faster than its limit of %7: the ramp will be refused.")
            .arg(refusal.step + 1)
            .arg(ch)
            .arg(CellNames[ch])
            .arg(general(refusal.from))
            .arg(general(refusal.target))
            .arg(general(refusal.verdict.rate))
            .arg(general(RiseRateLimit.value(ch)));
    default:
        break;
    }
    return QString();
}

void MBEMain::ShowCheckReport(const QVector<RampRule::StepRefusal> &refusals)
{
    if (refusals.isEmpty()) {
        if (CheckReport)
            CheckReport->hide();
        return;
    }
    if (!CheckReport) {
        CheckReport = new QMessageBox(this);
        CheckReport->setObjectName(QStringLiteral("ProgramCheckReport"));
        CheckReport->setIcon(QMessageBox::Warning);
        CheckReport->setModal(false);
    }
    QStringList lines;
    for (const RampRule::StepRefusal &refusal : refusals)
        lines << StepRefusalText(refusal);
    CheckReport->setWindowTitle(tr("Check"));
    CheckReport->setText(tr("Run would refuse these steps:"));
    CheckReport->setInformativeText(lines.join(QLatin1Char('\n')));
    CheckReport->show();
}

bool MBEMain::ProgramWithinLimits()
{
    CheckRefusals = ProgramRefusals();
    ShowCheckReport(CheckRefusals);
    for (const RampRule::StepRefusal &refusal : qAsConst(CheckRefusals)) {
        if (RampRule::refusesProgram(refusal.verdict.refusal)) {
            statusbar->showMessage(StepRefusalText(refusal), MessageMSecs);
            return false;
        }
    }
    return true;
}

void MBEMain::PollCycleEnded()
{
    StartWhenRead();
}

void MBEMain::StartWhenRead()
{
    if (!ProgramAwaitsPoll || ProgRunning)
        return;
    QStringList names;
    for (int ch : qAsConst(RunWaitsFor))
        if (!Model->reading(ch).valid && CellActive.value(ch))
            names << CellNames.value(ch);
    if (!names.isEmpty() && Clock::nowMSecs() < RunWaitEndMSecs) {
        const QString message = tr("The program starts when the station has read %1.")
                                    .arg(names.join(QStringLiteral(", ")));
        if (statusbar->currentMessage() != message)
            statusbar->showMessage(message);
        RunWaitMessage = message;
        return;
    }
    if (!names.isEmpty())
        qCDebug(lcProgram) << "No reading of" << names << "after" << RunWaitMSecs
                           << "ms, the program starts anyway";
    APStart();
}

// ---- Editor ----

void MBEMain::CopyLine(aLine *from, aLine *to)
{
    to->setValues(from->values());
}

int MBEMain::SenderLine()
{
    const QObject *origin = sender();
    for (int k = 0; k < ProgLines.size(); ++k)
        if (ProgLines[k] == origin)
            return k;
    return -1;
}

void MBEMain::APCopy()
{
    const int i = SenderLine();
    if (i < 0)
        return;
    CopyLine(ProgLines[i], LineClipboard);
}

void MBEMain::APCut()
{
    const int i = SenderLine();
    if (i < 0)
        return;
    CopyLine(ProgLines[i], LineClipboard);
    for (int k = i; k < ProgLines.size() - 1; ++k)
        CopyLine(ProgLines[k + 1], ProgLines[k]);
    // The last row's old content now stands in the row above it as well.
    ProgLines.last()->setValues(ProgramFile::newRow());
}

void MBEMain::APPasteUp()
{
    const int i = SenderLine();
    if (i < 0)
        return;
    for (int k = ProgLines.size() - 2; k >= i; --k)
        CopyLine(ProgLines[k], ProgLines[k + 1]);
    CopyLine(LineClipboard, ProgLines[i]);
}

void MBEMain::APPasteDown()
{
    const int i = SenderLine();
    // The last row has no row below it to paste into.
    if (i < 0 || i >= ProgLines.size() - 1)
        return;
    for (int k = ProgLines.size() - 2; k > i; --k)
        CopyLine(ProgLines[k], ProgLines[k + 1]);
    CopyLine(LineClipboard, ProgLines[i + 1]);
}

void MBEMain::APUndo()
{
    qCDebug(lcProgram) << "undo";
}

void MBEMain::APClear()
{
    const ProgramFile::Row blank = ProgramFile::newRow();
    for (aLine *line : qAsConst(ProgLines))
        line->setValues(blank);
}

// ---- Files ----

void MBEMain::APLoad()
{
    if (!LoadDialog) {
        LoadDialog = newProgramDialog(QFileDialog::AcceptOpen, Settings.programDir);
        connect(LoadDialog, SIGNAL(fileSelected(QString)), this, SLOT(APLoadProg(QString)),
                Qt::UniqueConnection);
    }
    LoadDialog->show();
}

void MBEMain::APSave()
{
    if (!SaveDialog) {
        SaveDialog = newProgramDialog(QFileDialog::AcceptSave, Settings.programDir);
        connect(SaveDialog, SIGNAL(fileSelected(QString)), this, SLOT(APSaveProg(QString)),
                Qt::UniqueConnection);
    }
    SaveDialog->show();
}

void MBEMain::APSaveProg(const QString &fname)
{
    const QByteArray bytes = ProgramTableBytes();
    // Put in the old file's place only when written whole.
    if (!FileReplacer::replace(fname, bytes)) {
        qCDebug(lcProgram) << "Can not open [" << fname << "]";
        return;
    }
    ProgramPath = fname;
    LogEvent(RecordEvent::Kind::ProgramSaved, RecordEvent::Source::Operator, -1, fname);
}

bool MBEMain::RunProgramFile(const QString &fname)
{
    if (!APLoadProg(fname))
        return false;
    if (ProgRunning)
        return true;
    // Its first ramps start from the labels, so it waits for a reading of the channels its
    // first step ramps; a program that ramps none at first starts at once.
    RunWaitsFor.clear();
    aLine *first = ProgLines.value(0);
    if (first && first->Time() > 0.0)
        for (int ch = 0; ch < std::min(first->NTemp(), int(CellActive.size())); ++ch)
            if (first->Temp(ch) > 0.0 && CellActive[ch])
                RunWaitsFor.append(ch);
    ProgramAwaitsPoll = true;
    RunWaitEndMSecs = Clock::nowMSecs() + RunWaitMSecs;
    StartWhenRead();
    return true;
}

bool MBEMain::APLoadProg(const QString &fname)
{
    QVector<ProgramFile::Row> rows;
    if (!ProgramFile::read(fname, ProgLines.size(), &rows)) {
        qCDebug(lcProgram) << "Can not open [" << fname << "]";
        return false;
    }
    APClear();
    for (int r = 0; r < rows.size(); ++r)
        ProgLines[r]->setValues(rows[r]);
    ProgramPath = fname;
    LogEvent(RecordEvent::Kind::ProgramLoaded, RecordEvent::Source::Operator, -1, fname);
    return true;
}
