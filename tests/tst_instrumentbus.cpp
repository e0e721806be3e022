#include "base/clock.h"
#include "bus/gpib.h"
#include "bus/instrumentbus.h"
#include "bus/wire.h"
#include "sim/simchamber.h"
#include "stationwire.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(InstrumentBus::Line)
Q_DECLARE_METATYPE(InstrumentBus::Turn)
Q_DECLARE_METATYPE(InstrumentBus::Hold)

// Who may use the bus when, over the link and the simulated chamber, without a window.
class TestInstrumentBus : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addressesAndModes_data();
    void addressesAndModes();
    void answerFreesTheBus();
    void queryAnswerIsNotTheReply();
    void timeOutThenLateAnswer();
    void timeOutThenGrace();
    void lostLinkFreesTheBus();
    void onlyAnAnswerEndsTheWait_data();
    void onlyAnAnswerEndsTheWait();
    void earlierListenerSeesTheBusView_data();
    void earlierListenerSeesTheBusView();
    void answerTimes_data();
    void answerTimes();
    void turnBeforeEdge_data();
    void turnBeforeEdge();
    void shutterPassesAnAwaitedRead();

private:
    SimChamber &sim() { return *chamber; }
    // Sends the read command of a unit and waits until the chamber has it.
    void sendRead(int unit = 1);
    // Runs of the poll, each 10 ms on the test clock.
    void ticks(int runs);

    std::unique_ptr<SimChamber> chamber;
    std::unique_ptr<GPIB> link;
    std::unique_ptr<InstrumentBus> bus;
};

using namespace StationWire;

void TestInstrumentBus::init()
{
    Clock::setTestTime(1700000000000);
    chamber.reset(new SimChamber);
    SimChamber &sim = *chamber;
    QVERIFY(sim.listen(QHostAddress(QStringLiteral("127.0.3.1")), 0));
    link.reset(new GPIB);
    bus.reset(new InstrumentBus(link.get()));
    link->connectTo(QStringLiteral("127.0.3.1"), sim.port());
    link->send("\n");
    link->setAuto(1);
    QTRY_VERIFY(link->isUp());
    QTRY_COMPARE(sim.received(), Opening);
    // The answer to the opening "++eoi" query.
    QTRY_COMPARE(bus->lastLine(), InstrumentBus::Line::Other);
    sim.clearReceived();
}

void TestInstrumentBus::cleanup()
{
    bus.reset();
    link.reset();
    chamber.reset();
}

void TestInstrumentBus::sendRead(int unit)
{
    QVERIFY(bus->mayAwaitReply());
    QVERIFY(bus->sendToControllers(readCommand(unit).chopped(1), true));
    QTRY_VERIFY(sim().received().endsWith(readCommand(unit)));
}

void TestInstrumentBus::ticks(int runs)
{
    for (int run = 0; run < runs; ++run) {
        bus->tick();
        Clock::advance(10);
        QCoreApplication::processEvents();
    }
}

void TestInstrumentBus::addressesAndModes_data()
{
    QTest::addColumn<QStringList>("sends");
    QTest::addColumn<QByteArray>("wire");
    const QByteArray read = readCommand(1);
    QTest::newRow("controllers") << QStringList{"read"} << PollPrefix + read;
    QTest::newRow("shutter") << QStringList{"shutter"} << ShutterPrefix + shutterCommand(0x0A);
    QTest::newRow("settings only where they change")
        << QStringList{"read", "read", "shutter", "shutter", "read"}
        << PollPrefix + read + read + ShutterPrefix + shutterCommand(0x0A) + shutterCommand(0x0A) +
               PollPrefix + read;
}

void TestInstrumentBus::addressesAndModes()
{
    QFETCH(QStringList, sends);
    QFETCH(QByteArray, wire);
    for (const QString &send : sends) {
        if (send == QLatin1String("read"))
            QVERIFY(bus->sendToControllers(readCommand(1).chopped(1), false));
        else
            QVERIFY(bus->sendShutter(0x0A));
    }
    QTRY_COMPARE(sim().received(), wire);
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Free);
}

