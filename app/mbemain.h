#pragma once

#include "core/programwalk.h"
#include "core/ramprule.h"
#include "core/stationsettings.h"
#include "record/messagethrottle.h"
#include "record/readingsrow.h"
#include "record/recordevent.h"
#include "record/runrecorder.h"
#include "ui_mainwindow.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPair>
#include <QStringList>
#include <QVector>

class AlarmBook;
class AlarmConditions;
class AlarmLabel;
class GPIB;
class MqttPublisher;
class ProgramPreviewWindow;
class RunComparisonWindow;
class InstrumentBus;
class EventLog;
class ReadingsLog;
class RecordWriter;
class SettingsReader;
class StationModel;
class StationOutputs;
class Conditions;
class aLine;
class QFileDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMessageBox;
class QTimer;
class QToolButton;

// The station's one window. It owns the form, the adapter link, the state store, the timers,
// the program table and the chart, and the station's model with its outputs; its methods are
// split over shutter.cpp (shutter panel), temperature.cpp (poll cycle, cell panel, record
// file), program.cpp (auto program), journal.cpp (growth record) and monitoring.cpp (alarms,
// lab broker, the outputs).
class MBEMain : public QMainWindow, public Ui::MainWindow
{
    Q_OBJECT
public:
    explicit MBEMain(const StationSettings &settings = StationSettings());
    ~MBEMain() override;

    // Rows of the program table; a program file is read up to them.
    static constexpr int ProgramRows = 200;

    // Parts of the station for those who watch it from outside (tests, benchmarks); the window
    // alone drives them.
    StationModel *model() const { return Model; }
    StationOutputs *outputs() const { return Outputs; }
    InstrumentBus *bus() const { return Bus; }
    const StationSettings &settings() const { return Settings; }
    RecordWriter *recordWriter() const { return Writer; }
    AlarmBook *alarmBook() const { return Alarms; }
    // Null without a broker.
    MqttPublisher *mqtt() const { return Mqtt; }
    // Single-shot and precise, running while a step runs: ends it at its planned end.
    QTimer *stepEndTimer() const { return StepEndTimer; }

    // Channel tables.
    void SetupChannels();
    QStringList CellNames;
    QStringList ShutterNames;
    QVector<double> RiseRateLimit;

    GPIB *Gpib = nullptr;
    Conditions *Cond = nullptr;
    qint64 StartMSecs = 0;

    // Shutter panel.
    void SetupShutterPanel();
    QString OpenText;
    QString CloseText;
    QVector<QLabel *> SNameLabels;
    QVector<QToolButton *> CSButtons;
    QVector<QToolButton *> NSButtons;
    QVector<bool> NextShutter;
    QVector<bool> CurrentShutter;
    QTimer *ShutterTimer = nullptr;

    // Temperature controller link and poll cycle.
    bool SndTMPCtrl(char *cmd, int size, bool addCheck, bool expectReply);
    bool RequestTMP(int ch);
    bool SetTMP(int ch, double sp);
    QTimer *TMPTimer = nullptr;
    int TMPTick = 99;
    int TMPReqTick = -1;
    int TMPCh = 0;
    int TMPPhase = 0;
    QByteArray TMPReply;
    int RampCh = 0;
    int RampTick = -1;
    enum PollPhase
    {
        Request = 0,
        Await = 1,
        Show = 2,
        Ramp = 3,
        Next = 4
    };

    // Cell panel.
    void SetupCellPanel();
    void RunStopCell(int ch);
    void StopCell(int ch);
    bool RampStep(int ch);
    bool AnyCellRunning();
    void ShowCellActive(int ch);
    void ShowElapsed();
    QVector<QLabel *> CNameLabels;
    QVector<QToolButton *> TCActiveButtons;
    QVector<QLabel *> CDegLabels;
    QVector<QLineEdit *> TDegEdits;
    QVector<QLineEdit *> DTimeEdits;
    QVector<QToolButton *> RunTButtons;
    QVector<QLabel *> SDegLabels;
    QVector<QLabel *> ETimeLabels;
    QString RunText;
    QString StopText;
    QString ActiveText;
    QString NotInUseText;
    QVector<bool> CellActive;
    QVector<bool> CellRunning;
    QVector<qint64> RampStart;
    QVector<qint64> RampNextTime;
    QVector<double> RampRate;
    QVector<double> RampNextSP;

