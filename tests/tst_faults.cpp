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
    void lateReplyNeverShiftsChannels_data();
    void lateReplyNeverShiftsChannels();
    void strayLineBeforeAck();
    void pollGoesOnWithoutAdapter();
    void floodKeepsPollPace();

private:
    MBEMain *w() const { return station->window.get(); }
    int recordLines() const;
    // Runs the poll, 10 ms each, until the next record line; the number of runs it took.
    int runsToRecordLine();
    std::unique_ptr<StationFixture> station;
};

using namespace StationWire;

// Runs of the poll, 10 ms each, that a request waits for its answer before it times out.
constexpr int PollTimeoutRuns = 300;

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

int TestFaults::runsToRecordLine()
{
    const int before = recordLines();
    int runs = 0;
    while (recordLines() == before && runs < 1000) {
        station->pollOnce();
        Clock::advance(10);
        ++runs;
    }
    return runs;
}

void TestFaults::adapterComesLate()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.6"), false));
    QVERIFY(QDir::setCurrent(station->dir.path()));
    // Nothing listens when the station starts; the chamber comes up five seconds later.
    QVERIFY(station->pickPortAndStop());
    QVERIFY(!station->open());
    QTimer::singleShot(5000, &station->sim, [this] {
        QVERIFY(station->sim.listen(QHostAddress(station->adapterAddress), station->adapterPort));
    });
    QTRY_VERIFY_WITH_TIMEOUT(w()->Gpib->isUp(), 9000);
    // The poll went on meanwhile and reads where it is when the adapter answers.
    const QByteArray expected = Opening + ShutterPrefix + shutterCommand(0) + PollPrefix;
    QTRY_VERIFY(station->sim.received().size() >= expected.size() + readCommand(1).size());
    QCOMPARE(station->sim.received().left(expected.size()), expected);
    const QByteArray firstRead =
        station->sim.received().mid(expected.size(), readCommand(1).size());
    QVERIFY2(firstRead.startsWith(QByteArray(1, '\x04') + '0') && firstRead.endsWith("M1\x05\n"),
             firstRead.toHex().constData());
    for (int ch = 0; ch < 9; ++ch)
        QTRY_COMPARE(w()->CDegLabels[ch]->text(), QStringLiteral("25"));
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
    for (int run = 0; run < PollTimeoutRuns && w()->TMPPhase == MBEMain::Await; ++run) {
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

// Unit 3's answer comes after the station's time-out, or promptly, and a blank or junk line may
// come before it: no value lands on another channel's label, and a prompt answer after a stray
// line is still shown.
void TestFaults::lateReplyNeverShiftsChannels_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<QByteArray>("stray");
    QTest::addColumn<bool>("shown");
    QTest::newRow("late answer") << 3500 << QByteArray() << false;
    QTest::newRow("blank line, then a late answer") << 3200 << QByteArray("") << false;
    QTest::newRow("junk, then a late answer") << 3200 << QByteArray("JUNK") << false;
    QTest::newRow("blank line, then a prompt answer") << 30 << QByteArray("") << true;
    QTest::newRow("junk, then a prompt answer") << 30 << QByteArray("JUNK") << true;
}

void TestFaults::lateReplyNeverShiftsChannels()
{
    QFETCH(int, delay);
    QFETCH(QByteArray, stray);
    QFETCH(bool, shown);
    station.reset(new StationFixture(QStringLiteral("127.0.1.10")));
    QVERIFY(station->start());
    station->sim.setTimeConstant(1e12);
    // An adapter that reads longer than the station waits, so the late answer does come.
    station->sim.setReadTimeoutMs(5000);
    if (!stray.isNull())
        station->sim.setStrayLine(3, stray);
    QStringList own;
    QStringList before;
    for (int unit = 1; unit <= 9; ++unit) {
        station->sim.setValue(unit, 100.0 * unit + 0.5);
        station->sim.setUnitReplyDelayMs(unit, unit == 3 ? delay : 30);
        own << QString::number(100.0 * unit + 0.5, 'g', 6);
        before << w()->CDegLabels[unit - 1]->text();
    }
    int cycles = 0;
    int lastCh = w()->TMPCh;
    bool clicked = false;
    for (int run = 0; run < 20000 && cycles < 4; ++run) {
        station->pollOnce();
        Clock::advance(10);
        if (w()->TMPPhase == MBEMain::Await)
            station->waitForReply(5);
        for (int ch = 0; ch < 9; ++ch) {
            const QString label = w()->CDegLabels[ch]->text();
            QVERIFY2(label == own[ch] || label == QLatin1String("----.-") || label == before[ch],
                     qPrintable(QStringLiteral("channel %1 shows %2").arg(ch).arg(label)));
        }
        // While the late answer is still out, a shutter click goes to the adapter at once.
        if (!clicked && !shown && w()->CDegLabels[2]->text() == QLatin1String("----.-")) {
            clicked = true;
            const int frames = station->sim.received().count('\x1b');
            station->click(QStringLiteral("CS01"));
            QTRY_COMPARE(station->sim.received().count('\x1b'), frames + 1);
        }
        if (w()->TMPCh < lastCh)
            ++cycles;
        lastCh = w()->TMPCh;
    }
    QCOMPARE(cycles, 4);
    QCOMPARE(clicked, !shown);
    for (int ch = 0; ch < 9; ++ch)
        QCOMPARE(w()->CDegLabels[ch]->text(),
                 ch == 2 && !shown ? QStringLiteral("----.-") : own[ch]);
}

