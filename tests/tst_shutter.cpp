/*
 * Clicks the buttons of the shutter panel by name and compares the bytes that reach the simulated
 * adapter, the state of the simulated shutters and the look of the buttons. A CS button switches
 * its shutter at once, an NS button only prepares a pattern, ChangeShutterB sends that pattern and
 * AllCloseB closes everything. The pattern is one byte in which bit 0 stands for CS01 and bit 6
 * for CS07. Before each test init starts a new station and clears its received bytes, so a test
 * sees only the traffic after start-up.
 */
#include "app/looks.h"
#include "eventcounter.h"
#include "stationfixture.h"

// The shutter panel against the simulated chamber: what the operator clicks and what the
// shutter controller receives.
class TestShutter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startUpStream();
    void clicks_data();
    void clicks();
    void newRowWaitsForChange();
    void allCloseKeepsNewRow();
    void nowClickedTwice();
    void waitsForPendingReply();
    void linkDownShownAndPatternResent();
    void nowRowRestyledOnChange_data();
    void nowRowRestyledOnChange();

private:
    std::unique_ptr<StationFixture> station;
};

using namespace StationWire;

void TestShutter::init()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.2")));
    QVERIFY(station->start());
    // The closing command of the start-up has to arrive before the log is cleared, or it would
    // turn up among the bytes of the test. The simulator's frame counter still includes it.
    QVERIFY(station->receivedEndsWith(shutterCommand(0)));
    station->sim.clearReceived();
}

void TestShutter::cleanup()
{
    // Ends the station between tests, so no connection, timer or chosen pattern reaches the next
    // one.
    station.reset();
}

void TestShutter::startUpStream()
{
    // A fresh station with its poll running: nothing comes before the adapter's opening
    // lines, then all shutters closed, then the first read.
    station.reset(new StationFixture(QStringLiteral("127.0.1.2"), false));
    QVERIFY(station->start());
    const QByteArray expected =
        Opening + ShutterPrefix + shutterCommand(0) + PollPrefix + readCommand(1);
    // Waits for the number of bytes alone, so that wrong bytes show up as a difference in the
    // comparison below and not as a timeout.
    QVERIFY(
        QTest::qWaitFor([&] { return station->sim.received().size() >= expected.size(); }, 3000));
    // Polling goes on and may already have added bytes, so only the beginning is compared.
    QCOMPARE(station->sim.received().left(expected.size()), expected);
    QCOMPARE(station->sim.shutterByte(), 0);
}

void TestShutter::clicks_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("state");
    QTest::newRow("first open") << QStringList{"CS01"} << 0x01;
    QTest::newRow("all open") << QStringList{"CS01", "CS02", "CS03", "CS04", "CS05", "CS06", "CS07"}
                              << 0x7F;
    // The row name counts shutters from 0 while the buttons count from 1: CS02 and CS04 are bits 1
    // and 3, 0x02 + 0x08 = 0x0A. This and the next three rows give bytes that mean something to
    // the adapter, so they show that such bytes arrive as data.
    QTest::newRow("shutters 1 and 3 give LF") << QStringList{"CS02", "CS04"} << 0x0A;
    QTest::newRow("gives CR") << QStringList{"CS01", "CS03", "CS04"} << 0x0D;
    QTest::newRow("gives ESC") << QStringList{"CS01", "CS02", "CS04", "CS05"} << 0x1B;
    QTest::newRow("gives plus") << QStringList{"CS01", "CS02", "CS04", "CS06"} << 0x2B;
    // Bits 2 and 6 are set by NS03 and NS07, 0x04 + 0x40 = 0x44, and reach the wire with the
    // change button.
    QTest::newRow("prepared pattern") << QStringList{"NS03", "NS07", "ChangeShutterB"} << 0x44;
    QTest::newRow("all close") << QStringList{"CS05", "AllCloseB"} << 0x00;
}

void TestShutter::clicks()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, state);
    for (const QString &b : buttons)
        station->click(b);
    QVERIFY(station->receivedEndsWith(shutterCommand(quint8(state))));
    QCOMPARE(station->sim.shutterByte(), state);
    // The adapter already sits at the shutter controller: only commands go out.
    QVERIFY(!station->sim.received().contains("++"));
    // A command takes three bytes. The frame counter includes the start-up command, whose bytes
    // init cleared, hence the 3 taken off: one click gives two frames and 3 * 2 - 3 = 3 bytes.
    QCOMPARE(station->sim.received().size(), 3 * station->sim.shutterFrames() - 3);
    for (int k = 0; k < 7; ++k) {
        // Bit k belongs to button k + 1, so 0x0A must show CS02 and CS04 open and the other five
        // closed.
        const bool open = state & (1 << k);
        auto *now = station->widget<QAbstractButton>(QString::asprintf("CS%02d", k + 1));
        QCOMPARE(now->text(), open ? QStringLiteral("Open") : QStringLiteral("Close"));
        QCOMPARE(now->styleSheet(), open ? QStringLiteral("background-color: rgb(255, 255, 15);")
                                         : QStringLiteral("background-color: rgb(185, 185, 105);"));
    }
}