void TestInstrumentBus::answerFreesTheBus()
{
    sim().setUnitReplyDelayMs(1, 30);
    sendRead();
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Pending);
    QVERIFY(!bus->mayAwaitReply());
    QVERIFY(!bus->shutterMaySend());
    ticks(3);
    QTRY_COMPARE(bus->hold(), InstrumentBus::Hold::Free);
    QCOMPARE(bus->lastLine(), InstrumentBus::Line::Answer);
    QVERIFY(bus->mayAwaitReply());
    QVERIFY(bus->shutterMaySend());
}

void TestInstrumentBus::queryAnswerIsNotTheReply()
{
    sim().setUnitReplyDelayMs(1, 30);
    QSignalSpy lines(link.get(), SIGNAL(dataReady(int, QByteArray)));
    // The adapter answers its own query first, at once; the controller's answer follows.
    link->setAuto(-1);
    sendRead();
    QTRY_COMPARE(lines.count(), 1);
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Pending);
    QVERIFY(link->ReplyPending);
    ticks(3);
    QTRY_COMPARE(lines.count(), 2);
    QCOMPARE(bus->lastLine(), InstrumentBus::Line::Answer);
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Free);
}

void TestInstrumentBus::timeOutThenLateAnswer()
{
    sim().setUnitReplyDelayMs(1, 3500);
    // An adapter that takes the shutter command while it still reads, and reads longer than
    // the station waits, so the late answer does come.
    sim().setInOrder(false);
    QSignalSpy timedOut(bus.get(), &InstrumentBus::timedOut);
    sendRead();
    ticks(InstrumentBus::ReplyTimeoutRuns - 1);
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Pending);
    ticks(1);
    QCOMPARE(timedOut.count(), 1);
    // The shutter may go while the late answer is still out; the next read may not.
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Late);
    QVERIFY(!link->ReplyPending);
    QVERIFY(bus->shutterMaySend());
    QVERIFY(!bus->mayAwaitReply());
    QVERIFY(bus->sendShutter(0x01));
    QTRY_COMPARE(sim().shutterByte(), 0x01);
    ticks(49);
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Late);
    ticks(1);
    QTRY_COMPARE(bus->hold(), InstrumentBus::Hold::Free);
    QCOMPARE(bus->lastLine(), InstrumentBus::Line::LateReply);
    QVERIFY(bus->mayAwaitReply());
}

void TestInstrumentBus::timeOutThenGrace()
{
    sim().setSilentUnit(1, true);
    sendRead();
    ticks(InstrumentBus::ReplyTimeoutRuns + InstrumentBus::LateGraceRuns - 1);
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Late);
    QVERIFY(!bus->mayAwaitReply());
    ticks(1);
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Free);
    QVERIFY(bus->mayAwaitReply());
}

void TestInstrumentBus::lostLinkFreesTheBus()
{
    sim().setSilentUnit(1, true);
    sendRead();
    sim().closeClient();
    QTRY_VERIFY(!link->isUp());
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Free);
    // Nothing to send to while the link is down.
    QVERIFY(!bus->mayAwaitReply());
}

