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
    QSignalSpy timedOut(bus.get(), SIGNAL(timedOut()));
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

QTEST_GUILESS_MAIN(TestInstrumentBus)
#include "tst_instrumentbus.moc"
