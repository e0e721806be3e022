#include "stationfixture.h"

#include <QFile>

// The station keeps working through the faults of a real chamber: an adapter that comes late
// or goes away, controllers that answer oddly or slowly, and a peer that floods the link.
class TestFaults : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void adapterComesLate();
    void adapterDropsMidRun();
    void oddReplies_data();
    void oddReplies();
    void floodsLeaveMemoryBounded();

private:
    MBEMain *w() const { return station->window.get(); }
    int recordLines() const;
    std::unique_ptr<StationFixture> station;
};

using namespace StationWire;

void TestFaults::cleanup()
{
    station.reset();
}

int TestFaults::recordLines() const
{
    QFile file(QStringLiteral("TemperatureRec.dat"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    return file.readAll().count('\n');
}

void TestFaults::adapterComesLate()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.6"), false));
    QVERIFY(QDir::setCurrent(station->dir.path()));
    // Nothing listens when the station starts; the chamber comes up five seconds later.
    QVERIFY(!station->open());
    QTimer::singleShot(5000, &station->sim, [this] {
        QVERIFY(station->sim.listen(QHostAddress(station->adapterAddress), station->adapterPort));
    });
    QTRY_VERIFY_WITH_TIMEOUT(w()->Gpib->isUp(), 9000);
    const QByteArray expected =
        Opening + ShutterPrefix + shutterCommand(0) + PollPrefix + readCommand(1);
    QTRY_VERIFY(station->sim.received().size() >= expected.size());
    QCOMPARE(station->sim.received().left(expected.size()), expected);
    QTRY_COMPARE(w()->CDegLabels[0]->text(), QStringLiteral("25"));
}

void TestFaults::adapterDropsMidRun()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.7")));
    QVERIFY(station->start());
    station->click(QStringLiteral("CS02"));
    QVERIFY(station->pollCycles(2));
    QCOMPARE(recordLines(), 2);

    // The chamber drops the connection in the middle of a cycle and takes the next one.
    QVERIFY(station->pollUntil([&] { return w()->TMPCh == 4; }));
    station->sim.clearReceived();
    station->sim.closeClient();
    QTRY_VERIFY(!w()->Gpib->isUp());
    station->click(QStringLiteral("CS03"));
    QTRY_VERIFY_WITH_TIMEOUT(w()->Gpib->isUp(), 5000);
    QVERIFY(station->receivedEndsWith(Opening + ShutterPrefix + shutterCommand(0x06)));
    QCOMPARE(station->sim.shutterByte(), 0x06);

    // The poll carries on from the channel it was at, and each full cycle still writes one line.
    station->sim.clearReceived();
    QVERIFY(station->pollUntil([&] { return w()->TMPCh == 0; }));
    QVERIFY(station->sim.received().startsWith(PollPrefix + readCommand(5)));
    QCOMPARE(recordLines(), 3);
    QVERIFY(station->pollCycles(2));
    QCOMPARE(recordLines(), 5);
    for (int ch = 0; ch < 9; ++ch)
        QCOMPARE(w()->CDegLabels[ch]->text(), QStringLiteral("25"));
}

void TestFaults::oddReplies_data()
{
    QTest::addColumn<int>("delayMSecs");
    QTest::addColumn<bool>("checkByte");
    QTest::addColumn<QString>("shown");
    QTest::newRow("twelve-byte replies are ignored") << 0 << true << "----.-";
    QTest::newRow("slow but in time") << 2900 << false << "25";
    QTest::newRow("too slow") << 3100 << false << "----.-";
}

void TestFaults::oddReplies()
{
    QFETCH(int, delayMSecs);
    QFETCH(bool, checkByte);
    QFETCH(QString, shown);
    station.reset(new StationFixture(QStringLiteral("127.0.1.8")));
    QVERIFY(station->start());
    station->sim.setReplyDelayMs(delayMSecs);
    station->sim.setTrailingCheckByte(checkByte);
    station->silence = true;
    QVERIFY(station->pollUntil([&] { return w()->TMPPhase == MBEMain::Await; }));
    // Each run of the poll is 10 ms on the clock, and the chamber answers on the same clock.
    for (int run = 0; run < MBEMain::PollTimeoutRuns && w()->TMPPhase == MBEMain::Await; ++run) {
        Clock::advance(10);
        QTest::qWait(0);
        station->waitForReply(5);
        station->pollOnce();
    }
    QVERIFY(station->pollUntil([&] { return w()->TMPCh == 1; }, 10));
    QCOMPARE(w()->CDegLabels[0]->text(), shown);
    QVERIFY(!w()->Gpib->ReplyPending);
}

void TestFaults::floodsLeaveMemoryBounded()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.9")));
    QVERIFY(station->start());
    QSignalSpy lines(w()->Gpib, SIGNAL(dataReady(int, QByteArray)));
    int longest = 0;
    QObject::connect(w()->Gpib, &GPIB::dataReady,
                     [&](int bytes, const QByteArray &) { longest = qMax(longest, bytes); });

    // A megabyte without a line end, then ten thousand stray reply lines.
    QVERIFY(station->sim.sendRaw(QByteArray(1000000, 'x')));
    QTRY_COMPARE(lines.count(), 1000000 / GPIB::MaxLineLength);
    QByteArray flood;
    for (int i = 0; i < 10000; ++i)
        flood += "\x02"
                 "0100999.9\x03\r\n";
    QVERIFY(station->sim.sendRaw(flood));
    QTRY_COMPARE_WITH_TIMEOUT(lines.count(), 1000000 / GPIB::MaxLineLength + 10000, 10000);
    QCOMPARE(longest, GPIB::MaxLineLength);

    // The poll goes on and shows the chamber's own answers.
    station->sim.setValue(2, 321.5);
    station->sim.setTimeConstant(1e12);
    QVERIFY(station->pollCycles(2));
    QCOMPARE(w()->CDegLabels[1]->text(), QStringLiteral("321.5"));
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