// Before any answer is measured the window is its floor.
// Only the awaited command's own answer ends its wait, also in the grace after a time-out: a
// blank or junk line, or an answer of the other kind, is ignored, though it lets a shutter
// command go.
void TestInstrumentBus::onlyAnAnswerEndsTheWait_data()
{
    QTest::addColumn<bool>("setPoint");
    QTest::addColumn<bool>("afterTimeOut");
    QTest::addColumn<QByteArray>("stray");
    QTest::addColumn<InstrumentBus::Line>("answerIs");
    // STX, unit 01, the value, ETX: an 11-byte reading.
    const QByteArray reading = QByteArray("\x02"
                                          "0100300.5\x03\r\n");
    QTest::newRow("read, blank line")
        << false << false << QByteArray("\r\n") << InstrumentBus::Line::Answer;
    QTest::newRow("read, junk") << false << false << QByteArray("JUNK\r\n")
                                << InstrumentBus::Line::Answer;
    QTest::newRow("read, a set point's ACK")
        << false << false << QByteArray("\x06\r\n") << InstrumentBus::Line::Answer;
    QTest::newRow("set point, blank line")
        << true << false << QByteArray("\r\n") << InstrumentBus::Line::Answer;
    QTest::newRow("set point, a reading")
        << true << false << reading << InstrumentBus::Line::Answer;
    QTest::newRow("read in its grace, blank line")
        << false << true << QByteArray("\r\n") << InstrumentBus::Line::LateReply;
    QTest::newRow("read in its grace, junk")
        << false << true << QByteArray("JUNK\r\n") << InstrumentBus::Line::LateReply;
}

void TestInstrumentBus::onlyAnAnswerEndsTheWait()
{
    QFETCH(bool, setPoint);
    QFETCH(bool, afterTimeOut);
    QFETCH(QByteArray, stray);
    QFETCH(InstrumentBus::Line, answerIs);
    sim().setSilentUnit(1, true);
    const QByteArray command =
        setPoint ? Wire::setPointCommand(0, 450.0) : readCommand(1).chopped(1);
    QVERIFY(bus->sendToControllers(command, true));
    QTRY_VERIFY(sim().received().endsWith(command + '\n'));
    const InstrumentBus::Hold waiting =
        afterTimeOut ? InstrumentBus::Hold::Late : InstrumentBus::Hold::Pending;
    if (afterTimeOut)
        ticks(InstrumentBus::ReplyTimeoutRuns);
    QCOMPARE(bus->hold(), waiting);

    QSignalSpy lines(link.get(), SIGNAL(dataReady(int, QByteArray)));
    QVERIFY(sim().sendRaw(stray));
    QTRY_COMPARE(lines.count(), 1);
    QCOMPARE(bus->lastLine(), InstrumentBus::Line::Other);
    QCOMPARE(bus->hold(), waiting);
    QVERIFY(!link->ReplyPending);
    QVERIFY(bus->shutterMaySend());
    QVERIFY(!bus->mayAwaitReply());
    QCOMPARE(bus->turn(0), InstrumentBus::Turn::Wait);

    QVERIFY(sim().sendRaw(setPoint ? QByteArray("\x06\r\n")
                                   : QByteArray("\x02"
                                                "0100300.5\x03\r\n")));
    QTRY_COMPARE(lines.count(), 2);
    QCOMPARE(bus->lastLine(), answerIs);
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Free);
    QVERIFY(bus->mayAwaitReply());
}

// A listener of the link connected before the bus was made is handed each line after the bus
// has taken it: lastLine() and hold() already tell what the line was.
void TestInstrumentBus::earlierListenerSeesTheBusView_data()
{
    QTest::addColumn<bool>("readAwaited");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<InstrumentBus::Line>("seenAs");
    QTest::addColumn<InstrumentBus::Hold>("holdSeen");
    const QByteArray reading = QByteArray("\x02"
                                          "0100300.5\x03\r\n");
    QTest::newRow("the awaited answer")
        << true << reading << InstrumentBus::Line::Answer << InstrumentBus::Hold::Free;
    QTest::newRow("junk while a read is awaited")
        << true << QByteArray("JUNK\r\n") << InstrumentBus::Line::Other
        << InstrumentBus::Hold::Pending;
    QTest::newRow("a reading with nothing awaited")
        << false << reading << InstrumentBus::Line::LateReply << InstrumentBus::Hold::Free;
}