void TestShutter::newRowWaitsForChange()
{
    station->click(QStringLiteral("NS02"));
    station->click(QStringLiteral("NS05"));
    // The new row shows the choice at once, while the row of the present state must not move yet.
    QCOMPARE(station->widget<QAbstractButton>(QStringLiteral("NS02"))->text(),
             QStringLiteral("Open"));
    QCOMPARE(station->widget<QAbstractButton>(QStringLiteral("CS02"))->text(),
             QStringLiteral("Close"));
    // Something else on the wire proves the clicks sent nothing before it.
    station->window->Gpib->send("MARK");
    QVERIFY(station->receivedEndsWith("MARK\n"));
    // The whole log is compared, not just its end, so a single byte sent by the clicks would fail
    // here.
    QCOMPARE(station->sim.received(), QByteArray("MARK\n"));
    station->click(QStringLiteral("ChangeShutterB"));
    // NS02 and NS05 are bits 1 and 4, 0x02 + 0x10 = 0x12.
    QVERIFY(station->receivedEndsWith(shutterCommand(0x12)));
}

void TestShutter::allCloseKeepsNewRow()
{
    station->click(QStringLiteral("NS01"));
    station->click(QStringLiteral("ChangeShutterB"));
    station->click(QStringLiteral("AllCloseB"));
    QVERIFY(station->receivedEndsWith(shutterCommand(0x00)));
    QCOMPARE(station->widget<QAbstractButton>(QStringLiteral("NS01"))->text(),
             QStringLiteral("Open"));
    station->click(QStringLiteral("ChangeShutterB"));
    // The prepared pattern survived the closing, so the same change opens shutter 1 again without
    // a new click on NS01.
    QVERIFY(station->receivedEndsWith(shutterCommand(0x00) + shutterCommand(0x01)));
    // Start-up, change, all close and change again.
    QCOMPARE(station->sim.shutterFrames(), 4);
}

void TestShutter::nowClickedTwice()
{
    // The spy keeps every frame, which the final state could not show: opening and closing end in
    // the same 0x00 as doing nothing.
    QSignalSpy frames(&station->sim, SIGNAL(shutterChanged(int)));
    station->click(QStringLiteral("CS06"));
    station->click(QStringLiteral("CS06"));
    QTRY_COMPARE(frames.count(), 2);
    QCOMPARE(frames[0][0].toInt(), 0x20);
    QCOMPARE(frames[1][0].toInt(), 0x00);
}

void TestShutter::waitsForPendingReply()
{
    // A temperature read is out: the bus sits at address 1 awaiting its answer.
    MBEMain *w = station->window.get();
    // Address and pending flag are set by hand to put the window in the state of a read that has
    // no answer yet.
    w->Gpib->setAddr(1);
    w->Gpib->ReplyPending = true;
    // The unit must not answer by itself, or the bus would be free before the click.
    station->sim.setSilentUnit(1, true);
    // The test stands in for the controller's answer, so the adapter must not hold the shutter
    // command behind its own read of the silent unit.
    station->sim.setInOrder(false);
    QVERIFY(w->RequestTMP(0));
    station->click(QStringLiteral("CS03"));
    // The running timer shows that the click was put off; the log must still end with the read
    // command.
    QVERIFY(w->ShutterTimer->isActive());
    QVERIFY(station->receivedEndsWith(readCommand(1)));

    // The answer releases the bus and the waiting command follows within a retry.
    station->sim.sendRaw("\x02"
                         "0100025.0\x03\r\n");
    // The bus was left at address 1, so this time the prefix for the shutter controller has to go
    // out before the byte 0x04.
    QVERIFY(station->receivedEndsWith(ShutterPrefix + shutterCommand(0x04)));
    QCOMPARE(station->sim.shutterByte(), 0x04);
}

