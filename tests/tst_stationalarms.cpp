/*
 * Drives the real main window against a simulated chamber and checks how a fault becomes an alarm
 * and how the alarm goes away again. A test sets a fault on the simulator, runs the poll under the
 * test clock, and follows the result from the model into the alarm book, the status bar label, the
 * alarm window and the recorded events. The tests share the member station, which startStation()
 * builds and cleanup() destroys, so the accessors w() and book() work only between the two.
 * Settings are written before startStation(). Link changes and window events need the real event
 * loop, hence the QTRY checks beside the simulated time.
 */
#include "stationfixture.h"

#include "alarm/alarmbook.h"
#include "alarm/alarmconditions.h"
#include "app/alarmlabel.h"
#include "app/alarmwindow.h"
#include "app/aline.h"
#include "core/stationsettings.h"
#include "station/stationmodel.h"

#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTreeWidget>

// The station's alarms against the simulated chamber with the test clock: each condition
// raised, shown in the status bar, cleared, acknowledged in the alarm window and written to
// the event log; none of them commands the chamber.
class TestStationAlarms : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void noSettingsQuietBar();
    void alarmLifecycle_data();
    void alarmLifecycle();
    void acknowledgeAllKeepsActiveListed();
    void linkBlipRaisesNoChannelAlarm();
    void silentUnitsRaiseWithinTheTime();
    void refusedRampStaysListed();
    void pauseProgram_data();
    void pauseProgram();

private:
    // The faults that alarmLifecycle() goes through, one per data row. A new value needs a branch
    // in both cause() and remedy(). The data table carries it as int, because the enum is not
    // declared as a metatype.
    enum Fault
    {
        ErrorReply,
        Silent,
        Deviation,
        SetPointRefused,
        LinkDown,
        ReadingsLog
    };

    // Goes through station without a check, so startStation() must have run first. The pointer is
    // borrowed and ends with the fixture in cleanup().
    MBEMain *w() const { return station->window.get(); }
    AlarmBook *book() const { return w()->alarmBook(); }
    void writeSettings(const QMap<QString, QString> &values);
    // Starts the station on its own chamber, with the readings log in a folder that cannot be
    // made while blockLog is set.
    bool startStation(const QString &address);
    bool showBe(double value);
    // Runs the poll, waiting for every answer but Ga's, which is left to its time-out, until
    // done() holds; false after a simulated minute.
    template <class Pred> bool pollWithSilentGaUntil(Pred done);
    // Channels count from zero but the simulator's units from one: Ga is channel 1 here and unit 2
    // in setErrorUnit() and setSilentUnit().
    bool noReadingOf(int ch) const { return book()->isActive(Alarm::Kind::NoReading, ch); }
    void startBeRamp(const QString &target);
    void cause(Fault fault);
    void remedy(Fault fault);
    QVector<RecordEvent> alarmEvents(const QSignalSpy &events) const;

    // Lives as long as the test object, so the settings path stays the same for all tests and the
    // folder goes at the end.
    QTemporaryDir config;
    std::unique_ptr<StationFixture> station;
    // Path inside the fixture's own folder, set anew by startStation(). The log folder lies below
    // it; cause() puts a plain file there and remedy() removes that file.
    QString blocker;
};

void TestStationAlarms::initTestCase()
{
    QVERIFY(config.isValid());
    // Has to happen before anything asks for the settings path. Test mode is switched off because
    // QStandardPaths would otherwise use its own test folders and ignore this variable. The
    // comparison below proves that the file which init() and cleanup() delete lies in the
    // temporary folder; if it fails, Qt Test runs none of the tests.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    QCOMPARE(StationSettings::settingsFile(), config.filePath(QStringLiteral("Kovrel/Kovrel.ini")));
}

void TestStationAlarms::init()
{
    QFile::remove(StationSettings::settingsFile());
}

void TestStationAlarms::cleanup()
{
    // The station goes first, so that no running window is left that could still write the
    // settings file removed next.
    station.reset();
    QFile::remove(StationSettings::settingsFile());
}

void TestStationAlarms::writeSettings(const QMap<QString, QString> &values)
{
    // QSettings writes the file at the latest in its destructor, so the values are on disk when
    // this method returns and the station can be started.
    QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
    for (auto it = values.begin(); it != values.end(); ++it)
        file.setValue(it.key(), it.value());
}