// A blank line before a controller's ACK is no answer: the set point is acknowledged, no NAK
// and no refusal are recorded.
void TestFaults::strayLineBeforeAck()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.11")));
    QVERIFY(station->start());
    station->sim.setTimeConstant(1e12);
    QVERIFY(station->pollCycles(1));
    station->sim.setStrayLine(1, QByteArray(""));
    QSignalSpy answered(w()->model(), SIGNAL(setPointAnswered(int, bool)));
    w()->TDegEdits[0]->setText(QStringLiteral("85"));
    w()->DTimeEdits[0]->setText(QStringLiteral("2"));
    station->click(QStringLiteral("RunT01"));
    QVERIFY(w()->CellRunning[0]);
    QVERIFY(station->pollUntil([&] { return !answered.isEmpty(); }));
    QCOMPARE(answered.first(), (QList<QVariant>{0, true}));
    QCOMPARE(w()->model()->acknowledgedSetPoint(0), 55.0);
    // And the reads of that unit, each after its blank line, still show its value.
    QVERIFY(station->pollCycles(2));
    QCOMPARE(w()->CDegLabels[0]->text(), QStringLiteral("25"));
}

namespace {

QStringList socketWarnings;
QtMessageHandler previousHandler = nullptr;

void keepSocketWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("QNativeSocketEngine")))
        socketWarnings << text;
    previousHandler(type, context, text);
}

} // namespace

void TestFaults::pollGoesOnWithoutAdapter()
{
    socketWarnings.clear();
    previousHandler = qInstallMessageHandler(keepSocketWarnings);
    station.reset(new StationFixture(QStringLiteral("127.0.1.11")));
    QVERIFY(QDir::setCurrent(station->dir.path()));
    Clock::setTestTime(StationFixture::T0);
    // Nothing listens: the link is refused again every 2 s while the window waits.
    QVERIFY(station->pickPortAndStop());
    QVERIFY(!station->open());

    // Each channel in use shows "----.-" at once and a full cycle takes its usual 36 runs (one
    // more when a read goes out just as a new attempt is being refused).
    QVERIFY(runsToRecordLine() <= 37);
    QCOMPARE(recordLines(), 1);
    for (int ch = 0; ch < 9; ++ch)
        QCOMPARE(w()->CDegLabels[ch]->text(), QStringLiteral("----.-"));

    // The adapter comes: the poll reads where it is.
    QVERIFY(station->sim.listen(QHostAddress(station->adapterAddress), station->adapterPort));
    QTRY_VERIFY_WITH_TIMEOUT(w()->Gpib->isUp(), 5000);
    QVERIFY(station->pollCycles(1));
    for (int ch = 0; ch < 9; ++ch)
        QCOMPARE(w()->CDegLabels[ch]->text(), QStringLiteral("25"));

    // And goes again.
    const int lines = recordLines();
    station->sim.stopListening();
    station->sim.closeClient();
    QTRY_VERIFY(!w()->Gpib->isUp());
    QVERIFY(runsToRecordLine() <= 37);
    QCOMPARE(recordLines(), lines + 1);
    for (int ch = 0; ch < 9; ++ch)
        QCOMPARE(w()->CDegLabels[ch]->text(), QStringLiteral("----.-"));
    // A refused attempt or two more, then the check that nothing was written to a dead socket.
    QTest::qWait(2 * GPIB::ReconnectMSecs + 500);
    qInstallMessageHandler(previousHandler);
    QCOMPARE(socketWarnings, QStringList());
}

void TestFaults::floodKeepsPollPace()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.12"), false));
    QVERIFY(station->start());
    // A timer of 0 ms fires each time the event loop comes round; count the lines handed on
    // between two of its firings, and the runs of the poll while the flood is handled.
    int lines = 0;
    int sinceLoop = 0;
    int mostPerLoop = 0;
    int floodSeen = 0;
    QObject::connect(w()->Gpib, &GPIB::dataReady, [&](int, const QByteArray &line) {
        ++lines;
        if (line == "\x15")
            ++floodSeen;
        mostPerLoop = qMax(mostPerLoop, ++sinceLoop);
    });
    QTimer loop;
    loop.setInterval(0);
    QObject::connect(&loop, &QTimer::timeout, [&] { sinceLoop = 0; });
    int pollRuns = 0;
    QObject::connect(w()->TMPTimer, &QTimer::timeout, [&] {
        if (lines > 0)
            ++pollRuns;
    });
    loop.start();
    const int floodLines = 200000;
    QVERIFY(station->sim.sendRaw(QByteArray("\x15\r\n").repeated(floodLines)));
    QTRY_COMPARE_WITH_TIMEOUT(floodSeen, floodLines, 60000);
    loop.stop();
    qDebug() << "flood of" << floodLines << "lines: at most" << mostPerLoop
             << "lines per pass of the event loop," << pollRuns << "poll runs meanwhile";
    QVERIFY2(mostPerLoop <= 4 * GPIB::MaxLinesPerRead, qPrintable(QString::number(mostPerLoop)));
    QVERIFY(pollRuns > 0);
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