    // Temperature record file.
    void WriteTMPRecord();

    // Auto program: table and runner.
    void SetupProgramPanel();
    int AddHeader(QGridLayout *grid, int row, int column, int rowSpan, int columnSpan,
                  const QString &text, const QString &styleSheet);
    void ShowRepCount();
    QString ProgRunText;
    QString ProgStopText;
    QString ProgResumeText;
    QString ProgPauseText;
    QVector<aLine *> ProgLines;
    QTimer *ProgTimer = nullptr;
    bool ProgRunning = false;
    bool ProgPaused = false;
    qint64 ProgStartMSecs = 0;
    // The planned start of the current step (the first whole millisecond at or after it).
    qint64 StepStartMSecs = 0;
    int CurrentStep = 0;
    // Where the runner is with CurrentStep: still to be started, or started and awaiting its
    // end.
    enum ProgramStepPhase
    {
        StepToStart = 0,
        StepRunning = 1
    };
    int StepPhase = StepToStart;
    double StepTime = 0.0;
    int GroupTimes = 0;
    int GroupPass = 0;
    int GroupStart = 0;

    // Auto program: editor.
    void CopyLine(aLine *from, aLine *to);
    int SenderLine();
    aLine *LineClipboard = nullptr;

    // Auto program: files.
    // Loads a program file and runs it, as Load and Run would; false when it cannot be read.
    bool RunProgramFile(const QString &fname);
    QFileDialog *LoadDialog = nullptr;
    QFileDialog *SaveDialog = nullptr;

signals:
    // Once per full poll cycle, right after the record step.
    void ReadingsTaken(qint64 msecs, const ReadingsRow &row);

private slots:
    void ShowRecordFailure(const QString &where, const QString &why);
    void RecordWritingResumed(const QString &path);
    void RecordLink(bool up);
    void RecordBusTimeout(int ch);
    void RecordExit();
    void WriteHeldEvents();
    void RestartLink();
    void ShowLinkState(bool up);
    void NewNextShutter();
    void NewCurrentShutter();
    void ChangeShutter();
    void ActionShutter();
    void AllClose();
    void ActivateCell();
    void WatchTMP();
    void RunStopTControll();
    void newData(int bytes, const QByteArray &data);
    void APStart();
    void APPause();
    void APOneTick();
    void APCopy();
    void APCut();
    void APPasteUp();
    void APPasteDown();
    void APUndo();
    void APLoad();
    void APSave();
    void APClear();
    void APCheck();
    // Opens the preview window over the table as it stands (the ProgPreview button, Ctrl+P).
    void APPreview();
    // Opens the comparison of the loaded program's earlier runs (the ProgCompare button right
    // of the tabs).
    void APCompare();
    bool APLoadProg(const QString &fname);
    void APSaveProg(const QString &fname);

private:
    // Channel tables.
    // Highest target of a ramp per channel, deg C; NaN where there is none.
    QVector<double> MaxSetPoint;
    // The text of a limit setting that cannot be read, per channel; null where it can.
    QVector<QString> MaxSetPointText;
    QVector<QString> MaxRateText;

    // Who may use the bus when; over Gpib.
    InstrumentBus *Bus = nullptr;
    StationSettings Settings;
    // What the station last knew of its chamber, and the outputs that follow it (SetupOutputs).
    StationModel *Model = nullptr;
    StationOutputs *Outputs = nullptr;

    // Temperature controller link and poll cycle.
    // The answer to the read of TMPCh that Show puts on its label, or "ER"; a late line goes
    // to TMPReply only.
    QByteArray TMPAnswer;
    // Runs of the poll cycle without an accepted reply before a request times out; the same
    // as InstrumentBus::ReplyTimeoutRuns.
    static constexpr int PollTimeoutRuns = 300;

    // Cell panel.
    // True when tgt is above the set-point limit of channel ch.
    bool AboveLimit(int ch, double tgt) const;
    QString LimitMessage(int ch) const;
    RampRule::Limits LimitsOf(int ch) const;
    // The status message of a refused ramp start.
    QString RefusalMessage(int ch, const RampRule::Verdict &verdict) const;
    QString UnreadableLimitMessage(int ch) const;
    // Names each limit setting that cannot be read, at start.
    void ShowUnreadableLimits();
    // A channel in use passed by while a program runs: an event and a status message, once
    // until it is read again.
    void NoteNotRead(int ch);
    // The operator has been told that the channel is not read (NoteNotRead()).
    QVector<bool> NotReadNoted;