bool TestStationAlarms::startStation(const QString &address)
{
    // Each test function brings a loopback address of its own; the data rows of one function use
    // theirs one after the other.
    station.reset(new StationFixture(address));
    if (!station->dir.isValid())
        return false;
    // While a plain file stands where the log folder's parent was, nothing is written.
    blocker = station->dir.filePath(QStringLiteral("blocked"));
    station->baseSettings.logFolder = blocker + QStringLiteral("/logs");
    if (!station->start())
        return false;
    // With so long a time constant the simulated temperatures practically stay where setValue()
    // puts them. Without it Be would drift towards a new set point and the exact comparison in
    // showBe() could miss its value.
    station->sim.setTimeConstant(1e12);
    station->window->show();
    return QTest::qWaitForWindowExposed(station->window.get());
}

bool TestStationAlarms::showBe(double value)
{
    // Unit 1 is Be, channel 0. The wait ends only when the label shows the value and the poll
    // stands before its request to channel 0, so callers go on from the start of a cycle. The
    // comparison is exact, which suits the whole numbers used here, such as 598 or 610.
    station->sim.setValue(1, value);
    return station->pollUntil([&] {
        return w()->TMPCh == 0 && w()->TMPPhase == MBEMain::Request &&
               w()->CDegLabels[0]->text().toDouble() == value;
    });
}

template <class Pred> bool TestStationAlarms::pollWithSilentGaUntil(Pred done)
{
    // 6000 rounds of 10 ms make 60 000 ms, the simulated minute. done() is asked before each round
    // and once more after the last, so a condition met in the final round still counts.
    for (int run = 0; run < 6000 && !done(); ++run) {
        station->pollOnce();
        Clock::advance(10);
        // For channel 1 the loop does not wait but keeps moving the clock, round by round, until
        // the station's own time-out ends the request. The other channels get real time for their
        // answer, or they would time out as well and raise alarms of their own.
        if (w()->TMPPhase == MBEMain::Await && w()->TMPCh != 1)
            station->waitForReply(1000);
    }
    return done();
}

// Half a minute's ramp: its target goes out at once.
void TestStationAlarms::startBeRamp(const QString &target)
{
    // The arrays of edits count from zero and the button names from one: index 0 belongs to
    // RunT01, as index 1 belongs to RunT02 in refusedRampStaysListed().
    w()->TDegEdits[0]->setText(target);
    w()->DTimeEdits[0]->setText(QStringLiteral("0.5"));
    station->click(QStringLiteral("RunT01"));
}

// Brings the fault about and runs the station far enough for the alarm to come; the caller checks
// the alarm itself. A failed QVERIFY in here returns from this method only, so the caller still
// runs on, with the test already marked as failed.
void TestStationAlarms::cause(Fault fault)
{
    switch (fault) {
    case ErrorReply:
        station->sim.setErrorUnit(2, true);
        QVERIFY(station->pollUntil([&] { return noReadingOf(1); }));
        break;
    case Silent:
        station->sim.setSilentUnit(2, true);
        QVERIFY(pollWithSilentGaUntil([&] { return noReadingOf(1); }));
        break;
    case Deviation:
        // The test sets a band of 5. Be starts at 598, only 2 from the target 600, so nothing is
        // raised while the set point is still on its way. The 610 that follows is 10 off, but only
        // once the controller has taken 600.
        QVERIFY(showBe(598));
        startBeRamp(QStringLiteral("600"));
        QVERIFY(station->pollUntil([&] { return w()->model()->acknowledgedSetPoint(0) == 600.0; }));
        // Off by more than the band, for longer than its seconds.
        QVERIFY(showBe(610));
        // Being outside the band is not enough at once. The limit is 30 s, so 31 000 ms pass and
        // one more cycle brings the reading that raises the alarm.
        QVERIFY(!book()->isActive(Alarm::Kind::Deviation, 0));
        Clock::advance(31000);
        QVERIFY(station->pollCycles(1));
        break;
    case SetPointRefused: {
        QVERIFY(showBe(300));
        // The spy is made before the click, so that it misses no answer. Its two arguments are the
        // channel and whether the controller took the set point.
        QSignalSpy answers(w()->model(), &StationModel::setPointAnswered);
        startBeRamp(QStringLiteral("310"));
        // The controller answers the set point with an error reply.
        station->sim.setErrorUnit(1, true);
        QVERIFY(station->pollUntil([&] { return !answers.isEmpty(); }));
        QCOMPARE(answers[0], (QList<QVariant>{0, false}));
        // Taken back as soon as the set point was refused. If unit 1 went on answering with
        // errors, its readings would fail too and a second alarm would join the one the caller
        // expects.
        station->sim.setErrorUnit(1, false);
        break;
    }
    case LinkDown:
        // Listening stops before the connection is closed, or the station could connect again at
        // once. The lost link is noticed in real time, after which the clock jumps 1 ms past the
        // time a link must be down; the caller's QTRY_VERIFY then waits for the alarm.
        station->sim.stopListening();
        station->sim.closeClient();
        QTRY_VERIFY(!w()->Gpib->isUp());
        Clock::advance(AlarmConditions::LinkDownMSecs + 1);
        break;
    case ReadingsLog: {
        // The log folder's parent is replaced by a plain file of the same name, below which no
        // folder can be made. The next cycle then fails to write its readings line. Waiting for
        // the record matters: the raise has to fail while the file is still there, as
        // alarmLifecycle() counts no such line in the event file.
        QVERIFY(QDir(blocker).removeRecursively());
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(station->pollCycles(1));
        // The alarm's own event line meets the blocked folder too.
        QVERIFY(station->waitRecordWritten());
        break;
    }
    }
}

