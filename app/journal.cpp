/*
 * Keeps the growth record: what happens to the readings, set points, shutters, link and program
 * becomes events for the model, and a run also gathers its steps and shutters in Recorder until
 * its report goes to Writer. SetupJournal comes first, as it makes the Writer and the logs the
 * rest relies on. A set point stays open from RecordSetPointSent until a reply, a timeout or a
 * lost link closes it through AnswerSetPoint. Reports that could not be written are retried by a
 * timer and kept in the state store, so the next start can name them. RecordExit closes the run
 * and then the writer.
 */
#include "app/aline.h"
#include "app/mbemain.h"
#include "app/paneltext.h"
#include "base/clock.h"
#include "base/logging.h"
#include "bus/gpib.h"
#include "bus/instrumentbus.h"
#include "bus/wire.h"
#include "chart/tshow.h"
#include "core/programfile.h"
#include "kovrelversion.h"
#include "record/dailycsvlog.h"
#include "record/eventlog.h"
#include "record/readingslog.h"
#include "record/recordwriter.h"
#include "record/runreport.h"
#include "station/stationmodel.h"
#include "store/conditions.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QStatusBar>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

using PanelText::general;
using PanelText::MessageMSecs;

// A controller's answer to a set point: one control character.
const QByteArray Ack(1, '\x06');
const QByteArray Nak(1, '\x15');

// The state store's key of the run reports not yet written: their folders, percent-encoded
// into one word as the store keeps its values, or NoReports (the store cannot hold an empty
// value).
const QString UnwrittenReportsKey = QStringLiteral("RunReportsNotWritten");
const QString NoReports = QStringLiteral("none");

QString reportsWord(const QStringList &folders)
{
    // The folders are joined by line breaks, which the encoding turns into %0A, so "a" and "b"
    // become the one word a%0Ab. The encoded text is plain ASCII, so Latin-1 loses nothing.
    return folders.isEmpty() ? NoReports
                             : QString::fromLatin1(QUrl::toPercentEncoding(folders.join('\n')));
}