void TestInstrumentBus::earlierListenerSeesTheBusView()
{
    QFETCH(bool, readAwaited);
    QFETCH(QByteArray, line);
    QFETCH(InstrumentBus::Line, seenAs);
    QFETCH(InstrumentBus::Hold, holdSeen);
    bus.reset();
    QList<QByteArray> lines;
    QList<InstrumentBus::Line> seen;
    QList<InstrumentBus::Hold> holds;
    QObject listener;
    connect(link.get(), &GPIB::dataReady, &listener, [&](int, const QByteArray &data) {
        lines.append(data);
        seen.append(bus->lastLine());
        holds.append(bus->hold());
    });
    bus.reset(new InstrumentBus(link.get()));
    sim().setSilentUnit(1, true);
    if (readAwaited)
        sendRead();
    QVERIFY(sim().sendRaw(line));
    // The answer to the opening query may come first.
    QTRY_VERIFY(!lines.isEmpty() && lines.last() == line.simplified());
    QCOMPARE(seen.last(), seenAs);
    QCOMPARE(holds.last(), holdSeen);
}

// Each unit's own answer time: the longest of its last four answers and one run, at least the
// floor; a unit not measured yet is taken to answer like the quickest one measured.
void TestInstrumentBus::answerTimes_data()
{
    QTest::addColumn<QList<int>>("unit1");
    QTest::addColumn<QList<int>>("unit2");
    QTest::addColumn<int>("answer1");
    QTest::addColumn<int>("answer2");
    QTest::addColumn<int>("answer3");
    const int floor = InstrumentBus::MinAnswerMSecs;
    QTest::newRow("none measured") << QList<int>{} << QList<int>{} << floor << floor << floor;
    QTest::newRow("answers at once: the floor")
        << QList<int>{0, 0} << QList<int>{} << floor << floor << floor;
    QTest::newRow("each its own") << QList<int>{20, 30, 10} << QList<int>{900} << 40 << 910 << 40;
    QTest::newRow("one slow answer counts for four")
        << QList<int>{500, 30, 30, 30} << QList<int>{50} << 510 << 60 << 60;
    QTest::newRow("and then no more")
        << QList<int>{500, 30, 30, 30, 30} << QList<int>{50} << 40 << 60 << 40;
}

void TestInstrumentBus::answerTimes()
{
    QFETCH(QList<int>, unit1);
    QFETCH(QList<int>, unit2);
    QFETCH(int, answer1);
    QFETCH(int, answer2);
    QFETCH(int, answer3);
    const auto measure = [this](int unit, const QList<int> &delays) {
        for (int delay : delays) {
            sim().setUnitReplyDelayMs(unit, delay);
            sim().clearReceived();
            sendRead(unit);
            ticks(delay / 10);
            QTRY_COMPARE(bus->hold(), InstrumentBus::Hold::Free);
            QCOMPARE(bus->lastLine(), InstrumentBus::Line::Answer);
        }
    };
    measure(1, unit1);
    measure(2, unit2);
    QCOMPARE(bus->answerMSecs(0), answer1);
    QCOMPARE(bus->answerMSecs(1), answer2);
    QCOMPARE(bus->answerMSecs(2), answer3);
}