// Undoes what cause() did with the same value and lets the poll see it. It relies on the state
// cause() left, so it is called after it and with the same fault.
void TestStationAlarms::remedy(Fault fault)
{
    switch (fault) {
    case ErrorReply:
        station->sim.setErrorUnit(2, false);
        QVERIFY(station->pollUntil([&] { return !noReadingOf(1); }));
        break;
    case Silent:
        station->sim.setSilentUnit(2, false);
        // A request sent while Ga was silent may still be open and then ends only by its time-out,
        // so this poll does not wait for Ga either.
        QVERIFY(pollWithSilentGaUntil([&] { return !noReadingOf(1); }));
        break;
    case Deviation:
        // 602 is 2 away from the set point 600 and so inside the band of 5 again.
        QVERIFY(showBe(602));
        QVERIFY(station->pollCycles(1));
        break;
    case SetPointRefused: {
        // The next set point the controller takes ends it.
        QVERIFY(showBe(300));
        QSignalSpy answers(w()->model(), &StationModel::setPointAnswered);
        startBeRamp(QStringLiteral("310"));
        QVERIFY(station->pollUntil([&] { return !answers.isEmpty(); }));
        QCOMPARE(answers[0], (QList<QVariant>{0, true}));
        break;
    }
    case LinkDown:
        // The simulator listens on the same address and port as before. The test does not ask for
        // a connection: the station has to find its way back by itself within five real seconds.
        QVERIFY(station->sim.listen(QHostAddress(station->adapterAddress), station->adapterPort));
        QTRY_VERIFY_WITH_TIMEOUT(w()->Gpib->isUp(), 5000);
        break;
    case ReadingsLog:
        // With the plain file gone the log folder can be made again, and the next readings line
        // that gets written ends the alarm.
        QVERIFY(QFile::remove(blocker));
        QVERIFY(station->pollCycles(1));
        break;
    }
}

// Picks the alarm events out of all recorded ones, in the order they came. Others, such as those a
// ramp may leave, are passed over, so the caller can compare by index.
QVector<RecordEvent> TestStationAlarms::alarmEvents(const QSignalSpy &events) const
{
    QVector<RecordEvent> found;
    for (const QList<QVariant> &args : events) {
        const RecordEvent e = args[0].value<RecordEvent>();
        if (e.kind == RecordEvent::Kind::AlarmRaised || e.kind == RecordEvent::Kind::AlarmCleared ||
            e.kind == RecordEvent::Kind::AlarmAcknowledged)
            found.append(e);
    }
    return found;
}

