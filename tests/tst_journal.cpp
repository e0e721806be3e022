#include "app/aline.h"
#include "chart/tshow.h"
#include "chart/tshowview.h"
#include "record/readingslog.h"
#include "record/recordevent.h"
#include "stationfixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>

#include <cmath>

namespace {

// The fields of each line of a CSV file as the record writes it (RFC 4180 quoting).
QVector<QStringList> readCsv(const QString &path)
{
    // A file that cannot be opened gives no rows at all, so a missing day file shows up as a wrong
    // row count in the calling test.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QVector<QStringList> rows;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one literal quote: "a""b" is read as a"b.
            // This look-ahead must come before the test for a closing quote, or the first of the
            // pair would end the field.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            fields << field;
            rows << fields;
            fields.clear();
            field.clear();
        } else if (c != QLatin1Char('\r')) {
            // A carriage return outside quotes is dropped, so CRLF and LF files read alike; inside
            // quotes it is kept as part of the field.
            field += c;
        }
    }
    // Only a line feed completes a row. Text after the last one is left out, so a line not yet
    // fully written is not counted.
    return rows;
}

// Six significant digits without trailing zeros, such as 110.8 or 25. The tests compare the text
// in the files, so expected numbers have to be formatted the same way.
QString general(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

// The growth record as the station keeps it against the simulated chamber: the readings and
// event files, the run reports, the measured chart and the record's bad days.
class TestJournal : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readingsAreTheChambersValues();
    void setPointAnswers_data();
    void setPointAnswers();
    void operatorAndStationEvents();
    void linkLostAndBack();
    void runReports_data();
    void runReports();
    void dayFilesRollOverAtMidnight();
    void recordThatCannotBeWritten_data();
    void recordThatCannotBeWritten();
    void defaultFolder();
    void measuredChart();

private:
    MBEMain *w() const { return station->window.get(); }
    QString logFolder() const { return station->dir.filePath(QStringLiteral("logs")); }
    // Once the writer has written every line handed to it.
    QVector<QStringList> readings() const
    {
        station->waitRecordWritten();
        return readCsv(station->dayFile(QStringLiteral("readings")));
    }
    // After the events a program step holds until the runner has returned, once written.
    QVector<QStringList> events() const
    {
        station->waitRecordWritten();
        return readCsv(station->dayFile(QStringLiteral("events")));
    }
    // The event lines of this kind.
    QVector<QStringList> eventsOf(RecordEvent::Kind kind) const;
    bool hasEvent(RecordEvent::Kind kind, RecordEvent::Source source) const;
    bool startStation(const QString &folder);
    std::unique_ptr<StationFixture> station;
};

// In an event line, field 1 is the kind, 2 the channel, 3 the value, 4 the source and 5 a message.
// File order is kept, so value(0) is the oldest match, or an empty list if there is none, while
// last() is the newest and needs at least one match.
QVector<QStringList> TestJournal::eventsOf(RecordEvent::Kind kind) const
{
    QVector<QStringList> out;
    for (const QStringList &e : events())
        if (e.value(1) == RecordEvent::kindText(kind))
            out << e;
    return out;
}

// Looks through the whole day file, so a true result says that such an event was written at some
// time in this test, not that the latest action wrote it.
bool TestJournal::hasEvent(RecordEvent::Kind kind, RecordEvent::Source source) const
{
    for (const QStringList &e : eventsOf(kind))
        if (e.value(4) == RecordEvent::sourceText(source))
            return true;
    return false;
}

// Replaces the station that init() started. A null folder leaves the fixture's own log setting
// alone, which is how defaultFolder() reaches the default. start() runs only after the old fixture
// is destroyed, as both use the same address.
bool TestJournal::startStation(const QString &folder)
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.60")));
    if (!folder.isNull())
        station->baseSettings.logFolder = folder;
    return station->start();
}

void TestJournal::init()
{
    // The fixture has to exist before logFolder() is called, since that path lies in the fixture's
    // own directory.
    station.reset(new StationFixture(QStringLiteral("127.0.1.60")));
    station->baseSettings.logFolder = logFolder();
    QVERIFY(station->start());
}

void TestJournal::cleanup()
{
    // Takes the window and the simulator down together, so the next init() can use the same
    // address again.
    station.reset();
}

