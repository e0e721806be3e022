/*
 * Drives the window's temperature poll against a simulated chamber and checks the bytes sent, the
 * labels shown and the moment the bus is released. A fresh station is built in init, then each
 * test steps the poll by hand while the simulator records commands and answers them. Time passes
 * in two separate ways: poll runs count towards the request time-out, and Clock::advance moves the
 * clock that the simulated delays go by.
 */
#include "bus/instrumentbus.h"
#include "stationfixture.h"

#include <QRadioButton>

// The temperature poll against the simulated chamber, one run of the cycle at a time.
class TestTemperature : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nineChannelsInOrder();
    void inactiveChannelNeverAddressed();
    void valuesShown_data();
    void valuesShown();
    void silenceTimesOutAndReleasesBus();
    void lateReplyStoredNotShown();
    void controllUncheckedStopsEverything();
    void setPointBytesAcknowledged();
    void unansweredSetPointReleasesBus();
    void rampTurnMovesWithoutRamp();
    void busReleasedWithNoChannelInUse();
    void inUseSurvivesRestart();

private:
    // Looks the window up on every call instead of keeping a pointer, so a test that opens the
    // station again reads the fixture's current window.
    MBEMain *w() const { return station->window.get(); }
    std::unique_ptr<StationFixture> station;
};

using namespace StationWire;

// Runs of the poll, 10 ms each, that a request waits for its answer before it times out.
constexpr int PollTimeoutRuns = 300;

void TestTemperature::init()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.3")));
    QVERIFY(station->start());
    // The explicit length 3 is needed because the zero byte would otherwise end the string after
    // one character.
    QVERIFY(station->receivedEndsWith(QByteArray("\x1b\x00\n", 3)));
    // Start-up bytes are dropped so that a test can compare the received stream from the first
    // byte of the poll.
    station->sim.clearReceived();
}

void TestTemperature::cleanup()
{
    // Destroyed here because reset(new ...) in init constructs the new fixture before deleting the
    // old one, so two would briefly share the same address.
    station.reset();
}

void TestTemperature::nineChannelsInOrder()
{
    QVERIFY(station->pollCycles(1));
    // The prefix is expected once, ahead of unit 1, and not before each read. Comparing the whole
    // stream also catches a repeated or reordered command.
    QByteArray expected = PollPrefix;
    for (int unit = 1; unit <= 9; ++unit)
        expected += readCommand(unit);
    QCOMPARE(station->sim.received(), expected);
    for (int ch = 0; ch < 9; ++ch)
        QCOMPARE(w()->CDegLabels[ch]->text(), QStringLiteral("25"));
}

void TestTemperature::inactiveChannelNeverAddressed()
{
    // Widget names and bus units count from 1, vectors from 0: TCActive03 is index 2 here and unit
    // 3 on the bus.
    station->click(QStringLiteral("TCActive03"));
    QCOMPARE(w()->CellActive[2], false);
    QCOMPARE(station->widget<QAbstractButton>(QStringLiteral("TCActive03"))->text(),
             QStringLiteral("NotInUse"));
    QVERIFY(station->pollCycles(2));
    QVERIFY(!station->sim.received().contains(readCommand(3)));
    // Two reads of the neighbour prove that both cycles ran, so unit 3 is not missing merely
    // because the poll stalled.
    QCOMPARE(station->sim.received().count(readCommand(4)), 2);
    QCOMPARE(w()->CDegLabels[2]->text(), QStringLiteral("----.-"));
}

void TestTemperature::valuesShown_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one decimal") << 1025.5 << false << "1025.5";
    QTest::newRow("whole") << 25.0 << false << "25";
    QTest::newRow("negative") << -12.5 << false << "-12.5";
    QTest::newRow("error reply") << 500.0 << true << "----.-";
}

void TestTemperature::valuesShown()
{
    QFETCH(double, value);
    QFETCH(bool, error);
    QFETCH(QString, shown);
    // With so large a time constant the simulated value stays practically where setValue puts it,
    // so the label can be compared exactly.
    station->sim.setTimeConstant(1e12);
    station->sim.setValue(2, value);
    station->sim.setErrorUnit(2, error);
    // Once the poll stands at channel 2 it has finished with channel 1, whose label is checked
    // next.
    QVERIFY(station->pollUntil([&] { return w()->TMPCh == 2; }));
    QCOMPARE(w()->CDegLabels[1]->text(), shown);
    QCOMPARE(w()->CDegLabels[0]->text(), QStringLiteral("25"));
}

