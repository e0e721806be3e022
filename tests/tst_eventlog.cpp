/*
 * Tests how station events are turned into CSV lines, a signal and JSON. EventLog::record stamps
 * an event with the time from Clock, writes it to the day's file and emits it as a RecordEvent,
 * and the tests compare both results with the arguments passed in. The texts for kinds and sources
 * are fixed here because they end up in the files and in the JSON. The JSON tests build events
 * directly, without a log, and check that the kind of an event decides whether its value becomes a
 * number and whether it has a unit.
 */
#include "base/clock.h"
#include "record/dailycsvlog.h"
#include "record/eventlog.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Lets a QVariant, and with it a test data column, hold a Kind. It has to stand at file scope,
// before the first use of Kind as a column type.
Q_DECLARE_METATYPE(RecordEvent::Kind)

// The test runs with TZ=Asia/Tokyo (UTC+09:00).
namespace {
constexpr qint64 At190304_123 = 1797588184123; // 2026-12-18T19:03:04.123+09:00

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}
} // namespace

class TestEventLog : public QObject
{
    Q_OBJECT
private slots:
    void kindTexts_data();
    void kindTexts();
    void sourceTexts();
    void lineAndSignal_data();
    void lineAndSignal();
    void toJson();
    void jsonValues_data();
    void jsonValues();
    void unwrittenEventStillSignalled();
};

void TestEventLog::kindTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");

    using K = RecordEvent::Kind;
    // Pairs each kind with its exact text. Changing a text here means that newly written lines
    // differ from those already in the record files.
    const QVector<QPair<K, const char *>> kinds = {
        {K::Shutter, "shutter"},
        {K::SetPointSent, "set point sent"},
        {K::SetPointAnswer, "set point answer"},
        {K::RampStarted, "ramp started"},
        {K::RampFinished, "ramp finished"},
        {K::RampStopped, "ramp stopped"},
        {K::RampRefused, "ramp refused"},
        {K::ChannelInUse, "channel in use"},
        {K::ChannelOutOfUse, "channel out of use"},
        {K::ProgramLoaded, "program loaded"},
        {K::ProgramSaved, "program saved"},
        {K::ProgramRun, "program run"},
        {K::ProgramPaused, "program paused"},
        {K::ProgramResumed, "program resumed"},
        {K::ProgramStopped, "program stopped"},
        {K::ProgramEnded, "program ended"},
        {K::StepStart, "step start"},
        {K::ControllerTimeout, "controller timeout"},
        {K::ControllerErrorReply, "controller error reply"},
        {K::LinkLost, "link lost"},
        {K::LinkBack, "link back"},
        {K::StationStart, "station start"},
        {K::StationExit, "station exit"},
        {K::AlarmRaised, "alarm raised"},
        {K::AlarmCleared, "alarm cleared"},
        {K::AlarmAcknowledged, "alarm acknowledged"},
        {K::ChannelNotRead, "channel not read"},
        {K::RecordLinesDropped, "record lines dropped"},
        {K::RunReportNotWritten, "run report not written"},
    };
    // Fails when a kind is added to the enum and counted there but has no row here, so that no
    // kind goes without a checked text.
    QCOMPARE(kinds.size(), RecordEvent::KindCount);
    for (const auto &k : kinds)
        QTest::newRow(k.second) << int(k.first) << QString::fromLatin1(k.second);
}

void TestEventLog::kindTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QCOMPARE(RecordEvent::kindText(RecordEvent::Kind(kind)), text);
}

void TestEventLog::sourceTexts()
{
    using S = RecordEvent::Source;
    QCOMPARE(RecordEvent::sourceText(S::Operator), QStringLiteral("operator"));
    QCOMPARE(RecordEvent::sourceText(S::Program), QStringLiteral("program"));
    QCOMPARE(RecordEvent::sourceText(S::Reconnect), QStringLiteral("reconnect"));
    QCOMPARE(RecordEvent::sourceText(S::Station), QStringLiteral("station"));
}