// Each line holds, per channel, what the chamber's controller had at that cycle; a channel in
// error, silent or out of use is empty.
void TestJournal::readingsAreTheChambersValues()
{
    SimChamber &sim = station->sim;
    sim.setTimeConstant(1e9);
    sim.setErrorUnit(3, true);
    station->click(QStringLiteral("TCActive06"));

    QVector<QVector<double>> sent;
    for (int cycle = 0; cycle < 3; ++cycle) {
        QVector<double> values;
        for (int unit = 1; unit <= 9; ++unit) {
            values << 100.0 * unit + 10.5 * cycle + 0.3;
            sim.setValue(unit, values.last());
        }
        sent << values;
        QVERIFY(station->pollCycles(1));
    }
    const QVector<QStringList> lines = readings();
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], ReadingsLog::columns());
    for (int cycle = 0; cycle < 3; ++cycle) {
        const QStringList &line = lines[cycle + 1];
        QCOMPARE(line.size(), ReadingsLog::columns().size());
        for (int ch = 0; ch < 9; ++ch) {
            const QString expected = ch == 2 || ch == 5 ? QString() : general(sent[cycle][ch]);
            QCOMPARE(line[2 + 3 * ch], expected);
            // No set point acknowledged yet, no ramp.
            QCOMPARE(line[3 + 3 * ch], QString());
            QCOMPARE(line[4 + 3 * ch], QStringLiteral("0"));
        }
        QCOMPARE(line.mid(29, 7), (QStringList{"0", "0", "0", "0", "0", "0", "0"}));
        QCOMPARE(line.mid(36), (QStringList{QString(), QString()}));
        QCOMPARE(w()->CDegLabels[2]->text(), QStringLiteral("----.-"));
    }
}

void TestJournal::setPointAnswers_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("linkDrops");
    // 25 to 35 over ten minutes: the first set point, 26, is taken.
    QTest::newRow("ACK") << "35"
                         << "10" << false << "ACK" << false;
    // Below what a controller takes: refused.
    QTest::newRow("NAK") << "-20000"
                         << "0.5" << false << "NAK" << false;
    QTest::newRow("none") << "35"
                          << "10" << true << "none" << false;
    // The link drops while the set point is awaited: closed as unanswered, and no later line
    // on the new connection is taken for its answer.
    QTest::newRow("link drops") << "35"
                                << "10" << true << "none" << true;
}