    // Temperature record file.
    // The chart has new samples to show: it is repainted with the next read, or at the end
    // of a cycle without one.
    bool ChartPaintDue = false;
    void PaintDueChart();

    // Auto program: table and runner.
    // Ends a run: its timers stop and the button offers Run again.
    void StopProgram();
    // Pause or Resume as the button does, noted in the record with who asked for it.
    void PauseOrResume(RecordEvent::Source source);
    // Tells the bus when the next shutter change is due.
    void AnnounceNextEdge();
    // The status bar's progress while a program runs: the time left and the expected end, the
    // time to the next hold step, or that a hold waits for the operator. What lies ahead of
    // the running step is worked out once per step (ProgressAheadOf: step, pass).
    void ShowProgress();
    QLabel *ProgressLabel = nullptr;
    ProgramWalk::Ahead ProgressAhead;
    QPair<int, int> ProgressAheadOf{-1, -1};
    // Single-shot, precise: fires at the planned end of the running step, so the step ends
    // and the next one starts then rather than at the next tick of ProgTimer.
    QTimer *StepEndTimer = nullptr;
    // The planned end of the current step, to the fraction of a millisecond the step times
    // give, so the plan handed from step to step does not gather rounding.
    double StepEndMSecs = 0.0;
    // The current step's planned end may be handed on to the next step; false after a hold
    // step and after a pause that outlasted the step's planned end.
    bool StepOnPlan = false;
    // Run was pressed while a read was open: the first step waits from then until the adapter
    // has ended that read (-1: not waiting), and the step event says how long it waited.
    qint64 StepWaitSince = -1;
    qint64 StepWaitedMSecs = 0;
    // A step that ends at most this late hands its planned end on as the next step's start;
    // one that ends later starts the next step's timing afresh.
    static constexpr double StepLateToleranceMSecs = 20.0;
    // Each channel's limits and its reading as the model holds it (NaN for none), in channel
    // order: what Check, Run and the preview judge the program's ramps by.
    void LimitsAndReadings(QVector<RampRule::Limits> *limits, QVector<double> *readings) const;
    // The ramps a run of the table would refuse for a limit or a rate (RampRule::check), from
    // the readings the model holds.
    QVector<RampRule::StepRefusal> ProgramRefusals() const;
    // The table as the program file holds it, row by row.
    QVector<ProgramFile::Row> TableRows() const;
    QString StepRefusalText(const RampRule::StepRefusal &refusal) const;
    // Lists them in the check's report, shown while there are any.
    void ShowCheckReport(const QVector<RampRule::StepRefusal> &refusals);
    QMessageBox *CheckReport = nullptr;
    QVector<RampRule::StepRefusal> CheckRefusals;
    // Refuses the program when a step is beyond a limit or ramps a channel up whose limit
    // cannot be read, naming the first; true when it may run.
    bool ProgramWithinLimits();
    // Called by the poll at the end of every full cycle.
    void PollCycleEnded();
    // A program given to run at start waits for a first reading of each channel in use that
    // its first step ramps (RunWaitsFor), at most RunWaitMSecs; then it starts anyway and a
    // ramp without a reading is refused as at any step.
    bool ProgramAwaitsPoll = false;
    QVector<int> RunWaitsFor;
    qint64 RunWaitEndMSecs = 0;
    static constexpr qint64 RunWaitMSecs = 30000;
    // The status message that says what the program waits for, kept until it starts.
    QString RunWaitMessage;
    // Starts the waiting program once its channels have been read or its wait is over.
    void StartWhenRead();

    // The adapter link as the operator sees it, permanently in the status bar.
    QLabel *LinkState = nullptr;
    // Set while commands are skipped for want of a connection, so that is said once.
    bool LinkDownReported = false;