void TestEventLog::lineAndSignal_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QByteArray>("line");

    using K = RecordEvent::Kind;
    using S = RecordEvent::Source;
    // Channel -1 stands for no channel and leaves its column empty, hence the two commas in a row
    // after the kind.
    QTest::newRow("shutter pattern from the program")
        << int(K::Shutter) << int(S::Program) << -1 << "1010000"
        << "" << QByteArray("2026-12-18T19:03:04.123+09:00,shutter,,1010000,program,\r\n");
    // Channel 7 is written by its display name. The value column holds the answer, and the set
    // point it answers is in the detail.
    QTest::newRow("set point answered")
        << int(K::SetPointAnswer) << int(S::Operator) << 7 << RecordEvent::answerAck() << "600"
        << QByteArray(
               "2026-12-18T19:03:04.123+09:00,set point answer,Main Ch,ACK,operator,600\r\n");
    // The detail contains a comma and quotes, so the whole field is enclosed and each inner quote
    // doubled. The line ends in three quotes: a doubled one and the closing one.
    QTest::newRow("ramp refused with its text quoted")
        << int(K::RampRefused) << int(S::Program) << 1 << "900"
        << "Rate too high, \"max 50 deg/min\""
        << QByteArray("2026-12-18T19:03:04.123+09:00,ramp refused,Ga,900,program,"
                      "\"Rate too high, \"\"max 50 deg/min\"\"\"\r\n");
    QTest::newRow("link back after reconnecting")
        << int(K::LinkBack) << int(S::Reconnect) << -1 << ""
        << "127.0.0.1:1234"
        << QByteArray("2026-12-18T19:03:04.123+09:00,link back,,,reconnect,127.0.0.1:1234\r\n");
}

void TestEventLog::lineAndSignal()
{
    QFETCH(int, kind);
    QFETCH(int, source);
    QFETCH(int, channel);
    QFETCH(QString, value);
    QFETCH(QString, detail);
    QFETCH(QByteArray, line);

    QTemporaryDir tmp;
    EventLog log(tmp.path());
    QSignalSpy recorded(&log, &EventLog::recorded);
    // record takes no time argument, so the clock must be set before the call. The same instant
    // then appears in the line, in the event and in the name of the file.
    Clock::setTestTime(At190304_123);
    QVERIFY(
        log.record(RecordEvent::Kind(kind), RecordEvent::Source(source), channel, value, detail));

    // Each row has a new folder, so the file must hold the header and this one line, nothing more.
    QCOMPARE(readAll(log.file()->pathFor(At190304_123)),
             "time,kind,channel,value,source,detail\r\n" + line);
    QCOMPARE(recorded.count(), 1);
    // The first argument of the signal is the event itself, so a receiver needs no access to the
    // file.
    const RecordEvent event = recorded.at(0).at(0).value<RecordEvent>();
    QCOMPARE(int(event.kind), kind);
    QCOMPARE(event.msecs, At190304_123);
    QCOMPARE(event.channel, channel);
    QCOMPARE(event.detail, detail);
}

void TestEventLog::toJson()
{
    // The detail is left unset and must still appear in the JSON, as an empty string.
    RecordEvent event;
    event.msecs = At190304_123;
    event.kind = RecordEvent::Kind::SetPointSent;
    event.channel = 0;
    event.value = QStringLiteral("500");
    event.source = RecordEvent::Source::Program;
    // QJsonObject keeps its keys sorted, so the compact text is the same whatever order they were
    // inserted in. The value is set as the text "500" but comes out as a number, without quotes.
    QCOMPARE(QJsonDocument(event.toJson()).toJson(QJsonDocument::Compact),
             QByteArray("{\"channel\":\"Be\",\"channel_id\":\"be\",\"detail\":\"\","
                        "\"kind\":\"set point sent\",\"source\":\"program\","
                        "\"time\":\"2026-12-18T19:03:04.123+09:00\",\"unit\":\"degC\","
                        "\"value\":500}"));
    event.channel = -1;
    // The keys must be present and hold null. For a missing key, value() returns an undefined
    // value, and isNull() is false for that.
    QVERIFY(event.toJson().value(QStringLiteral("channel")).isNull());
    QVERIFY(event.toJson().value(QStringLiteral("channel_id")).isNull());
}