void TestJournal::setPointAnswers()
{
    QFETCH(QString, target);
    QFETCH(QString, minutes);
    QFETCH(bool, silent);
    QFETCH(QString, answer);
    QFETCH(bool, linkDrops);
    QVERIFY(station->pollCycles(1));
    QSignalSpy answered(w()->model(), SIGNAL(setPointAnswered(int, bool)));
    w()->TDegEdits[0]->setText(target);
    w()->DTimeEdits[0]->setText(minutes);
    station->click(QStringLiteral("RunT01"));
    QVERIFY(hasEvent(RecordEvent::Kind::RampStarted, RecordEvent::Source::Operator));
    if (silent) {
        station->sim.setSilentUnit(1, true);
        station->silence = true;
    }
    if (linkDrops) {
        QVERIFY(station->pollUntil(
            [&] { return !eventsOf(RecordEvent::Kind::SetPointSent).isEmpty(); }, 3000));
        station->sim.setSilentUnit(1, false);
        station->sim.closeClient();
        QTRY_VERIFY(!w()->Gpib->isUp());
    }
    QVERIFY(station->pollUntil(
        [&] { return !eventsOf(RecordEvent::Kind::SetPointAnswer).isEmpty(); }, 3000));

    const QStringList sentLine = eventsOf(RecordEvent::Kind::SetPointSent).value(0);
    const QStringList answerLine = eventsOf(RecordEvent::Kind::SetPointAnswer).value(0);
    const QString sp =
        answer == QLatin1String("NAK") ? QStringLiteral("-20000") : QStringLiteral("26");
    QCOMPARE(sentLine.mid(2, 3), (QStringList{"Be", sp, "operator"}));
    QCOMPARE(answerLine.mid(2, 3), (QStringList{"Be", answer, "operator"}));
    if (answer == QLatin1String("ACK")) {
        QCOMPARE(w()->model()->acknowledgedSetPoint(0), 26.0);
        QCOMPARE(station->sim.setPoint(1), 26.0);
        QCOMPARE(answered.count(), 1);
        QCOMPARE(answered[0], (QList<QVariant>{0, true}));
        QVERIFY(station->pollCycles(1));
        QCOMPARE(readings().last().mid(2, 3), (QStringList{"25", "26", "1"}));
    } else if (answer == QLatin1String("NAK")) {
        QVERIFY(std::isnan(w()->model()->acknowledgedSetPoint(0)));
        QCOMPARE(answered.count(), 1);
        QCOMPARE(answered[0], (QList<QVariant>{0, false}));
        QVERIFY(hasEvent(RecordEvent::Kind::RampFinished, RecordEvent::Source::Operator));
    } else if (linkDrops) {
        QVERIFY2(answerLine.value(5).endsWith(QLatin1String("link lost")),
                 qPrintable(answerLine.value(5)));
        QTRY_VERIFY_WITH_TIMEOUT(w()->Gpib->isUp(), 10000);
        station->silence = false;
        QVERIFY(station->pollCycles(2));
        QCOMPARE(eventsOf(RecordEvent::Kind::SetPointAnswer).size(),
                 eventsOf(RecordEvent::Kind::SetPointSent).size());
        QCOMPARE(answered.count(), int(eventsOf(RecordEvent::Kind::SetPointAnswer).size()) - 1);
        // Set points after the drop are answered as they come: no NAK from another line.
        for (const QList<QVariant> &args : qAsConst(answered))
            QVERIFY(args.at(1).toBool());
    } else {
        QVERIFY(std::isnan(w()->model()->acknowledgedSetPoint(0)));
        QCOMPARE(answered.count(), 0);
        const QVector<QStringList> timeouts = eventsOf(RecordEvent::Kind::ControllerTimeout);
        QVERIFY(!timeouts.isEmpty());
        QCOMPARE(timeouts.last().value(2), QStringLiteral("Be"));
        QCOMPARE(timeouts.last().value(4), QStringLiteral("station"));
    }
}