// init() has removed the settings file, so this is the station on its defaults: no alarm, an empty
// label without style, the sound on, and no broker connection or indicator.
void TestStationAlarms::noSettingsQuietBar()
{
    QVERIFY(startStation(QStringLiteral("127.0.21.1")));
    QVERIFY(station->pollCycles(3));
    auto *label = station->widget<AlarmLabel>(QStringLiteral("AlarmLabel"));
    QVERIFY(label);
    QVERIFY(label->text().isEmpty());
    QVERIFY(label->styleSheet().isEmpty());
    QVERIFY(label->soundOn());
    // Beside the link indicator, and the only widget of the bar besides it.
    auto *link = station->widget<QLabel>(QStringLiteral("LinkState"));
    QCOMPARE(label->parentWidget(), w()->statusbar);
    QVERIFY(label->geometry().left() >= link->geometry().right());
    QVERIFY(book()->alarms().isEmpty());
    QVERIFY(!station->widget<QLabel>(QStringLiteral("MqttState")));
    QVERIFY(!w()->mqtt());
}

void TestStationAlarms::alarmLifecycle_data()
{
    // Channel -1 stands for alarms that belong to no channel. The two rows without a reading spell
    // out their text because it names the reason, error reply or no answer; the others take the
    // text of their kind from the book.
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("text");

    QTest::newRow("error replies") << int(ErrorReply) << int(Alarm::Kind::NoReading) << 1
                                   << "Ga: no reading: error reply (ER)";
    QTest::newRow("silent controller")
        << int(Silent) << int(Alarm::Kind::NoReading) << 1 << "Ga: no reading: no answer";
    QTest::newRow("deviation") << int(Deviation) << int(Alarm::Kind::Deviation) << 0
                               << AlarmBook::englishText(Alarm::Kind::Deviation, 0);
    QTest::newRow("set point refused")
        << int(SetPointRefused) << int(Alarm::Kind::SetPointRefused) << 0
        << AlarmBook::englishText(Alarm::Kind::SetPointRefused, 0);
    QTest::newRow("link down") << int(LinkDown) << int(Alarm::Kind::LinkDown) << -1
                               << AlarmBook::englishText(Alarm::Kind::LinkDown, -1);
    QTest::newRow("readings log") << int(ReadingsLog) << int(Alarm::Kind::ReadingsLogNotWritten)
                                  << -1
                                  << AlarmBook::englishText(Alarm::Kind::ReadingsLogNotWritten, -1);
}

