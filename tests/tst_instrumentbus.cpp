#include "clock.h"
#include "gpib.h"
#include "instrumentbus.h"
#include "simchamber.h"
#include "stationwire.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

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
    void holdBeforeEdge_data();
    void holdBeforeEdge();
    void answerWindow_data();
    void answerWindow();
    void silentUnitOnlyInLongGaps();
    void givenUpForEdge_data();
    void givenUpForEdge();

private:
    SimChamber &sim() { return *chamber; }
    // Sends the read command of unit 1 and waits until the chamber has it.
    void sendRead();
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

void TestInstrumentBus::sendRead()
{
    QVERIFY(bus->mayAwaitReply());
    QVERIFY(bus->sendToControllers(readCommand(1).chopped(1), true));
    QTRY_VERIFY(sim().received().endsWith(readCommand(1)));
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
void TestInstrumentBus::holdBeforeEdge_data()
{
    QTest::addColumn<qint64>("edgeIn");
    QTest::addColumn<bool>("mayRead");
    const qint64 window = InstrumentBus::MinAnswerWindowMSecs;
    QTest::newRow("no edge") << qint64(-1) << true;
    QTest::newRow("edge past the window") << window + 1 << true;
    QTest::newRow("edge at the window's start") << window << false;
    QTest::newRow("edge now") << qint64(0) << false;
    QTest::newRow("edge due, the runner not there yet") << qint64(-5) << false;
}

void TestInstrumentBus::holdBeforeEdge()
{
    QFETCH(qint64, edgeIn);
    QFETCH(bool, mayRead);
    QCOMPARE(bus->answerWindowMSecs(), InstrumentBus::MinAnswerWindowMSecs);
    bus->setNextEdge(edgeIn == -1 ? -1 : Clock::nowMSecs() + edgeIn);
    QCOMPARE(bus->mayAwaitReply(), mayRead);
    QCOMPARE(bus->mayAwaitReply(0), mayRead);
    // A shutter state never waits for the window.
    QVERIFY(bus->shutterMaySend());
    bus->setNextEdge(-1);
    QVERIFY(bus->mayAwaitReply());
}

void TestInstrumentBus::answerWindow_data()
{
    QTest::addColumn<QList<int>>("delays");
    QTest::addColumn<int>("window");
    QTest::newRow("answers at once: the floor") << QList<int>{0, 0} << 20;
    QTest::newRow("25 ms answers") << QList<int>{20, 30, 10} << 40;
    QTest::newRow("one slow answer: the cap") << QList<int>{30, 500, 30} << 100;
}

void TestInstrumentBus::answerWindow()
{
    QFETCH(QList<int>, delays);
    QFETCH(int, window);
    for (int delay : delays) {
        sim().setUnitReplyDelayMs(1, delay);
        sim().clearReceived();
        sendRead();
        ticks(delay / 10);
        QTRY_COMPARE(bus->hold(), InstrumentBus::Hold::Free);
        QCOMPARE(bus->lastLine(), InstrumentBus::Line::Answer);
    }
    QCOMPARE(bus->answerWindowMSecs(), window);
    bus->setNextEdge(Clock::nowMSecs() + window);
    QVERIFY(!bus->mayAwaitReply());
    bus->setNextEdge(Clock::nowMSecs() + window + 1);
    QVERIFY(bus->mayAwaitReply());
}

// A unit that left its read unanswered is read again only where its whole wait ends before the
// next edge; the other units keep the short window, and an answer ends the rule.
void TestInstrumentBus::silentUnitOnlyInLongGaps()
{
    sim().setSilentUnit(1, true);
    sendRead();
    ticks(InstrumentBus::ReplyTimeoutRuns + InstrumentBus::LateGraceRuns);
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Free);
    QVERIFY(bus->unitSilent(0));
    QVERIFY(!bus->unitHeldBack(0));
    QVERIFY(bus->mayAwaitReply(0));
    bus->setNextEdge(Clock::nowMSecs() + InstrumentBus::SilentProbeMSecs);
    QVERIFY(bus->unitHeldBack(0));
    QVERIFY(!bus->mayAwaitReply(0));
    QVERIFY(!bus->unitHeldBack(1));
    QVERIFY(bus->mayAwaitReply(1));
    QVERIFY(bus->mayAwaitReply());
    bus->setNextEdge(Clock::nowMSecs() + InstrumentBus::SilentProbeMSecs + 1);
    QVERIFY(!bus->unitHeldBack(0));
    QVERIFY(bus->mayAwaitReply(0));

    sim().setSilentUnit(1, false);
    sim().clearReceived();
    sendRead();
    QTRY_COMPARE(bus->hold(), InstrumentBus::Hold::Free);
    QCOMPARE(bus->lastLine(), InstrumentBus::Line::Answer);
    QVERIFY(!bus->unitSilent(0));
    bus->setNextEdge(Clock::nowMSecs() + InstrumentBus::SilentProbeMSecs);
    QVERIFY(bus->mayAwaitReply(0));
}