// What the operator does on the panels and what the station notes by itself, each with its
// source.
void TestJournal::operatorAndStationEvents()
{
    using K = RecordEvent::Kind;
    using S = RecordEvent::Source;
    // Both the start and the first, all-closed shutter pattern were written while init() started
    // the station.
    QVERIFY(hasEvent(K::StationStart, S::Station));
    QCOMPARE(eventsOf(K::Shutter).value(0).value(3), QStringLiteral("0000000"));
    QVERIFY(station->pollCycles(1));

    // A CS button acts at once, while an NS button only prepares a pattern that ChangeShutterB
    // then applies as a whole. That is why shutter 2 is closed again in 0000001. Digit n, counted
    // from the left, is shutter n.
    station->click(QStringLiteral("CS02"));
    QCOMPARE(eventsOf(K::Shutter).last().mid(3, 2), (QStringList{"0100000", "operator"}));
    station->click(QStringLiteral("NS07"));
    station->click(QStringLiteral("ChangeShutterB"));
    QCOMPARE(eventsOf(K::Shutter).last().mid(3, 2), (QStringList{"0000001", "operator"}));
    station->click(QStringLiteral("AllCloseB"));
    QCOMPARE(eventsOf(K::Shutter).last().mid(3, 2), (QStringList{"0000000", "operator"}));

    // The button toggles: the first click takes the channel out of use, the second brings it back.
    // Neither event has a value.
    station->click(QStringLiteral("TCActive03"));
    station->click(QStringLiteral("TCActive03"));
    QCOMPARE(eventsOf(K::ChannelOutOfUse).value(0).mid(2, 3), (QStringList{"Si", "", "operator"}));
    QCOMPARE(eventsOf(K::ChannelInUse).value(0).mid(2, 3), (QStringList{"Si", "", "operator"}));

    // A ramp time of zero is refused. The event keeps the time as its value and the full message
    // in field 5, where the cell number counts from 0, so button RunT02 is cell 1.
    w()->DTimeEdits[1]->setText(QStringLiteral("0"));
    station->click(QStringLiteral("RunT02"));
    const QStringList refused = eventsOf(K::RampRefused).value(0);
    QCOMPARE(refused.mid(2, 3), (QStringList{"Ga", "0.0", "operator"}));
    QCOMPARE(refused.value(5),
             QStringLiteral("Setting time [0] for the cell [1:Ga] is not correct."));

    w()->TDegEdits[1]->setText(QStringLiteral("30"));
    w()->DTimeEdits[1]->setText(QStringLiteral("10"));
    // RunT02 starts the ramp and, clicked again while it runs, stops it. The refused try above
    // wrote no RampStarted line, so value(0) is this start.
    station->click(QStringLiteral("RunT02"));
    station->click(QStringLiteral("RunT02"));
    QCOMPARE(eventsOf(K::RampStarted).value(0).mid(2, 3), (QStringList{"Ga", "30", "operator"}));
    QVERIFY(hasEvent(K::RampStopped, S::Operator));

    // 25 to 30 in half a minute: the first set point is the target, and the ramp is done.
    w()->DTimeEdits[1]->setText(QStringLiteral("0.5"));
    station->click(QStringLiteral("RunT02"));
    QVERIFY(station->pollUntil([&] { return !eventsOf(K::RampFinished).isEmpty(); }));
    QCOMPARE(eventsOf(K::RampFinished).value(0).mid(2, 3), (QStringList{"Ga", "30", "operator"}));

    // A controller that answers "ER" and one that does not answer.
    station->sim.setErrorUnit(4, true);
    station->sim.setSilentUnit(5, true);
    station->silence = true;
    // Waits for both events in one condition because they may arrive in either order. Units 4 and
    // 5 are the channels As4 and Al.
    QVERIFY(station->pollUntil([&] {
        return !eventsOf(K::ControllerErrorReply).isEmpty() &&
               !eventsOf(K::ControllerTimeout).isEmpty();
    }));
    QCOMPARE(eventsOf(K::ControllerErrorReply).value(0).mid(2, 3),
             (QStringList{"As4", "ER", "station"}));
    QCOMPARE(eventsOf(K::ControllerTimeout).value(0).mid(2, 3), (QStringList{"Al", "", "station"}));

    // Emitting aboutToQuit by name runs the exit handling without ending the application, so the
    // event file can still be read afterwards.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
    QVERIFY(hasEvent(K::StationExit, S::Station));
}

// The adapter's connection drops and comes back: both are noted, and the shutter pattern the
// link sends again on its own.
void TestJournal::linkLostAndBack()
{
    using K = RecordEvent::Kind;
    QVERIFY(station->pollCycles(1));
    station->click(QStringLiteral("CS01"));
    // Counted before the drop, so that a LinkBack line from the first connection is not taken for
    // the reconnect.
    const int backs = eventsOf(K::LinkBack).size();
    station->sim.closeClient();
    // The link recovers in real time, not on the test clock, so these waits run the event loop
    // until the condition holds or the limit is reached.
    QTRY_VERIFY_WITH_TIMEOUT(!eventsOf(K::LinkLost).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(eventsOf(K::LinkBack).size() == backs + 1, 20000);
    // The click on CS01 already left a shutter line, so last() has something to return. The
    // pattern stays 1000000 and only the source tells the repeat from the click.
    QTRY_VERIFY_WITH_TIMEOUT(
        eventsOf(K::Shutter).last().mid(3, 2) == (QStringList{"1000000", "reconnect"}), 10000);
    QCOMPARE(eventsOf(K::LinkLost).value(0).value(4), QStringLiteral("station"));
}

void TestJournal::runReports_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("finished") << false;
    QTest::newRow("stopped by the operator") << true;
}