QStringList reportsOf(const QString &word)
{
    if (word == NoReports)
        return QStringList();
    // Empty parts are skipped, so an empty word also gives an empty list and not a list of one
    // empty folder.
    return QUrl::fromPercentEncoding(word.toLatin1()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

template <int N> std::array<bool, N> flags(const QVector<bool> &values)
{
    // Starts all false, so a list shorter than N leaves the rest false and a longer one is cut at
    // N.
    std::array<bool, N> out{};
    for (int k = 0; k < N && k < values.size(); ++k)
        out[k] = values[k];
    return out;
}

} // namespace

// ---- Growth record ----

void MBEMain::SetupJournal()
{
    // One entry per channel; it is the source under which a set point and its answer are logged.
    RampSource = QVector<RecordEvent::Source>(CDegLabels.size(), RecordEvent::Source::Operator);
    Writer = new RecordWriter;
    // The writer lives on its own thread, so it is no child of the window; it goes after the
    // window's destructor, which may still note the link going down.
    connect(this, &QObject::destroyed, [writer = Writer] { delete writer; });
    Readings = new ReadingsLog(Settings.logFolder, StartMSecs, Settings.logInterval, Writer, this);
    Events = new EventLog(Settings.logFolder, Writer, this);
    // With the window as context, this handler runs on the window's thread even when the signal
    // comes from the writer's, so it may touch the window's members.
    connect(Writer, &RecordWriter::folderWritten, this, [this](const QString &folder) {
        qCDebug(lcRecord) << "run report written to" << folder;
        NoteUnwrittenReports();
    });
    connect(Writer, &RecordWriter::folderFailed, this, &MBEMain::ShowReportFailure);
    ReportRetryTimer = new QTimer(this);
    // Looks at the station's clock, so a test's clock moves it too.
    ReportRetryTimer->setInterval(1000);
    // The tick each second only checks the time; a retry goes out once ReportRetryMSecs have
    // passed since the last try. The timer is not started here but by NoteUnwrittenReports.
    connect(ReportRetryTimer, &QTimer::timeout, this, [this] {
        if (Clock::nowMSecs() - ReportTriedMSecs >= ReportRetryMSecs)
            RetryUnwrittenReports();
    });
    // The number of lost lines is logged when the dropping has ended, as one event for the whole
    // gap.
    connect(Writer, &RecordWriter::droppingEnded, this, [this](qint64 lines) {
        LogEvent(RecordEvent::Kind::RecordLinesDropped, RecordEvent::Source::Station, -1,
                 QString::number(lines));
    });
    for (DailyCsvLog *file : {Readings->file(), Events->file()}) {
        connect(file, SIGNAL(writeFailed(QString, QString)), this,
                SLOT(ShowRecordFailure(QString, QString)), Qt::UniqueConnection);
        connect(file, SIGNAL(writingResumed(QString)), this, SLOT(RecordWritingResumed(QString)),
                Qt::UniqueConnection);
    }
    connect(Gpib, SIGNAL(linkChanged(bool)), this, SLOT(RecordLink(bool)), Qt::UniqueConnection);
    connect(Bus, SIGNAL(timedOut(int)), this, SLOT(RecordBusTimeout(int)), Qt::UniqueConnection);
    connect(QCoreApplication::instance(), SIGNAL(aboutToQuit()), this, SLOT(RecordExit()),
            Qt::UniqueConnection);
    // The state at the start, so that RecordLink logs only a real change from it.
    LinkWasUp = Gpib->isUp();
}

// Noted once everything that listens to the event log is in place, so the lab's broker gets the
// start as the file does.
void MBEMain::RecordStart()
{
    LogEvent(RecordEvent::Kind::StationStart, RecordEvent::Source::Station, -1,
             QStringLiteral(KOVREL_VERSION),
             QStringLiteral("adapter %1:%2").arg(Settings.adapterHost).arg(Settings.adapterPort));
    // The shutter panel has already commanded every shutter closed.
    LogEvent(RecordEvent::Kind::Shutter, RecordEvent::Source::Station, -1,
             ReadingsRow::shutterPattern(flags<RecordChannels::Shutters>(CurrentShutter)));
    // Comes after the start event, so the lost reports are listed under the new start.
    NameReportsLostBefore();
}

void MBEMain::LogEvent(RecordEvent::Kind kind, RecordEvent::Source source, int channel,
                       const QString &value, const QString &detail)
{
    // The event is stamped here, before it may be held, so a held event keeps the time at which it
    // happened.
    const RecordEvent event =
        RecordEvent::at(Clock::nowMSecs(), kind, source, channel, value, detail);
    if (HoldingEvents)
        HeldEvents.append(event);
    else
        Model->recordEvent(event);
}

void MBEMain::WriteHeldEvents()
{
    HoldingEvents = false;
    // Holding ends and the list is emptied before the first event goes out, so an event logged
    // meanwhile goes straight to the model and cannot change the list being walked. A second call
    // finds nothing to write.
    const QVector<RecordEvent> held = HeldEvents;
    HeldEvents.clear();
    for (const RecordEvent &event : held)
        Model->recordEvent(event);
}

ReadingsRow MBEMain::TakeReadings() const
{
    return Model->readings();
}

void MBEMain::RecordReadings()
{
    const qint64 now = Clock::nowMSecs();
    // The cycle is closed in the model once, and the chart and the signal below both use this same
    // row and time.
    const ReadingsRow row = Model->finishCycle(now);
    if (Settings.chartSource == StationSettings::ChartSource::Measured) {
        // A channel without a reading gets a NaN sample: a gap in its curve.
        const double t = double(now - StartMSecs) / 1000.0;
        for (int ch = 0; ch < CDegLabels.size(); ++ch)
            Tshow->newT(ch, t, row.measured[ch] ? *row.measured[ch] : NAN);
        // Only marks the chart as due; nothing is painted here.
        ChartPaintDue = true;
    }
    emit ReadingsTaken(now, row);
}

void MBEMain::RecordReply(const QByteArray &data)
{
    // A reply does not say what it answers, so that is worked out from the state: with a set point
    // open and no read awaited it is the set point's answer, and while a read is awaited only an
    // error reply is of interest here.
    const InstrumentBus::Line line = Bus->lastLine();
    // Only the set point's own answer (ACK, NAK, "ER") frees the bus while it is awaited.
    if (SetPointCh >= 0 && line == InstrumentBus::Line::Answer && TMPPhase != Await) {
        const int ch = SetPointCh;
        if (data == Ack) {
            AnswerSetPoint(RecordEvent::answerAck());
        } else {
            // An error reply gives two events: the reply itself, and below it the set point
            // counted as refused.
            if (Wire::isErrorReply(data))
                LogEvent(RecordEvent::Kind::ControllerErrorReply, RecordEvent::Source::Station, ch,
                         QString::fromLatin1(data), QStringLiteral("to a set point"));
            // Any answer but ACK counts as a refusal. A plain NAK needs no detail; other bytes are
            // added in hex, so the letters ER appear as "reply 4552".
            AnswerSetPoint(RecordEvent::answerNak(),
                           data == Nak ? QString() : QString::fromLatin1(data.toHex()));
        }
        return;
    }
    if (line == InstrumentBus::Line::Answer && TMPPhase == Await && Wire::isErrorReply(data))
        LogEvent(RecordEvent::Kind::ControllerErrorReply, RecordEvent::Source::Station, TMPCh,
                 QString::fromLatin1(data), QStringLiteral("to a read"));
}

void MBEMain::AnswerSetPoint(const QString &answer, const QString &detail)
{
    // The set point is closed before anything is logged, so a second answer to it, such as a link
    // loss after a timeout, finds -1 and does nothing.
    const int ch = SetPointCh;
    SetPointCh = -1;
    if (ch < 0)
        return;
    QString text = general(SetPointSent);
    if (!detail.isEmpty())
        text += QStringLiteral("; reply ") + detail;
    LogEvent(RecordEvent::Kind::SetPointAnswer, RampSource.value(ch), ch, answer, text);
    // The model hears only of a real yes or no. A set point left without an answer reaches it as
    // an event alone.
    if (answer == RecordEvent::answerAck())
        Model->answerSetPoint(ch, true, SetPointSent);
    else if (answer == RecordEvent::answerNak())
        Model->answerSetPoint(ch, false, SetPointSent);
}

QByteArray MBEMain::ProgramTableBytes() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly | QIODevice::Text);
    QTextStream out(&buffer);
    // The rows are read from the widgets, so the run's copy holds the table as it stands at the
    // start, including edits not saved to the program file.
    for (int r = 0; r < ProgLines.size(); ++r)
        out << ProgramFile::formatLine(r, ProgLines[r]->values()) << '\n';
    // The stream buffers its text; without the flush the returned bytes could lack the end of the
    // table or all of it.
    out.flush();
    return bytes;
}