// The edge is due while a read is pending: the read is given up, the shutter command goes out
// before its answer, and that answer, if it comes, is a late reply. The next read waits as
// after a time-out, counted from the command given up.
void TestInstrumentBus::givenUpForEdge_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("slow unit, its answer comes later") << false;
    QTest::newRow("unit falls silent") << true;
}

void TestInstrumentBus::givenUpForEdge()
{
    QFETCH(bool, silent);
    sim().setUnitReplyDelayMs(1, 200);
    sim().setSilentUnit(1, silent);
    sendRead();
    ticks(5);
    QVERIFY(!bus->shutterMaySend());
    QVERIFY(!bus->gaveUpAwaited());
    QVERIFY(bus->giveUpForEdge());
    QVERIFY(bus->gaveUpAwaited());
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Late);
    QVERIFY(!link->ReplyPending);
    QVERIFY(bus->shutterMaySend());
    QVERIFY(!bus->mayAwaitReply());
    const qint64 edge = Clock::nowMSecs();
    QSignalSpy timedOut(bus.get(), &InstrumentBus::timedOut);
    QVERIFY(bus->sendShutter(0x01));
    QTRY_COMPARE(sim().shutterFrames(), 1);
    QCOMPARE(sim().shutterLog().first().msecs, edge);
    QVERIFY(!bus->giveUpForEdge());

    if (!silent) {
        ticks(15);
        QTRY_COMPARE(bus->hold(), InstrumentBus::Hold::Free);
        QCOMPARE(bus->lastLine(), InstrumentBus::Line::LateReply);
        QVERIFY(!bus->unitSilent(0));
        // Its time counts: the window grows to the cap.
        QCOMPARE(bus->answerWindowMSecs(), InstrumentBus::MaxAnswerWindowMSecs);
        QVERIFY(bus->mayAwaitReply());
        QCOMPARE(timedOut.count(), 0);
        return;
    }
    // Given up or not, a command without an answer times out when its time comes, once, and
    // names its channel, so the record can say which command went unanswered.
    ticks(InstrumentBus::ReplyTimeoutRuns - 6);
    QCOMPARE(timedOut.count(), 0);
    ticks(1);
    QCOMPARE(timedOut.count(), 1);
    QCOMPARE(timedOut.first().first().toInt(), 0);
    ticks(InstrumentBus::LateGraceRuns - 1);
    QCOMPARE(timedOut.count(), 1);
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Late);
    QVERIFY(bus->unitSilent(0));
    ticks(1);
    QCOMPARE(bus->hold(), InstrumentBus::Hold::Free);
    QVERIFY(bus->mayAwaitReply());
}

QTEST_GUILESS_MAIN(TestInstrumentBus)
#include "tst_instrumentbus.moc"