// A two-step program runs to its end or is stopped in its second step; each leaves its report
// folder with the program, its steps and its picture.
void TestJournal::runReports()
{
    using K = RecordEvent::Kind;
    using S = RecordEvent::Source;
    QFETCH(bool, stopped);
    QVERIFY(station->pollCycles(1));
    aLine *first = w()->ProgLines[0];
    first->SetState(0, true);
    first->SetTempText(0, QStringLiteral("30"));
    first->SetTime(20);
    aLine *second = w()->ProgLines[1];
    second->SetState(1, true);
    second->SetTime(-1);
    w()->ProgLines[2]->SetTime(0);
    const QString file = station->dir.filePath(QStringLiteral("growth 7.dat"));
    QMetaObject::invokeMethod(w(), "APSaveProg", Q_ARG(QString, file));
    QVERIFY(hasEvent(K::ProgramSaved, S::Operator));
    QVERIFY(QMetaObject::invokeMethod(w(), "APLoadProg", Q_ARG(QString, file)));
    QVERIFY(hasEvent(K::ProgramLoaded, S::Operator));

    station->click(QStringLiteral("ProgRun"));
    QVERIFY(hasEvent(K::ProgramRun, S::Operator));
    w()->ProgTimer->stop();
    Clock::advance(10);
    QMetaObject::invokeMethod(w(), "APOneTick");
    QCOMPARE(eventsOf(K::StepStart).size(), 1);
    QCOMPARE(eventsOf(K::Shutter).last().mid(3, 2), (QStringList{"1000000", "program"}));
    QCOMPARE(eventsOf(K::RampStarted).last().mid(2, 3), (QStringList{"Be", "30", "program"}));
    station->click(QStringLiteral("ProgPause"));
    station->click(QStringLiteral("ProgPause"));
    QVERIFY(hasEvent(K::ProgramPaused, S::Operator));
    QVERIFY(hasEvent(K::ProgramResumed, S::Operator));
    QVERIFY(station->pollCycles(3));
    QCOMPARE(readings().first().mid(28, 3),
             (QStringList{"Pre Ch ramp", "Be shutter", "Ga shutter"}));
    QCOMPARE(readings().first().mid(36), (QStringList{"step", "pass"}));
    QCOMPARE(readings().last().mid(29, 2), (QStringList{"1", "0"}));
    QCOMPARE(readings().last().mid(36), (QStringList{"1", "1"}));

    // The second step holds the program until the operator resumes it.
    Clock::advance(20000);
    QMetaObject::invokeMethod(w(), "APOneTick");
    QMetaObject::invokeMethod(w(), "APOneTick");
    QCOMPARE(eventsOf(K::StepStart).size(), 2);
    QVERIFY(hasEvent(K::ProgramPaused, S::Program));
    QVERIFY(station->pollCycles(2));
    if (stopped) {
        station->click(QStringLiteral("ProgRun"));
        QVERIFY(hasEvent(K::ProgramStopped, S::Operator));
    } else {
        station->click(QStringLiteral("ProgPause"));
        for (int tick = 0; tick < 3; ++tick) {
            Clock::advance(10);
            QMetaObject::invokeMethod(w(), "APOneTick");
        }
        QVERIFY(hasEvent(K::ProgramEnded, S::Program));
    }
    QVERIFY(!w()->ProgRunning);
    QCOMPARE(eventsOf(K::ProgramEnded).size() + eventsOf(K::ProgramStopped).size(), 1);

    QVERIFY(station->waitRecordWritten());
    const QStringList reports =
        QDir(logFolder() + QStringLiteral("/runs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].endsWith(QLatin1String("-growth_7")), qPrintable(reports[0]));
    const QDir report(logFolder() + QStringLiteral("/runs/") + reports[0]);
    const QVector<QStringList> steps = readCsv(report.filePath(QStringLiteral("steps.csv")));
    QCOMPARE(steps.size(), 3);
    QCOMPARE(steps[1].mid(0, 4), (QStringList{"1", "1", "20", "0.0"}));
    QCOMPARE(steps[0].mid(5, 3), (QStringList{"actual start", "Be shutter", "Ga shutter"}));
    QCOMPARE(steps[1].mid(6, 8), (QStringList{"1", "0", "0", "0", "0", "0", "0", "30"}));
    QCOMPARE(steps[2].mid(0, 4), (QStringList{"2", "1", "-1", "20.0"}));
    QCOMPARE(steps[2].mid(6, 8), (QStringList{"0", "1", "0", "0", "0", "0", "0", ""}));
    QImage picture(report.filePath(QStringLiteral("run.png")));
    QVERIFY(!picture.isNull());
    QFile program(file);
    QVERIFY(program.open(QIODevice::ReadOnly));
    const QStringList files = report.entryList(QDir::Files);
    QVERIFY2(files.size() == 4, qPrintable(files.join(QLatin1Char(' '))));
    // The run's lines of the day's readings file, those with the program's step, stand in the
    // report as they stand there.
    QVector<QStringList> runLines{ReadingsLog::columns()};
    const int stepColumn = int(ReadingsLog::columns().indexOf(QStringLiteral("step")));
    for (const QStringList &line : readings().mid(1))
        if (!line.value(stepColumn).isEmpty())
            runLines.append(line);
    QVERIFY(runLines.size() > 3);
    QCOMPARE(readCsv(report.filePath(QStringLiteral("readings.csv"))), runLines);
    for (const QString &name : files)
        if (name != QLatin1String("steps.csv") && name != QLatin1String("run.png") &&
            name != QLatin1String("readings.csv")) {
            QFile copy(report.filePath(name));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), program.readAll());
        }
}