void TestShutter::linkDownShownAndPatternResent()
{
    auto *state = station->widget<QLabel>(QStringLiteral("LinkState"));
    QCOMPARE(state->text(), QStringLiteral("Adapter connected"));
    station->click(QStringLiteral("CS07"));
    QVERIFY(station->receivedEndsWith(shutterCommand(0x40)));

    // Listening stops before the client is cut off, otherwise the window could reconnect at once
    // and never show the lost link.
    station->sim.stopListening();
    station->sim.closeClient();
    QTRY_COMPARE(state->text(), QStringLiteral("Adapter not connected"));
    // Clicked while there is no link: the choice must be kept and added to the open shutter 7,
    // 0x40 + 0x01 = 0x41.
    station->click(QStringLiteral("CS01"));
    station->sim.clearReceived();
    QVERIFY(station->sim.listen(QHostAddress(station->adapterAddress), station->adapterPort));
    // The window reconnects by itself, so this wait is longer than the usual five seconds of
    // QTRY_VERIFY.
    QTRY_VERIFY_WITH_TIMEOUT(station->window->Gpib->isUp(), 6000);
    QTRY_COMPARE(state->text(), QStringLiteral("Adapter connected"));
    // The new connection opens like the first one and carries the pattern chosen meanwhile.
    const QByteArray expected = Opening + ShutterPrefix + shutterCommand(0x41);
    QVERIFY(station->receivedEndsWith(expected));
    // The full comparison also rules out that the old pattern 0x40 is sent before the new one.
    QCOMPARE(station->sim.received(), expected);
    QCOMPARE(station->sim.shutterByte(), 0x41);
}

void TestShutter::nowRowRestyledOnChange_data()
{
    QTest::addColumn<QStringList>("before");
    // Buttons clicked, or "reconnect": the adapter goes away and comes back.
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("watched");
    // Counts the style events during the actions only; the clicks in "before" just set the scene.
    QTest::addColumn<int>("styleChanges");
    QTest::addColumn<bool>("open");
    const QStringList reconnect{"reconnect"};
    QTest::newRow("reconnect, closed") << QStringList() << reconnect << "CS01" << 0 << false;
    QTest::newRow("reconnect, open") << QStringList{"CS05"} << reconnect << "CS05" << 0 << true;
    QTest::newRow("all close, closed")
        << QStringList() << QStringList{"AllCloseB"} << "CS07" << 0 << false;
    // Shutter 5 really changes here, so exactly one restyle is expected, unlike the closed button
    // in the row above.
    QTest::newRow("all close, open")
        << QStringList{"CS05"} << QStringList{"AllCloseB"} << "CS05" << 1 << false;
    QTest::newRow("opened") << QStringList() << QStringList{"CS02"} << "CS02" << 1 << true;
    QTest::newRow("another opened")
        << QStringList{"CS05"} << QStringList{"CS02"} << "CS05" << 0 << true;
    // After the first change both rows agree, so two more changes send the same pattern twice and
    // must leave the button alone.
    QTest::newRow("change to the same")
        << QStringList{"NS04", "ChangeShutterB"} << QStringList{"ChangeShutterB", "ChangeShutterB"}
        << "CS04" << 0 << true;
}

// The "Now" row is restyled only where a shutter changes, however often the pattern is sent.
void TestShutter::nowRowRestyledOnChange()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, actions);
    QFETCH(QString, watched);
    QFETCH(int, styleChanges);
    QFETCH(bool, open);
    for (const QString &b : qAsConst(before))
        station->click(b);
    auto *button = station->widget<QAbstractButton>(watched);
    // Created after the preparing clicks, so their style changes are not counted.
    EventCounter counter(button, QEvent::StyleChange);
    for (const QString &action : qAsConst(actions)) {
        if (action != QLatin1String("reconnect")) {
            station->click(action);
            continue;
        }
        // Taken before the link goes down: a higher count later proves that the pattern was sent
        // again, the moment when a needless restyle could happen.
        const int frames = station->sim.shutterFrames();
        station->sim.stopListening();
        station->sim.closeClient();
        // The window must have noticed the loss before the simulator listens again, otherwise
        // there would be no reconnection to test.
        QTRY_VERIFY(!station->window->Gpib->isUp());
        QVERIFY(station->sim.listen(QHostAddress(station->adapterAddress), station->adapterPort));
        QTRY_VERIFY_WITH_TIMEOUT(station->sim.shutterFrames() > frames, 6000);
    }
    QCOMPARE(counter.count, styleChanges);
    QCOMPARE(button->styleSheet(), open ? Looks::OnStyle : Looks::OffStyle);
    QCOMPARE(button->text(), open ? QStringLiteral("Open") : QStringLiteral("Close"));
}

// The panel consists of widgets, so the test needs a full application object and a platform to
// show them on.
QTEST_MAIN(TestShutter)
#include "tst_shutter.moc"