    // Growth record (journal.cpp): the day's readings and event files in the log folder and
    // the report of each program run.
    ReadingsLog *Readings = nullptr;
    EventLog *Events = nullptr;
    // Writes the readings, event and temperature record files and the run reports on a thread
    // of its own, so no shutter command waits for the disk.
    RecordWriter *Writer = nullptr;
    // Hands a whole line for a file that is only appended (no sync) to the writer.
    void AppendRecordLine(const QString &path, const QByteArray &line);
    // Opens the record's files, after the panels are set up.
    void SetupJournal();
    // Notes the start and the shutters closed at start; the constructor's last step, so every
    // listener of the event log (the lab broker too) gets them.
    void RecordStart();
    // An event at the present time, to the outputs (nothing reaches one before SetupOutputs).
    void LogEvent(RecordEvent::Kind kind, RecordEvent::Source source, int channel = -1,
                  const QString &value = QString(), const QString &detail = QString());
    // The model's row: what the panels show at the end of a full poll cycle.
    ReadingsRow TakeReadings() const;
    // The record step of each full poll cycle: the outputs get the row (the readings file and
    // the run being recorded, the alarms, the lab broker), then the chart when it shows the
    // measured values, then ReadingsTaken.
    void RecordReadings();
    // A controller's line as newData gets it: the answer to a set point sent, an error reply.
    void RecordReply(const QByteArray &data);
    // The set point sent to SetPointCh got this answer (ACK, NAK, none).
    void AnswerSetPoint(const QString &answer, const QString &detail = QString());
    // The table as Save writes it, and as a run's report keeps it.
    QByteArray ProgramTableBytes() const;
    // Begins recording a run; ends it with its event and writes its report.
    void StartRunRecord();
    void EndRunRecord(RecordEvent::Kind kind, RecordEvent::Source source, RunRecord::End end);
    // The step just started, to the event file and the run being recorded.
    void RecordStepStart(qint64 msecs);
    // The pattern ActionShutter has just sent (or could not send for want of a connection).
    void RecordShutters(bool sent);
    void RecordSetPointSent(int ch, double sp);
    RunRecorder Recorder;
    // One status-bar message a minute while the record cannot be written.
    MessageThrottle RecordFailureThrottle;
    // Run reports the disk did not take: said at once, kept in the state store until written
    // (so a start after an exit without them names them), and handed to the writer again every
    // ReportRetryMSecs and at each run's end.
    void ShowReportFailure(const QString &why);
    void NoteUnwrittenReports();
    void RetryUnwrittenReports();
    void NameReportsLostBefore();
    static constexpr qint64 ReportRetryMSecs = 60000;
    QTimer *ReportRetryTimer = nullptr;
    qint64 ReportTriedMSecs = 0;
    QStringList StoredUnwrittenReports;
    // The program file last loaded or saved; empty for a table never loaded or saved.
    QString ProgramPath;
    QToolButton *ProgPreview = nullptr;
    ProgramPreviewWindow *PreviewWindow = nullptr;
    QToolButton *ProgCompare = nullptr;
    RunComparisonWindow *CompareWindow = nullptr;
    // Who asks for the shutter pattern ActionShutter sends next.
    RecordEvent::Source ShutterSource = RecordEvent::Source::Operator;
    // Who calls RunStopCell: the runner, unless the operator's button does.
    RecordEvent::Source CellSource = RecordEvent::Source::Program;
    // Who started each channel's ramp.
    QVector<RecordEvent::Source> RampSource;
    // The channel whose set point awaits its answer, -1 for none, and that set point.
    int SetPointCh = -1;
    double SetPointSent = 0.0;
    // The adapter link was up at its last change.
    bool LinkWasUp = false;
    // While a program step starts, its events wait until the runner has returned, so its
    // shutter command and ramps do not wait for the disk.
    bool HoldingEvents = false;
    QVector<RecordEvent> HeldEvents;

    // Alarms and lab monitoring (monitoring.cpp): the book of alarms, what raises and clears
    // them and their label in the status bar; the publisher to the lab's MQTT broker and its
    // state in the status bar, both made only when a broker is set; the outputs. Their
    // settings are read as the window opens.
    void SetupAlarms(const SettingsReader &file);
    void SetupMonitor(const SettingsReader &file);
    // Names the settings file's values that are not usable ("key=value"), at start.
    void ShowUnusableSettings(const QStringList &unusable);
    // Adds every output of the station to Outputs, in the order they hear of each change.
    void SetupOutputs();
    AlarmBook *Alarms = nullptr;
    AlarmConditions *AlarmWatch = nullptr;
    AlarmLabel *AlarmState = nullptr;
    MqttPublisher *Mqtt = nullptr;
    QLabel *MqttState = nullptr;
};