// The fixture's clock starts at 07:13:20 in Tokyo; one cycle before and one after local
// midnight go to the files of their days, each with its header.
void TestJournal::dayFilesRollOverAtMidnight()
{
    // Formatted in local time, so this also stops the test early if the process does not run in
    // the Tokyo time zone that the dates below rely on.
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(StationFixture::T0).toString(Qt::ISODate),
             QStringLiteral("2023-11-15T07:13:20"));
    const qint64 midnight = QDateTime(QDate(2023, 11, 16), QTime(0, 0)).toMSecsSinceEpoch();
    Clock::setTestTime(midnight - 2000);
    QVERIFY(station->pollCycles(1));
    Clock::setTestTime(midnight + 1000);
    QVERIFY(station->pollCycles(1));
    const QString before = logFolder() + QStringLiteral("/2023-11-15-readings.csv");
    const QString after = logFolder() + QStringLiteral("/2023-11-16-readings.csv");
    // Each file holds its header and one reading. Opening the station alone writes no readings
    // line, otherwise the first day would have more.
    QCOMPARE(readCsv(before).size(), 2);
    QCOMPARE(readCsv(after).size(), 2);
    QCOMPARE(readCsv(after)[0], ReadingsLog::columns());
    // The comparison ends at the minute, so the exact second at which a cycle is stamped does not
    // matter.
    QVERIFY(readCsv(before)[1][0].startsWith(QLatin1String("2023-11-15T23:59:")));
    QVERIFY(readCsv(after)[1][0].startsWith(QLatin1String("2023-11-16T00:00:")));
}

void TestJournal::recordThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("folder under a regular file") << false;
    QTest::newRow("full disk") << true;
}

// The station polls, charts and keeps its record file; the operator is told once a minute,
// and the record goes on by itself once it can.
void TestJournal::recordThatCannotBeWritten()
{
    QFETCH(bool, fullDisk);
    const QString base = station->dir.filePath(QStringLiteral("bad"));
    QVERIFY(QDir().mkpath(base));
    QString folder;
    QString blocker;
    struct Unmount
    {
        QString path;
        ~Unmount()
        {
            if (!path.isEmpty())
                QProcess::execute(QStringLiteral("umount"), {path});
        }
    } unmount;
    QString filler;
    if (fullDisk) {
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=16k"), QStringLiteral("tmpfs"), base});
        if (!mount.waitForFinished() || mount.exitStatus() != QProcess::NormalExit ||
            mount.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("a small tmpfs cannot be mounted here (needs root): ") +
                             QString::fromLocal8Bit(mount.readAllStandardError()).trimmed()));
        unmount.path = base;
        folder = base;
        filler = base + QStringLiteral("/filler");
        QFile f(filler);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Fill the disk to its last byte.
        while (f.write(QByteArray(512, 'x')) == 512 && f.flush()) {
        }
    } else {
        blocker = base + QStringLiteral("/blocker");
        QVERIFY(QFile(blocker).open(QIODevice::WriteOnly));
        folder = blocker + QStringLiteral("/logs");
    }
    station->window.reset();
    station->baseSettings.logFolder = folder;
    QVERIFY(station->open());
    MBEMain *win = w();

    QVERIFY(station->pollCycles(1));
    const QString message = win->statusbar->currentMessage();
    QVERIFY2(
        message.startsWith(QStringLiteral("The growth record is not being written in ") + folder),
        qPrintable(message));
    // The station goes on: it polls, charts and writes its record file.
    win->statusbar->clearMessage();
    QVERIFY(station->pollCycles(2));
    QCOMPARE(win->statusbar->currentMessage(), QString());
    QVERIFY(win->Tshow->TSView->series[0].points.size() >= 3);
    QVERIFY(QFile(QStringLiteral("TemperatureRec.dat")).size() > 0);
    QVERIFY(!win->CDegLabels[0]->text().isEmpty());
    QCOMPARE(win->CDegLabels[0]->text(), QStringLiteral("25"));

    // Once a minute.
    Clock::advance(60000);
    QVERIFY(station->pollCycles(1));
    QVERIFY(win->statusbar->currentMessage().startsWith(
        QStringLiteral("The growth record is not being written in ")));

    // Room again: the record resumes by itself.
    if (fullDisk)
        QVERIFY(QFile::remove(filler));
    else
        QVERIFY(QFile::remove(blocker));
    QVERIFY(station->pollCycles(1));
    QCOMPARE(readings().size(), 2);
    // And writes on, with nothing more said.
    win->statusbar->clearMessage();
    Clock::advance(60000);
    QVERIFY(station->pollCycles(1));
    QCOMPARE(win->statusbar->currentMessage(), QString());
    QCOMPARE(readings().size(), 3);
}