void TestTemperature::silenceTimesOutAndReleasesBus()
{
    station->sim.setSilentUnit(1, true);
    station->silence = true;
    QVERIFY(station->pollUntil([&] { return w()->TMPPhase == MBEMain::Await; }));
    const int requestTick = w()->TMPReqTick;
    // Makes 299 runs, one short of the time-out, so the request must still be pending afterwards.
    for (int run = 1; run < PollTimeoutRuns; ++run)
        station->pollOnce();
    QCOMPARE(w()->TMPPhase, int(MBEMain::Await));
    QVERIFY(w()->Gpib->ReplyPending);
    // The 300th run after the request times out and frees the bus.
    station->pollOnce();
    // The tick counter wraps at 300: a request made at tick 299 is expected to leave it at 0.
    QCOMPARE(w()->TMPTick, (requestTick + 1) % PollTimeoutRuns);
    QCOMPARE(w()->TMPPhase, int(MBEMain::Show));
    QVERIFY(!w()->Gpib->ReplyPending);
    // The time-out only moves the phase to Show; the dashes need one more run.
    station->pollOnce();
    QCOMPARE(w()->CDegLabels[0]->text(), QStringLiteral("----.-"));

    // The poll goes on with the next channel once the adapter's own read of the silent unit
    // has ended at its read time-out, and a shutter click reaches the controller.
    Clock::advance(3000);
    station->silence = false;
    QVERIFY(station->pollUntil([&] { return w()->TMPCh == 2; }));
    QCOMPARE(w()->CDegLabels[1]->text(), QStringLiteral("25"));
    station->click(QStringLiteral("CS01"));
    QTRY_COMPARE(station->sim.shutterByte(), 0x01);
}

void TestTemperature::lateReplyStoredNotShown()
{
    station->sim.setReplyDelayMs(3100);
    // An adapter that reads longer than the station waits, so the late reply does come.
    station->sim.setReadTimeoutMs(5000);
    station->silence = true;
    QVERIFY(station->pollUntil([&] { return w()->TMPPhase == MBEMain::Await; }));
    // 300 runs of 10 ms: the reply is due 100 ms after the time-out.
    for (int run = 0; run < PollTimeoutRuns; ++run) {
        station->pollOnce();
        Clock::advance(10);
    }
    QCOMPARE(w()->TMPPhase, int(MBEMain::Show));
    station->pollOnce();
    QCOMPARE(w()->CDegLabels[0]->text(), QStringLiteral("----.-"));
    QCOMPARE(w()->TMPPhase, int(MBEMain::Ramp));
    // Brings the clock to 4000 ms after the request, past the 3100 ms reply delay but short of the
    // adapter's 5000 ms read time-out.
    Clock::advance(1000);
    QTRY_COMPARE(w()->TMPReply.size(), 11);
    QCOMPARE(w()->CDegLabels[0]->text(), QStringLiteral("----.-"));
}

void TestTemperature::controllUncheckedStopsEverything()
{
    QVERIFY(station->pollUntil([&] { return w()->TMPCh == 4; }));
    auto *controll = station->widget<QRadioButton>(QStringLiteral("TMPCtrlActive"));
    controll->setChecked(false);
    // Taken in mid-cycle, so that the 100 runs below can be shown to leave tick, channel and phase
    // alone.
    const int tick = w()->TMPTick, ch = w()->TMPCh, phase = w()->TMPPhase;
    station->sim.clearReceived();
    for (int run = 0; run < 100; ++run)
        station->pollOnce();
    QCOMPARE(station->sim.received(), QByteArray());
    QCOMPARE(w()->TMPTick, tick);
    QCOMPARE(w()->TMPCh, ch);
    QCOMPARE(w()->TMPPhase, phase);
    QVERIFY(!QFile::exists(QStringLiteral("TemperatureRec.dat")));
    controll->setChecked(true);
    // The poll resumes at channel 4, which is unit 5, and runs to unit 9. No prefix is expected,
    // as the interrupted cycle goes on instead of starting again.
    QVERIFY(station->pollUntil([&] { return w()->TMPCh == 0; }));
    QCOMPARE(station->sim.received(),
             readCommand(5) + readCommand(6) + readCommand(7) + readCommand(8) + readCommand(9));
}

void TestTemperature::setPointBytesAcknowledged()
{
    // The spy must exist before the command is sent, or the acknowledgement could be missed.
    QSignalSpy lines(w()->Gpib, SIGNAL(dataReady(int, QByteArray)));
    QVERIFY(w()->SetTMP(0, 500.0));
    QVERIFY(station->receivedEndsWith(QByteArray::fromHex("043031025331303530302e30037d0a")));
    QTRY_COMPARE(station->sim.setPoint(1), 500.0);
    QTRY_COMPARE(lines.count(), 1);
    QCOMPARE(lines[0][1].toByteArray(), QByteArray("\x06"));
    QVERIFY(!w()->Gpib->ReplyPending);
}