// What a turn may do before a shutter change: go where its answer ends before the change,
// wait where the gap has begun, pass a unit slower than the whole gap by unless no unit in use
// fits it, and probe a unit that missed its answer only in a gap that holds the adapter's read
// time-out.
void TestInstrumentBus::turnBeforeEdge_data()
{
    QTest::addColumn<QList<int>>("delays");
    QTest::addColumn<qint64>("edgeIn");
    // How long after the edge was set the turn is asked.
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<bool>("gapBegun");
    QTest::addColumn<InstrumentBus::Turn>("turn");
    using T = InstrumentBus::Turn;
    const qint64 probe = InstrumentBus::DefaultReadTimeoutMSecs + InstrumentBus::RunMSecs;
    QTest::newRow("no program") << QList<int>{900, 30} << qint64(-1) << 0 << false << T::Go;
    QTest::newRow("answer ends before the edge")
        << QList<int>{30, 30} << qint64(41) << 0 << true << T::Go;
    QTest::newRow("answer would end at the edge")
        << QList<int>{30, 30} << qint64(40) << 0 << true << T::Wait;
    QTest::newRow("fits a whole gap, too late in this one")
        << QList<int>{30, 30} << qint64(100) << 70 << false << T::Wait;
    QTest::newRow("edge due") << QList<int>{30, 30} << qint64(0) << 0 << false << T::Wait;
    QTest::newRow("edge passed, the runner not there yet")
        << QList<int>{30, 30} << qint64(-5) << 0 << false << T::Wait;
    QTest::newRow("slower than the whole gap, another unit fits")
        << QList<int>{900, 30} << qint64(500) << 0 << false << T::PassBy;
    QTest::newRow("slower than the whole gap, asked after a command in it")
        << QList<int>{900, 30} << qint64(500) << 200 << true << T::PassBy;
    QTest::newRow("no unit fits the gap: the first command as it begins")
        << QList<int>{100, 100} << qint64(100) << 0 << false << T::Go;
    QTest::newRow("no unit fits, a command went already")
        << QList<int>{100, 100} << qint64(100) << 0 << true << T::Wait;
    QTest::newRow("no unit fits, asked late in the gap")
        << QList<int>{100, 100} << qint64(100) << 30 << false << T::Wait;
    QTest::newRow("missed its answer, gap shorter than the read time-out")
        << QList<int>{-1, 30} << probe << 0 << false << T::PassBy;
    QTest::newRow("missed its answer, gap holds the read time-out")
        << QList<int>{-1, 30} << probe + 1 << 0 << false << T::Go;
}

void TestInstrumentBus::turnBeforeEdge()
{
    QFETCH(QList<int>, delays);
    QFETCH(qint64, edgeIn);
    QFETCH(int, elapsed);
    QFETCH(bool, gapBegun);
    QFETCH(InstrumentBus::Turn, turn);
    QVector<bool> inUse(delays.size(), true);
    bus->setChannelsInUse(inUse);
    for (int k = 0; k < delays.size(); ++k) {
        const int unit = k + 1;
        sim().setSilentUnit(unit, delays[k] < 0);
        sim().setUnitReplyDelayMs(unit, qMax(0, delays[k]));
        sendRead(unit);
        ticks(delays[k] < 0 ? InstrumentBus::ReplyTimeoutRuns + InstrumentBus::LateGraceRuns
                            : delays[k] / 10);
        QTRY_COMPARE(bus->hold(), InstrumentBus::Hold::Free);
    }
    QCOMPARE(bus->unitSilent(0), delays[0] < 0);
    bus->setNextEdge(edgeIn == -1 ? -1 : Clock::nowMSecs() + edgeIn);
    if (gapBegun) {
        // Unit 9 is not in use and answers at once: the gap is begun, the clock stands.
        sendRead(9);
        QTRY_COMPARE(bus->hold(), InstrumentBus::Hold::Free);
    }
    Clock::advance(elapsed);
    QCOMPARE(bus->turn(0), turn);
    // A shutter state never waits for an edge.
    QVERIFY(bus->shutterMaySend());
}

// The edge is due while a read is pending: the shutter command goes out at once, and the
// answer, when it comes, is still the read's own.
void TestInstrumentBus::shutterPassesAnAwaitedRead()
{
    sim().setUnitReplyDelayMs(1, 200);
    sendRead();
    ticks(5);
    QVERIFY(!bus->shutterMaySend());
    QVERIFY(bus->letShutterPass());
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Pending);
    QVERIFY(bus->shutterMaySend());
    QVERIFY(!bus->mayAwaitReply());
    QVERIFY(bus->sendShutter(0x01));
    QVERIFY(!bus->letShutterPass());
    ticks(15);
    QTRY_COMPARE(bus->hold(), InstrumentBus::Hold::Free);
    QCOMPARE(bus->lastLine(), InstrumentBus::Line::Answer);
    QTRY_COMPARE(sim().shutterFrames(), 1);
    QCOMPARE(bus->answerMSecs(0), 210);
    QVERIFY(bus->mayAwaitReply());
}

QTEST_GUILESS_MAIN(TestInstrumentBus)
#include "tst_instrumentbus.moc"