// Without a log setting the record goes to Kovrel/logs in the user's data folder.
void TestJournal::defaultFolder()
{
    QVERIFY(startStation(QString()));
    QCOMPARE(w()->settings().logFolder,
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/Kovrel/logs"));
    QVERIFY(station->pollCycles(1));
    const QString expected = qEnvironmentVariable("XDG_DATA_HOME") +
                             QStringLiteral("/Kovrel/logs/2023-11-15-readings.csv");
    QCOMPARE(readCsv(expected).size(), 2);
    QVERIFY(QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") +
                          QStringLiteral("/Kovrel/logs/2023-11-15-events.csv")));
    QVERIFY(QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Kovrel/logs"))
                .removeRecursively());
}

// The measured source charts the readings, a missing one as a gap; the record file keeps
// its generated signal.
void TestJournal::measuredChart()
{
    // The chart source is a setting as well, so the window is closed and opened again to take it
    // up.
    station->window.reset();
    station->baseSettings.chartSource = StationSettings::ChartSource::Measured;
    QVERIFY(station->open());
    station->sim.setTimeConstant(1e9);
    station->sim.setValue(1, 612.5);
    station->sim.setErrorUnit(2, true);
    QVERIFY(station->pollCycles(2));
    const TShowView *view = w()->Tshow->TSView;
    QCOMPARE(view->series[0].points.size(), 2);
    QCOMPARE(view->series[0].points.at(1).y(), 612.5);
    // The failed channel still gets a point for the cycle, with NaN as its value. All series thus
    // keep the same number of points and the chart can show a gap.
    QVERIFY(std::isnan(view->series[1].points.at(1).y()));
    QCOMPARE(view->series[2].points.at(1).y(), 25.0);

    QFile record(QStringLiteral("TemperatureRec.dat"));
    QVERIFY(record.open(QIODevice::ReadOnly));
    // The first line of the record: the time, then nine channel values, separated by tabs.
    const QList<QByteArray> fields = record.readAll().split('\n').value(0).split('\t');
    QCOMPARE(fields.size(), 10);
    const double t = fields[0].toDouble();
    // The expected signal depends only on the time in the line. Channel 0 swings by 50 around 500
    // and channel 8 by 130 around 260, so the 612.5 set in the chamber cannot have come through.
    for (int ch = 0; ch < 9; ++ch)
        QCOMPARE(
            QString::fromLatin1(fields[ch + 1]),
            general(std::sin((0.2 * ch + 1.0) * (t / 60 * 3.14)) * (50 + 10 * ch) + 500 - 30 * ch));
}

// The window needs a full QApplication, which this macro creates. The .moc file is included
// because the test class is declared in this source file.
QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