void MBEMain::StartRunRecord()
{
    const qint64 now = Clock::nowMSecs();
    Recorder.start(now, ProgramPath, ProgramTableBytes());
    LogEvent(RecordEvent::Kind::ProgramRun, RecordEvent::Source::Operator, -1, ProgramPath);
}

void MBEMain::EndRunRecord(RecordEvent::Kind kind, RecordEvent::Source source, RunRecord::End end)
{
    // Every run is recorded from its start, so one that is not has already ended.
    if (!Recorder.isRunning())
        return;
    const qint64 now = Clock::nowMSecs();
    // Steps and passes are counted from 0 inside and from 1 in the record, so CurrentStep 2 in the
    // first pass reads "step 3, pass 1".
    LogEvent(kind, source, -1, ProgramPath,
             QStringLiteral("step %1, pass %2").arg(CurrentStep + 1).arg(GroupPass + 1));
    // The picture is drawn here; the writer makes the folder and writes the files.
    RecordWriter::Folder report;
    QString error;
    if (RunReport::contents(Settings.logFolder, Recorder.finish(now, end), &report, &error)) {
        // Earlier reports still waiting are tried again ahead of the new one, without waiting for
        // the timer.
        RetryUnwrittenReports();
        Writer->add(report);
    } else {
        // Here the report could not even be put together, so there is nothing for the writer to
        // retry; the failure is only shown, under the record's throttle.
        ShowRecordFailure(Settings.logFolder + QStringLiteral("/runs"), error);
    }
}