void TestStationAlarms::alarmLifecycle()
{
    QFETCH(int, fault);
    QFETCH(int, kind);
    QFETCH(int, channel);
    QFETCH(QString, text);
    const auto k = Alarm::Kind(kind);
    // The settings keys count channels from one, so channel1 is Be, channel 0 in the book. All
    // rows get these values, though only the deviation row depends on them.
    writeSettings({{QStringLiteral("channel1/deviationBand"), QStringLiteral("5")},
                   {QStringLiteral("channel1/deviationSeconds"), QStringLiteral("30")}});
    QVERIFY(startStation(QStringLiteral("127.0.21.2")));
    QVERIFY(station->pollCycles(1));
    auto *label = station->widget<AlarmLabel>(QStringLiteral("AlarmLabel"));
    int rings = 0;
    // Replaces the sound by a counter. One ring is expected for the raise, and the same count at
    // the end shows that neither clearing nor acknowledging rings.
    label->setBell([&] { ++rings; });
    QSignalSpy events(w()->model(), &StationModel::eventRecorded);
    QSignalSpy setPoints(&station->sim, &SimChamber::setPointChanged);
    // The simulator has been counting since it started, so only the difference from here on says
    // what came after the fault.
    const int shutterFrames = station->sim.shutterFrames();

    cause(Fault(fault));
    QTRY_VERIFY(book()->isActive(k, channel));
    QCOMPARE(book()->alarms().size(), 1);
    QCOMPARE(book()->alarms()[0].englishText, text);
    // Kept because the label must go on showing it after the alarm has cleared. This is the text
    // for the operator; the recorded events carry englishText instead.
    const QString shown = book()->alarms()[0].text;
    QCOMPARE(label->text(), shown);
    QCOMPARE(label->styleSheet(), AlarmLabel::UnacknowledgedStyle);
    QCOMPARE(rings, 1);

    remedy(Fault(fault));
    QTRY_VERIFY(!book()->isActive(k, channel));
    // Cleared but not yet seen: still in front of the operator.
    QCOMPARE(label->text(), shown);

    QTest::mouseClick(label, Qt::LeftButton);
    AlarmWindow *window = label->alarmWindow();
    QVERIFY(window->isVisible());
    auto *list = window->findChild<QTreeWidget *>(QStringLiteral("AlarmList"));
    auto *acknowledge = window->findChild<QPushButton *>(QStringLiteral("AlarmAcknowledge"));
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(AlarmWindow::TextColumn), shown);
    // The button depends on a selected row, so it is off until the test selects the only one.
    QVERIFY(!acknowledge->isEnabled());
    list->topLevelItem(0)->setSelected(true);
    QVERIFY(acknowledge->isEnabled());
    QTest::mouseClick(acknowledge, Qt::LeftButton);
    // An alarm leaves the book once it is both cleared and acknowledged. Here it cleared first, so
    // the acknowledgement removes it; acknowledgeAllKeepsActiveListed() takes the other order.
    QVERIFY(book()->alarms().isEmpty());
    QVERIFY(label->text().isEmpty());
    QCOMPARE(list->topLevelItemCount(), 0);
    QCOMPARE(rings, 1);

    const QVector<RecordEvent> recorded = alarmEvents(events);
    QCOMPARE(recorded.size(), 3);
    const RecordEvent::Kind kinds[] = {RecordEvent::Kind::AlarmRaised,
                                       RecordEvent::Kind::AlarmCleared,
                                       RecordEvent::Kind::AlarmAcknowledged};
    // The station itself raises and clears, while the acknowledgement is recorded as the
    // operator's.
    const RecordEvent::Source sources[] = {
        RecordEvent::Source::Station, RecordEvent::Source::Station, RecordEvent::Source::Operator};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(recorded[i].kind, kinds[i]);
        QCOMPARE(recorded[i].source, sources[i]);
        QCOMPARE(recorded[i].channel, channel);
        QCOMPARE(recorded[i].value, Alarm::kindKey(k));
        QCOMPARE(recorded[i].detail, text);
    }
    // The day's event file has them, but for the raise of the alarm about that very file.
    QVERIFY(station->waitRecordWritten());
    QFile file(station->dayFile(QStringLiteral("events")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray lines = file.readAll();
    // In the readings log row the folder was blocked when the alarm was raised, so that line is
    // missing. Clearing and acknowledging came after the remedy and are in the file.
    QCOMPARE(lines.count("alarm raised"), fault == ReadingsLog ? 0 : 1);
    QCOMPARE(lines.count("alarm cleared"), 1);
    QCOMPARE(lines.count("alarm acknowledged"), 1);

    // No alarm commanded the chamber: set points only where the test asked for a ramp.
    const int rampsAsked = fault == Deviation ? 1 : fault == SetPointRefused ? 1 : 0;
    QCOMPARE(setPoints.count(), rampsAsked);
    // Once the link is back the shutter pattern is sent again, which makes one frame in the link
    // row and none in the others.
    QCOMPARE(station->sim.shutterFrames() - shutterFrames, fault == LinkDown ? 1 : 0);
}

void TestStationAlarms::acknowledgeAllKeepsActiveListed()
{
    QVERIFY(startStation(QStringLiteral("127.0.21.3")));
    auto *label = station->widget<AlarmLabel>(QStringLiteral("AlarmLabel"));
    station->sim.setErrorUnit(2, true);
    station->sim.setErrorUnit(3, true);
    // Units 2 and 3 are Ga and Si. The label names one alarm and counts the rest, so two alarms
    // read as Si with (+1).
    QVERIFY(station->pollUntil([&] { return noReadingOf(1) && noReadingOf(2); }));
    QCOMPARE(book()->alarms().size(), 2);
    QCOMPARE(label->text(), QStringLiteral("Si: no reading: error reply (ER) (+1)"));

    QTest::mouseClick(label, Qt::LeftButton);
    auto *all =
        label->alarmWindow()->findChild<QPushButton *>(QStringLiteral("AlarmAcknowledgeAll"));
    QVERIFY(all->isEnabled());
    QTest::mouseClick(all, Qt::LeftButton);
    // Seen, but the controllers still do not answer.
    QCOMPARE(book()->unacknowledgedCount(), 0);
    QCOMPARE(book()->alarms().size(), 2);
    QCOMPARE(label->styleSheet(), AlarmLabel::AcknowledgedStyle);
    // With nothing left to acknowledge the button goes off, although both alarms are still listed.
    QVERIFY(!all->isEnabled());

    station->sim.setErrorUnit(2, false);
    station->sim.setErrorUnit(3, false);
    QVERIFY(station->pollCycles(1));
    // Alarms already acknowledged go as soon as they clear, without another click.
    QVERIFY(book()->alarms().isEmpty());
    QVERIFY(label->text().isEmpty());
}

void TestStationAlarms::linkBlipRaisesNoChannelAlarm()
{
    QVERIFY(startStation(QStringLiteral("127.0.21.5")));
    QVERIFY(station->pollCycles(2));
    // The adapter restarts: two seconds without a link, the poll running on meanwhile.
    station->sim.stopListening();
    station->sim.closeClient();
    QTRY_VERIFY(!w()->Gpib->isUp());
    const qint64 down = Clock::nowMSecs();
    // Requests go unanswered in these two seconds, and that must not count against the channels.
    // The time has to stay below AlarmConditions::LinkDownMSecs, or the link alarm itself would
    // come.
    QVERIFY(station->pollUntil([&] { return Clock::nowMSecs() - down >= 2000; }));
    QVERIFY(station->sim.listen(QHostAddress(station->adapterAddress), station->adapterPort));
    QTRY_VERIFY_WITH_TIMEOUT(w()->Gpib->isUp(), 5000);
    // Every controller answers again: nothing to tell, then or later.
    const qint64 back = Clock::nowMSecs();
    // Twenty more seconds of polling would bring out a late alarm, built on failures from the time
    // without a link.
    QVERIFY(station->pollUntil([&] { return Clock::nowMSecs() - back >= 20'000; }));
    QVERIFY2(book()->alarms().isEmpty(), qPrintable(book()->headline().englishText));
}

void TestStationAlarms::silentUnitsRaiseWithinTheTime()
{
    QVERIFY(startStation(QStringLiteral("127.0.21.6")));
    QVERIFY(station->pollCycles(1));
    // Nine silent controllers make a poll cycle some 45 s long.
    for (int unit = 1; unit <= 9; ++unit)
        station->sim.setSilentUnit(unit, true);
    station->silence = true;
    const qint64 silentFrom = Clock::nowMSecs();
    // 20 s is less than half of such a cycle. An alarm that waited for whole silent cycles would
    // come too late, and Be, the first channel polled, has to be the first in the book.
    QVERIFY(station->pollUntil([&] { return Clock::nowMSecs() - silentFrom >= 20'000; }, 2100));
    QVERIFY(!book()->alarms().isEmpty());
    const Alarm first = book()->alarms().at(0);
    QCOMPARE(first.englishText, QStringLiteral("Be: no reading: no answer"));
    QVERIFY(first.active);
}

void TestStationAlarms::refusedRampStaysListed()
{
    // Pausing on alarms is switched on here so that the running program can show the difference: a
    // refused ramp is listed but must not pause it.
    writeSettings({{QStringLiteral("alarm/pauseProgram"), QStringLiteral("true")}});
    QVERIFY(startStation(QStringLiteral("127.0.21.7")));
    QVERIFY(station->pollCycles(1));
    auto *label = station->widget<AlarmLabel>(QStringLiteral("AlarmLabel"));
    int rings = 0;
    label->setBell([&] { ++rings; });
    w()->ProgLines[0]->SetTime(600);
    station->click(QStringLiteral("ProgRun"));
    // The timer is stopped so that no tick comes from real time. The clock is moved on and the one
    // tick needed is called by name.
    w()->ProgTimer->stop();
    Clock::advance(10);
    QMetaObject::invokeMethod(w(), "APOneTick");
    QVERIFY(w()->ProgRunning);

    // A ramp of no duration is refused.
    w()->TDegEdits[1]->setText(QStringLiteral("300"));
    w()->DTimeEdits[1]->setText(QStringLiteral("0"));
    station->click(QStringLiteral("RunT02"));
    QTRY_COMPARE(book()->alarms().size(), 1);
    const Alarm refused = book()->alarms().at(0);
    QCOMPARE(refused.kind, Alarm::Kind::RampRefused);
    QCOMPARE(refused.channel, 1);
    // Only the beginning is compared, since the reason for the refusal follows it.
    QVERIFY(refused.englishText.startsWith(QLatin1String("Ga: ramp refused: ")));

    // Ten seconds on it is still in front of the operator, who heard no bell; the program was
    // not paused for it.
    const qint64 at = Clock::nowMSecs();
    QVERIFY(station->pollUntil([&] { return Clock::nowMSecs() - at >= 10'000; }));
    QCOMPARE(book()->alarms().size(), 1);
    QCOMPARE(label->text(), refused.text);
    QCOMPARE(label->styleSheet(), AlarmLabel::NoticeStyle);
    QCOMPARE(rings, 0);
    QVERIFY(!w()->ProgPaused);

    QTest::mouseClick(label, Qt::LeftButton);
    auto *all =
        label->alarmWindow()->findChild<QPushButton *>(QStringLiteral("AlarmAcknowledgeAll"));
    QTest::mouseClick(all, Qt::LeftButton);
    // Unlike a fault, the refusal has nothing that must clear first: acknowledging it is enough to
    // empty the book.
    QVERIFY(book()->alarms().isEmpty());
}

void TestStationAlarms::pauseProgram_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("paused");
    // An empty setting means that the key is not written at all, so this row checks the default,
    // which equals false.
    QTest::newRow("not set") << QString() << false;
    QTest::newRow("off") << "false" << false;
    QTest::newRow("on") << "true" << true;
}

void TestStationAlarms::pauseProgram()
{
    QFETCH(QString, setting);
    QFETCH(bool, paused);
    if (!setting.isEmpty())
        writeSettings({{QStringLiteral("alarm/pauseProgram"), setting}});
    QVERIFY(startStation(QStringLiteral("127.0.21.4")));
    QVERIFY(station->pollCycles(1));
    w()->ProgLines[0]->SetTime(600);
    station->click(QStringLiteral("ProgRun"));
    w()->ProgTimer->stop();
    Clock::advance(10);
    QMetaObject::invokeMethod(w(), "APOneTick");
    QVERIFY(w()->ProgRunning);
    // The step's shutter pattern is on the wire before the alarms come.
    QVERIFY(station->pollCycles(1));
    // Spy and frame count start after the program's first step is out, so whatever they add from
    // here on would come from an alarm.
    QSignalSpy setPoints(&station->sim, &SimChamber::setPointChanged);
    const int shutterFrames = station->sim.shutterFrames();

    QSignalSpy events(w()->model(), &StationModel::eventRecorded);
    station->sim.setErrorUnit(2, true);
    QVERIFY(station->pollUntil([&] { return noReadingOf(1); }));
    // A paused program still counts as running; ProgPaused alone tells the two apart.
    QVERIFY(w()->ProgRunning);
    QCOMPARE(w()->ProgPaused, paused);
    // The record says who paused it: the station, for the alarm, not the operator.
    QVector<RecordEvent::Source> pauses;
    for (const QList<QVariant> &args : qAsConst(events)) {
        const RecordEvent event = args[0].value<RecordEvent>();
        if (event.kind == RecordEvent::Kind::ProgramPaused)
            pauses.append(event.source);
    }
    // Comparing the whole list also catches a second pause, or one recorded for the operator.
    QCOMPARE(pauses, paused ? QVector<RecordEvent::Source>{RecordEvent::Source::Station}
                            : QVector<RecordEvent::Source>{});
    QCOMPARE(w()->ProgPause->text(), paused ? w()->ProgResumeText : w()->ProgPauseText);

    // Another alarm leaves a paused program paused; the operator resumes it.
    station->sim.setErrorUnit(3, true);
    // A second alarm must not toggle the pause. In the rows without pausing the program just runs
    // on, and in none of them does the chamber get a set point or shutter frame.
    QVERIFY(station->pollUntil([&] { return noReadingOf(2); }));
    QCOMPARE(w()->ProgPaused, paused);
    QCOMPARE(setPoints.count(), 0);
    QCOMPARE(station->sim.shutterFrames(), shutterFrames);
}

QTEST_MAIN(TestStationAlarms)
#include "tst_stationalarms.moc"