void TestTemperature::unansweredSetPointReleasesBus()
{
    station->sim.setSilentUnit(1, true);
    station->silence = true;
    QVERIFY(w()->SetTMP(0, 300.0));
    // A set point sent directly by SetTMP holds the bus for the same 300 runs as a read.
    for (int run = 1; run < PollTimeoutRuns; ++run)
        station->pollOnce();
    QVERIFY(w()->Gpib->ReplyPending);
    station->pollOnce();
    QVERIFY(!w()->Gpib->ReplyPending);
    // A shutter click goes out at once; the next read waits for the late answer's grace.
    station->sim.clearReceived();
    station->click(QStringLiteral("CS01"));
    QVERIFY(station->receivedEndsWith(ShutterPrefix + shutterCommand(0x01)));
    // Passes all but one run of the grace. The read must be absent now and present after the next
    // run, which pins the grace to the exact run.
    for (int run = 1; run < InstrumentBus::LateGraceRuns; ++run)
        station->pollOnce();
    QVERIFY(!station->sim.received().contains(readCommand(1)));
    station->pollOnce();
    QVERIFY(station->receivedEndsWith(readCommand(1)));
}

namespace {

// The start of a set-point command for controller unit 1 to 9.
QByteArray setPointStart(int unit)
{
    // Only one digit is made from the unit, hence the limit of 9. Unit 5 gives 0x04, "05", 0x02,
    // "S1".
    return QByteArray(1, '\x04') + '0' + char('0' + unit) + "\x02S1";
}

} // namespace

void TestTemperature::rampTurnMovesWithoutRamp()
{
    // One cycle and four channel visits without a ramp; then a ramp on channel 4 (Al).
    QVERIFY(station->pollCycles(1));
    // Nine visits and four more make 13, which is 4 counted round nine channels. A turn that
    // waited for a ramp would not have got there.
    QVERIFY(station->pollUntil([&] { return w()->TMPCh == 4; }));
    w()->TDegEdits[4]->setText(QStringLiteral("30"));
    w()->DTimeEdits[4]->setText(QStringLiteral("10"));
    station->click(QStringLiteral("RunT05"));
    QVERIFY(w()->CellRunning[4]);
    station->sim.clearReceived();
    // Its first set point goes out on this visit, the ramp turn being at channel 4 too.
    QVERIFY(station->pollUntil([&] { return w()->TMPCh == 5; }));
    QVERIFY(station->sim.received().contains(setPointStart(5)));
}

void TestTemperature::busReleasedWithNoChannelInUse()
{
    // A ramp needs a known current temperature, so channel 0 must have been read before RunT01 is
    // clicked.
    QVERIFY(station->pollCycles(1));
    w()->TDegEdits[0]->setText(QStringLiteral("35"));
    w()->DTimeEdits[0]->setText(QStringLiteral("10"));
    station->click(QStringLiteral("RunT01"));
    QVERIFY(w()->CellRunning[0]);
    // Channel 0 goes out of use too, although its ramp is running; the set point awaited below
    // shows that the ramp still sends.
    for (int ch = 1; ch <= 9; ++ch)
        station->click(QStringLiteral("TCActive0%1").arg(ch));
    station->sim.setSilentUnit(1, true);
    station->silence = true;
    QVERIFY(station->pollUntil([&] { return station->sim.received().contains(setPointStart(1)); }));
    QVERIFY(w()->Gpib->ReplyPending);
    // The limit is the 300 runs of the time-out plus ten to spare.
    QVERIFY(station->pollUntil([&] { return !w()->Gpib->ReplyPending; }, PollTimeoutRuns + 10));
    station->click(QStringLiteral("CS01"));
    QTRY_COMPARE(station->sim.shutterByte(), 0x01);
}

void TestTemperature::inUseSurvivesRestart()
{
    station->click(QStringLiteral("TCActive02"));
    station->click(QStringLiteral("TCActive09"));
    // The second click puts channel 9 back in use, so only indexes 1 and 4 are expected to be
    // false after reopening.
    station->click(QStringLiteral("TCActive09"));
    station->click(QStringLiteral("TCActive05"));
    QVERIFY(station->open());
    QCOMPARE(w()->CellActive,
             (QVector<bool>{true, false, true, true, false, true, true, true, true}));
    QCOMPARE(station->widget<QAbstractButton>(QStringLiteral("TCActive05"))->styleSheet(),
             QStringLiteral("background-color: rgb(185, 185, 105);"));
    QCOMPARE(station->widget<QAbstractButton>(QStringLiteral("TCActive09"))->text(),
             QStringLiteral("Active"));
}

QTEST_MAIN(TestTemperature)
#include "tst_temperature.moc"