void MBEMain::AppendRecordLine(const QString &path, const QByteArray &line)
{
    RecordWriter::Line whole;
    whole.path = path;
    whole.bytes = line;
    Writer->add(whole);
}

void MBEMain::RecordStepStart(qint64 msecs)
{
    // Gives null when CurrentStep is outside the table, and then nothing is recorded.
    aLine *row = ProgLines.value(CurrentStep);
    if (!row)
        return;
    // A target exists only for a temperature above 0 in a step that takes time: fields of 500 and
    // 0 give a target of 500 and none. In a step of 0 s no channel has one.
    std::array<std::optional<double>, RecordChannels::Count> targets;
    if (StepTime > 0)
        for (int ch = 0; ch < row->NTemp() && ch < RecordChannels::Count; ++ch)
            if (row->Temp(ch) > 0)
                targets[ch] = row->Temp(ch);
    std::array<bool, RecordChannels::Shutters> shutters{};
    for (int k = 0; k < row->NShutter() && k < RecordChannels::Shutters; ++k)
        shutters[k] = row->State(k);
    // From here on events are held until control is back in the event loop, so what listens to the
    // model does not delay the start of the step. The flag also keeps the writing from being
    // queued twice. It is called by name, so WriteHeldEvents must stay a slot or be invokable.
    if (!HoldingEvents) {
        HoldingEvents = true;
        QMetaObject::invokeMethod(this, "WriteHeldEvents", Qt::QueuedConnection);
    }
    QString detail = QStringLiteral("pass %1, %2 s").arg(GroupPass + 1).arg(general(StepTime));
    if (StepWaitedMSecs > 0) {
        detail +=
            QStringLiteral("; waited %1 ms for the adapter to end a read").arg(StepWaitedMSecs);
        // Reset once noted, so the wait is reported with this step alone and not with the next
        // one.
        StepWaitedMSecs = 0;
    }
    LogEvent(RecordEvent::Kind::StepStart, RecordEvent::Source::Program, -1,
             QString::number(CurrentStep + 1), detail);
    Recorder.addStep(msecs, CurrentStep + 1, GroupPass + 1, StepTime, shutters, targets);
}

void MBEMain::ShowRecordFailure(const QString &where, const QString &why)
{
    // While the throttle refuses, neither the log line nor the message appears, so a failure on
    // line after line does not flood them.
    if (!RecordFailureThrottle.allow(Clock::nowMSecs()))
        return;
    qCDebug(lcRecord).noquote() << "growth record not written in" << where << "-" << why;
    statusbar->showMessage(tr("The growth record is not being written in %1: %2").arg(where, why),
                           MessageMSecs);
}

// Its own message, never held back by the record's throttle: a run's report comes once.
void MBEMain::ShowReportFailure(const QString &why)
{
    qCDebug(lcRecord).noquote() << "run report not written:" << why;
    statusbar->showMessage(
        tr("The run report could not be written; it is tried again every minute: %1").arg(why),
        MessageMSecs);
    NoteUnwrittenReports();
}

void MBEMain::NoteUnwrittenReports()
{
    const QStringList unwritten = Writer->unwrittenFolders();
    // The store is written only when the list has changed, although this runs after each folder
    // written or failed.
    if (unwritten != StoredUnwrittenReports) {
        StoredUnwrittenReports = unwritten;
        Cond->setValue(UnwrittenReportsKey, reportsWord(unwritten));
    }
    if (unwritten.isEmpty()) {
        // The timer runs only while a report is waiting. When it starts, the failed write counts
        // as the last try, so the first retry comes a full ReportRetryMSecs later; a timer already
        // running is left alone, so further failures do not put the retry off.
        ReportRetryTimer->stop();
    } else if (!ReportRetryTimer->isActive()) {
        ReportTriedMSecs = Clock::nowMSecs();
        ReportRetryTimer->start();
    }
}

void MBEMain::RetryUnwrittenReports()
{
    // Stamped for each try, including the one at the end of a run, so the timer counts its
    // interval from the latest.
    ReportTriedMSecs = Clock::nowMSecs();
    Writer->retryUnwritten();
}