void TestEventLog::jsonValues_data()
{
    using Kind = RecordEvent::Kind;
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<QJsonValue>("unit");
    QTest::addColumn<QJsonValue>("channelId");
    const QJsonValue degC(QStringLiteral("degC"));
    // A default QJsonValue is null, not undefined, so rows with none require the key to be there.
    const QJsonValue none;
    QTest::newRow("ramp target") << Kind::RampStarted << 7 << "612.25" << QJsonValue(612.25) << degC
                                 << QJsonValue(QStringLiteral("main"));
    QTest::newRow("ramp finished, negative") << Kind::RampFinished << 8 << "-20" << QJsonValue(-20)
                                             << degC << QJsonValue(QStringLiteral("prep"));
    // Exponent notation is read as a number too: "1e3" becomes 1000.
    QTest::newRow("ramp stopped") << Kind::RampStopped << 3 << "1e3" << QJsonValue(1000) << degC
                                  << QJsonValue(QStringLiteral("as4"));
    // Text that cannot be read as a number becomes null rather than a string, so the value of such
    // a kind is a number or null. The unit stays, because it follows from the kind.
    QTest::newRow("refused target that is no number")
        << Kind::RampRefused << 1 << "abc" << none << degC << QJsonValue(QStringLiteral("ga"));
    // "----.-" is what stands in place of a temperature when there is none, and it becomes null in
    // the same way.
    QTest::newRow("stopped before a set point")
        << Kind::RampStopped << 6 << "----.-" << none << degC << QJsonValue(QStringLiteral("as7"));
    // A step number is numeric but no temperature, so it has no unit.
    QTest::newRow("step") << Kind::StepStart << -1 << "3" << QJsonValue(3) << none << none;
    QTest::newRow("lines lost") << Kind::RecordLinesDropped << -1 << "120" << QJsonValue(120)
                                << none << none;
    // As a number this pattern would lose its leading zero and become 100000.
    QTest::newRow("shutter pattern stays text")
        << Kind::Shutter << -1 << "0100000" << QJsonValue(QStringLiteral("0100000")) << none
        << none;
    QTest::newRow("path stays text")
        << Kind::ProgramLoaded << -1 << "/home/mbe/GaAs 1.prg"
        << QJsonValue(QStringLiteral("/home/mbe/GaAs 1.prg")) << none << none;
    // The event has a channel but still no unit: the unit depends on the kind, not on whether a
    // channel is given.
    QTest::newRow("answer stays text")
        << Kind::SetPointAnswer << 4 << "ACK" << QJsonValue(QStringLiteral("ACK")) << none
        << QJsonValue(QStringLiteral("al"));
    // "0.1" could be read as a number; it stays text because the kind decides, not the look of the
    // value.
    QTest::newRow("version stays text")
        << Kind::StationStart << -1 << "0.1" << QJsonValue(QStringLiteral("0.1")) << none << none;
}

// Temperatures and counts reach the lab's dashboards as JSON numbers, with the unit of a
// temperature; a pattern, a path or an answer stays text.
void TestEventLog::jsonValues()
{
    QFETCH(RecordEvent::Kind, kind);
    QFETCH(int, channel);
    QFETCH(QString, value);
    // The source is the same in all rows, as none of the three checked keys depends on it.
    const QJsonObject json =
        RecordEvent::at(At190304_123, kind, RecordEvent::Source::Operator, channel, value).toJson();
    // QTEST compares with the named column of the current row, so the expected values need no
    // QFETCH.
    QTEST(json.value(QLatin1String("value")), "json");
    QTEST(json.value(QLatin1String("unit")), "unit");
    QTEST(json.value(QLatin1String("channel_id")), "channelId");
}

void TestEventLog::unwrittenEventStillSignalled()
{
    QTemporaryDir tmp;
    const QString blocker = tmp.filePath(QStringLiteral("blocker"));
    // Creates an empty regular file where the log would need a folder, so the folder below cannot
    // be made.
    QFile(blocker).open(QIODevice::WriteOnly);
    EventLog log(blocker + QStringLiteral("/logs"));
    QSignalSpy recorded(&log, &EventLog::recorded);
    // record returns false because the line was not written, yet the signal is still emitted once:
    // whoever listens learns of the event even when the disk fails.
    QVERIFY(!log.record(RecordEvent::Kind::StationStart, RecordEvent::Source::Station));
    QCOMPARE(recorded.count(), 1);
    QVERIFY(!log.file()->isWriting());
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