void MBEMain::NameReportsLostBefore()
{
    // The list left by the previous run of the station. It must be read before
    // NoteUnwrittenReports stores a new list, which would replace it.
    const QStringList lost = reportsOf(Cond->value(UnwrittenReportsKey));
    if (lost.isEmpty())
        return;
    for (const QString &folder : lost)
        LogEvent(RecordEvent::Kind::RunReportNotWritten, RecordEvent::Source::Station, -1, folder,
                 QStringLiteral("not written before the station last ended"));
    statusbar->showMessage(tr("Run reports were not written before the station last ended: %1")
                               .arg(lost.join(QLatin1String(", "))),
                           MessageMSecs);
    // Emptied once the folders are named, so the next start does not name them again.
    Cond->setValue(UnwrittenReportsKey, NoReports);
}

void MBEMain::RecordWritingResumed(const QString &path)
{
    qCDebug(lcRecord).noquote() << "growth record written again in" << path;
}

void MBEMain::RecordLink(bool up)
{
    // The link may report the same state more than once; only a change is logged.
    if (up == LinkWasUp)
        return;
    LinkWasUp = up;
    // No answer can come over a lost link, so an open set point is closed first and its entry
    // stands before the loss of the link.
    if (!up && SetPointCh >= 0)
        AnswerSetPoint(RecordEvent::answerNone(), QStringLiteral("link lost"));
    LogEvent(up ? RecordEvent::Kind::LinkBack : RecordEvent::Kind::LinkLost,
             RecordEvent::Source::Station, -1,
             QStringLiteral("%1:%2").arg(Settings.adapterHost).arg(Settings.adapterPort));
}

void MBEMain::RecordBusTimeout(int ch)
{
    // Nothing else that expects an answer goes out while one is awaited, so an unanswered set
    // point is the one SetPointCh names; anything else was a read.
    if (SetPointCh >= 0) {
        // The channel is the one the set point went to, not the ch the bus reports. AlarmSink
        // takes a timeout event as a missed answer, whether it belongs to a set point or to a
        // read.
        LogEvent(RecordEvent::Kind::ControllerTimeout, RecordEvent::Source::Station, SetPointCh,
                 QString(), QStringLiteral("set point"));
        AnswerSetPoint(RecordEvent::answerNone());
    } else if (ch >= 0) {
        // A timeout that belongs to no channel leaves no event.
        LogEvent(RecordEvent::Kind::ControllerTimeout, RecordEvent::Source::Station, ch, QString(),
                 QStringLiteral("read"));
    }
}

void MBEMain::RecordExit()
{
    // The order matters here: the held events come first, since their queued call may no longer
    // run once the application quits, then the end of an unfinished run, then the exit. All of
    // them are logged before finish() is called on the writer.
    WriteHeldEvents();
    if (Recorder.isRunning())
        EndRunRecord(RecordEvent::Kind::ProgramStopped, RecordEvent::Source::Station,
                     RunRecord::End::Stopped);
    LogEvent(RecordEvent::Kind::StationExit, RecordEvent::Source::Station);
    Writer->finish();
    // The reports finish() gave up, too.
    NoteUnwrittenReports();
}

void MBEMain::RecordShutters(bool sent)
{
    // This is the commanded state. It is logged and added to the run even when the adapter was not
    // connected, and then the detail says that it was not sent.
    const auto open = flags<RecordChannels::Shutters>(CurrentShutter);
    LogEvent(RecordEvent::Kind::Shutter, ShutterSource, -1, ReadingsRow::shutterPattern(open),
             sent ? QString() : QStringLiteral("not sent: adapter not connected"));
    Recorder.addShutters(Clock::nowMSecs(), open);
}

void MBEMain::RecordSetPointSent(int ch, double sp)
{
    // The channel and the value are kept because the controller's answer names neither. One pair
    // is enough, as only one set point awaits its answer at a time.
    SetPointCh = ch;
    SetPointSent = sp;
    LogEvent(RecordEvent::Kind::SetPointSent, RampSource.value(ch), ch, general(sp));
}
