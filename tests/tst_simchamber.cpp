/*
 * Drives a simulated chamber over a loopback TCP connection and checks the bytes it answers, its
 * state and its signals. A test creates a SimChamber, connects a client through start(), writes
 * adapter lines beginning with ++ and device commands built by the helpers below, and takes the
 * replies by exact length. Chamber and client share the test's event loop, which the QTRY macros
 * keep turning. Time is a shared Clock, set to T0 before each test and moved by hand except in the
 * two system clock tests. A test first waits for a sign that a command has arrived and only then
 * advances the clock, because delays and time-outs run from the moment a line is carried out.
 */
#include "base/clock.h"
#include "sim/simchamber.h"

#include <QBuffer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <cmath>

namespace {

// 2024-03-05T06:07:08.090Z
constexpr qint64 T0 = 1709618828090;

// Selects address 1 with automatic reads on. With eos 0 the adapter appends CR LF to each data
// line, as the "data @1 <04>01M1<05><0D><0A>" entry in trace() shows. The settings stay in force,
// so later lines to the controllers need no new prefix.
const QByteArray ToControllers = "++addr 1\n++auto 1\n++eos 0\n++eoi 0\n";
// With eos 3 nothing is appended to a data line. The shutter controller needs that, because it
// takes only frames of exactly one state byte.
const QByteArray ToShutter = "++addr 3\n++eos 3\n++eoi 1\n";

// XOR of all the bytes given, 0 for an empty array. Callers decide the range: setCommand() passes
// EOT through ETX, trailingCheckByte() passes STX through ETX.
char xorOf(const QByteArray &bytes)
{
    // The value worked out for unit 1 and "0500.0" is 0x7d, the last byte of the worked example in
    // setPoint_data().
    char x = 0;
    for (char c : bytes)
        x ^= c;
    return x;
}

// The unit is written as '0' plus one digit, so it must lie within 0 to 9. Unit 0 gives address
// "00", which no controller answers; waitingLinesAreBounded() uses that to keep a read open. The
// line feed that ends the adapter line is left to the caller.
QByteArray readCommand(int unit)
{
    return QByteArray("\x04") + '0' + char('0' + unit) + "M1\x05";
}

// The value text goes in unchecked and the check byte is computed over whatever was given. A
// malformed value such as "05x0.0" therefore still carries a correct check byte, and a refusal can
// only come from the value itself.
QByteArray setCommand(int unit, const QByteArray &valueText)
{
    const QByteArray body =
        QByteArray("\x04") + '0' + char('0' + unit) + "\x02S1" + valueText + '\x03';
    return body + xorOf(body);
}

// The answer expected to a read: STX, two address digits, seven value characters, ETX, CR and LF.
// That makes 1 + 2 + 7 + 1 + 2 = 13 bytes, the length the tests take, provided valueText has seven
// characters.
QByteArray valueLine(int unit, const QByteArray &valueText)
{
    return QByteArray("\x02") + '0' + char('0' + unit) + valueText + "\x03\r\n";
}

// The ESC in front makes the adapter pass the state byte on as data. Without it a state such as
// 0x0a would end the line, and 0x0d, 0x1b or 0x2b could be read as part of the adapter's own
// syntax.
QByteArray shutterCommand(char state)
{
    // The state is appended as a char rather than as C text, so state 0x00 is kept as a real byte
    // instead of ending a string.
    return QByteArray(1, '\x1b') + state + '\n';
}

// Waits for exactly n bytes from the chamber and takes them.
#define TAKE(socket, n, into)                                                                      \
    do {                                                                                           \
        QTRY_VERIFY((socket).bytesAvailable() >= (n));                                             \
        into = (socket).read(n);                                                                   \
    } while (false)

} // namespace

// Qt Test runs each private slot as a test, once for each row when a slot of the same name ending
// in _data exists. init() and cleanup() run around each of those runs, so rows share no clock
// state, and the chambers are local to the tests.
class tst_SimChamber : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void valueReply_data();
    void valueReply();
    void setPoint_data();
    void setPoint();
    void noAnswer_data();
    void noAnswer();
    void autoOffStillActs();
    void stationStartUp();
    void lag_data();
    void lag();
    void lagRestartsFromReachedValue();
    void shutter_data();
    void shutter();
    void shutterLog();

    void silentUnit();
    void errorUnit_data();
    void errorUnit();
    void replyDelayUnderTestClock();
    void replyDelayKeepsOrder_data();
    void replyDelayKeepsOrder();
    void replyDelayUnderSystemClock();
    void unitReplyDelayOneAnswerAtATime_data();
    void unitReplyDelayOneAnswerAtATime();
    void linesWaitForTheRead_data();
    void linesWaitForTheRead();
    void lateAnswer_data();
    void lateAnswer();
    void strayLine_data();
    void strayLine();
    void waitingLinesAreBounded();
    void trailingCheckByte_data();
    void trailingCheckByte();
    void closeAfterUnderTestClock();
    void closeAfterUnderSystemClock();
    void refuseListen();
    void onlyLoopback_data();
    void onlyLoopback();

    void oneClientAtATime();
    void closeClientAndListenAgain();
    void settingsSurviveReconnect();
    void commandsBeforeCloseStillAct();
    void rawFlood();
    void clientThatNeverReadsIsDropped();
    void received();
    void trace();
    void readTrace();

private:
    // The helpers are plain private methods, not slots, so that Qt Test does not run them as
    // tests.
    void start(SimChamber &sim, QTcpSocket &socket);
    // The first reply after a good read of unit 1 proves nothing came before it.
    void expectOnlyReadReply(QTcpSocket &socket);
};

// Stops the clock at a known instant, which lets tests compare absolute times such as T0 + 40 and
// whole trace lines exactly.
void tst_SimChamber::init()
{
    Clock::setTestTime(T0);
}

// Runs after a failed test too, so a frozen clock is not left behind for whatever runs next.
void tst_SimChamber::cleanup()
{
    Clock::useSystemTime();
}

void tst_SimChamber::start(SimChamber &sim, QTcpSocket &socket)
{
    // Port 0 lets the system choose a free port, so parallel runs do not collide. The client then
    // asks the chamber for the port it got.
    QVERIFY(sim.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(sim.port() != 0);
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), sim.port());
    // Both ends have to be ready: the chamber must have taken the connection and the socket must
    // have seen it succeed. These events can come in either order.
    QTRY_VERIFY(sim.hasClient());
    QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
}

// Sends the settings again, so it works after a test has moved the adapter to address 3 or to eos
// 3. It needs unit 1 to answer without a clock step and no read to be open; otherwise its lines
// wait and the take times out. Only the start of the reply is compared, so the value of unit 1
// does not matter. Afterwards the adapter is left at address 1 with auto on.
void tst_SimChamber::expectOnlyReadReply(QTcpSocket &socket)
{
    socket.write(ToControllers + readCommand(1) + "\n");
    QByteArray reply;
    TAKE(socket, 13, reply);
    // The literal is split because a hex escape takes in all hex digits that follow. Written in
    // one piece, the digits 01 would become part of the escape.
    QCOMPARE(reply.mid(0, 3), QByteArray("\x02"
                                         "01"));
}

void tst_SimChamber::valueReply_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("valueText");

    QTest::newRow("room temperature") << 1 << 25.0 << QByteArray("00025.0");
    QTest::newRow("four digits") << 9 << 1025.5 << QByteArray("01025.5");
    QTest::newRow("rounded up") << 2 << 99.96 << QByteArray("00100.0");
    QTest::newRow("below zero") << 5 << -5.0 << QByteArray("-0005.0");
    QTest::newRow("five digits") << 7 << 12345.6 << QByteArray("12345.6");
    QTest::newRow("clamped to seven characters") << 8 << 123456.0 << QByteArray("99999.9");
}

void tst_SimChamber::valueReply()
{
    QFETCH(int, unit);
    QFETCH(double, value);
    QFETCH(QByteArray, valueText);

    SimChamber sim;
    QTcpSocket socket;
    start(sim, socket);
    sim.setValue(unit, value);
    // Another unit gets a clearly different value, so a reply taken from the wrong unit cannot
    // pass.
    sim.setValue(unit == 1 ? 2 : 1, 999.0);
    socket.write(ToControllers + readCommand(unit) + "\n");

    QByteArray reply;
    TAKE(socket, 13, reply);
    QCOMPARE(reply, valueLine(unit, valueText));
    // Without CR LF eleven bytes remain, and the value sits at offset 3, after STX and the two
    // address digits.
    QCOMPARE(reply.size() - 2, 11);
    QCOMPARE(reply.mid(3, 7), valueText);
}

// Accepted rows expect the new set point, refused ones the start value 25.0. The rows vary the
// check byte, the value text and the length of the frame.
void tst_SimChamber::setPoint_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("setPoint");

    // Fourteen bytes: EOT, "01", STX, "S1", "0500.0", ETX and the check byte 0x7d. Because it is
    // written out in hex, it checks the protocol without relying on setCommand() or xorOf().
    const QByteArray worked = QByteArray::fromHex("043031025331303530302E30037D");
    QTest::newRow("worked example") << worked << 1 << true << 500.0;
    QTest::newRow("below zero") << setCommand(9, "-005.0") << 9 << true << -5.0;
    QTest::newRow("five digits") << setCommand(4, "12345.6") << 4 << true << 12345.6;
    // left(13) keeps everything up to ETX. The byte 0x7c put in its place differs from the right
    // one, 0x7d, in a single bit.
    QTest::newRow("wrong check byte") << worked.left(13) + '\x7c' << 1 << false << 25.0;
    QTest::newRow("unparsable value") << setCommand(1, "05x0.0") << 1 << false << 25.0;
    QTest::newRow("empty value") << setCommand(1, "") << 1 << false << 25.0;
    // A general number parser would read 5e2 as 500. The chamber must refuse it, as the protocol's
    // values are plain decimals.
    QTest::newRow("exponent") << setCommand(1, "5e2") << 1 << false << 25.0;
    QTest::newRow("out of range") << setCommand(2, "100000.0") << 2 << false << 25.0;
    QTest::newRow("no check byte") << worked.left(13) << 1 << false << 25.0;
    QTest::newRow("bytes after the check byte") << worked + "xy" << 1 << false << 25.0;
}

// An accepted command is answered with ACK (0x06), a refused one with NAK (0x15), each followed by
// CR LF. A refusal must leave the set point alone and emit no signal.
void tst_SimChamber::setPoint()
{
    QFETCH(QByteArray, command);
    QFETCH(int, unit);
    QFETCH(bool, accepted);
    QFETCH(double, setPoint);

    SimChamber sim;
    QSignalSpy changed(&sim, &SimChamber::setPointChanged);
    QTcpSocket socket;
    start(sim, socket);
    socket.write(ToControllers + command + "\n");

    QByteArray reply;
    TAKE(socket, 3, reply);
    QCOMPARE(reply, QByteArray(accepted ? "\x06\r\n" : "\x15\r\n"));
    // Checked without waiting, so the set point and its signal have to be in place by the time the
    // acknowledgement reaches the client.
    QCOMPARE(sim.setPoint(unit), setPoint);
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    if (accepted) {
        QCOMPARE(changed[0][0].toInt(), unit);
        QCOMPARE(changed[0][1].toDouble(), setPoint);
    }
}

// Each row is a line that gets no answer. opensRead tells whether it still reaches the
// controllers: with auto on, the adapter then waits for an answer until its read times out, which
// holds up later lines.
void tst_SimChamber::noAnswer_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("opensRead");

    QTest::newRow("unit 00") << QByteArray("\x04"
                                           "00M1\x05")
                             << true;
    QTest::newRow("unit 10") << QByteArray("\x04"
                                           "10M1\x05")
                             << true;
    QTest::newRow("unit 0A") << QByteArray("\x04"
                                           "0AM1\x05")
                             << true;
    QTest::newRow("identifier M2") << QByteArray("\x04"
                                                 "01M2\x05")
                                   << true;
    // The check byte 0x7e is the right one for S2 with 0500.0, so the identifier alone causes the
    // silence.
    QTest::newRow("set identifier S2") << QByteArray("\x04"
                                                     "01\x02S20500.0\x03\x7e")
                                       << true;
    QTest::newRow("read without ENQ") << QByteArray("\x04"
                                                    "01M1")
                                      << true;
    QTest::newRow("bytes after ENQ") << readCommand(1) + "x" << true;
    QTest::newRow("no EOT") << readCommand(1).mid(1) << true;
    // Nothing reaches the controllers, so the next line does not wait.
    QTest::newRow("empty line") << QByteArray() << false;
}

void tst_SimChamber::noAnswer()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, opensRead);

    SimChamber sim;
    QTcpSocket socket;
    start(sim, socket);
    socket.write(ToControllers + command + "\n");
    // The clock may move only once the line has arrived. A step made earlier would pass before the
    // read opens, and the read would then stay open for good under the stopped clock.
    QTRY_VERIFY(sim.received().endsWith(ToControllers + command + "\n"));
    // The next line waits until the unanswered read times out.
    if (opensRead)
        Clock::advance(SimChamber::DefaultReadTimeoutMs);
    expectOnlyReadReply(socket);
}

// No ++auto line is sent, so the chamber stays in its initial mode with automatic reads off. A set
// command must still reach its unit; the test waits for the signal because it expects no
// acknowledgement to wait for.
void tst_SimChamber::autoOffStillActs()
{
    SimChamber sim;
    QTcpSocket socket;
    start(sim, socket);
    QSignalSpy changed(&sim, &SimChamber::setPointChanged);
    socket.write("++addr 1\n++eos 0\n" + readCommand(1) + "\n" + setCommand(3, "0200.0") + "\n");
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(sim.setPoint(3), 200.0);
    QVERIFY(!sim.autoMode());
    expectOnlyReadReply(socket);
}

// The query is answered while auto is still off, because the adapter itself answers it. The answer
// 1 shows the initial eoi setting. The empty lines open no read, so everything that follows works
// without a clock step.
void tst_SimChamber::stationStartUp()
{
    SimChamber sim;
    QTcpSocket socket;
    start(sim, socket);
    // The station's first lines: the EOI query, two empty lines, auto on.
    socket.write("++eoi\n\n\n++auto 1\n");
    QByteArray answer;
    TAKE(socket, 3, answer);
    QCOMPARE(answer, QByteArray("1\r\n"));
    QTRY_VERIFY(sim.autoMode());
    expectOnlyReadReply(socket);
    // These are the values of ToControllers, sent by expectOnlyReadReply() just before; eoi has
    // thus gone from 1 to 0.
    QCOMPARE(sim.address(), 1);
    QCOMPARE(sim.eos(), 0);
    QCOMPARE(sim.eoi(), 0);
}

// The expected values follow value = set point + (start - set point) * exp(-t / tau), with tau in
// seconds and the elapsed time in milliseconds. From 25 towards 500 with tau 20, 20000 ms give 500
// - 475 / e, about 325.26. Cooling from 25 towards -20 for one tau gives -20 + 45 / e, about
// -3.45.
void tst_SimChamber::lag_data()
{
    QTest::addColumn<double>("tau");
    QTest::addColumn<QByteArray>("setPointText");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<double>("expected");

    const double e = std::exp(1.0);
    QTest::newRow("at once") << 20.0 << QByteArray("0500.0") << qint64(0) << 25.0;
    QTest::newRow("after tau") << 20.0 << QByteArray("0500.0") << qint64(20000)
                               << 500.0 + (25.0 - 500.0) / e;
    QTest::newRow("after three tau")
        << 20.0 << QByteArray("0500.0") << qint64(60000) << 500.0 + (25.0 - 500.0) / (e * e * e);
    QTest::newRow("cooling after tau")
        << 5.0 << QByteArray("-020.0") << qint64(5000) << -20.0 + (25.0 + 20.0) / e;
    QTest::newRow("one millisecond")
        << 20.0 << QByteArray("1025.0") << qint64(1) << 1025.0 - 1000.0 * std::exp(-0.001 / 20.0);
    // With tau 0 the formula would divide by zero. The expected result is a jump to the set point
    // with no time passing at all.
    QTest::newRow("time constant 0 jumps") << 0.0 << QByteArray("0300.0") << qint64(0) << 300.0;
}

// Checks the same moment twice: the exact value through the interface, and the value rounded to
// one decimal in the reply.
void tst_SimChamber::lag()
{
    QFETCH(double, tau);
    QFETCH(QByteArray, setPointText);
    QFETCH(qint64, elapsedMs);
    QFETCH(double, expected);

    SimChamber sim;
    sim.setTimeConstant(tau);
    QCOMPARE(sim.timeConstant(), tau);
    QCOMPARE(sim.value(2), 25.0);
    QCOMPARE(sim.setPoint(2), 25.0);
    QTcpSocket socket;
    start(sim, socket);
    QSignalSpy changed(&sim, &SimChamber::setPointChanged);
    socket.write(ToControllers + setCommand(2, setPointText) + "\n");
    QTRY_COMPARE(changed.count(), 1);
    QByteArray ack;
    // The acknowledgement has to be taken here, or the 13 bytes taken below would start with it.
    TAKE(socket, 3, ack);

    // The clock stood still since the command, so the time since the set point changed is exactly
    // elapsedMs, however long the network exchange really took.
    Clock::advance(elapsedMs);
    QVERIFY(qAbs(sim.value(2) - expected) < 1e-9);
    socket.write(readCommand(2) + "\n");
    QByteArray reply;
    TAKE(socket, 13, reply);
    QCOMPARE(reply.mid(3, 7), QString::asprintf("%07.1f", expected).toLatin1());
}

// A new set point must start a new curve at the value reached so far, not at the earlier start and
// not at the earlier set point.
void tst_SimChamber::lagRestartsFromReachedValue()
{
    SimChamber sim;
    sim.setTimeConstant(10.0);
    QTcpSocket socket;
    start(sim, socket);
    QSignalSpy changed(&sim, &SimChamber::setPointChanged);
    socket.write(ToControllers + setCommand(1, "0125.0") + "\n");
    QTRY_COMPARE(changed.count(), 1);
    Clock::advance(10000);
    // After one time constant on the way from 25 to 125 the value is 125 - 100 / e, about 88.21.
    // This becomes the start of the second curve, which after another time constant is at 25 +
    // 63.21 / e, about 48.25.
    const double reached = 125.0 - 100.0 / std::exp(1.0);
    socket.write(setCommand(1, "0025.0") + "\n");
    QTRY_COMPARE(changed.count(), 2);
    QVERIFY(qAbs(sim.value(1) - reached) < 1e-9);
    Clock::advance(10000);
    QVERIFY(qAbs(sim.value(1) - (25.0 + (reached - 25.0) / std::exp(1.0))) < 1e-9);

    // Forcing a value replaces the reached value but keeps the set point 25. The lag goes on from
    // 600, so one time constant later the value is 25 + 575 / e, about 236.5.
    sim.setValue(1, 600.0);
    QCOMPARE(sim.value(1), 600.0);
    Clock::advance(10000);
    QVERIFY(qAbs(sim.value(1) - (25.0 + 575.0 / std::exp(1.0))) < 1e-9);
}

// Bit n of the state stands for shutter n, so 0x0a, binary 1010, opens shutters 1 and 3. The rows
// for LF, CR, ESC and plus are states that collide with the adapter's special characters and need
// the escape.
void tst_SimChamber::shutter_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<char>("state");
    QTest::addColumn<bool>("taken");

    QTest::newRow("all closed") << ToShutter << char(0x00) << true;
    QTest::newRow("shutter 0 open") << ToShutter << char(0x01) << true;
    QTest::newRow("shutters 1 and 3, LF") << ToShutter << char(0x0a) << true;
    QTest::newRow("CR") << ToShutter << char(0x0d) << true;
    QTest::newRow("ESC") << ToShutter << char(0x1b) << true;
    QTest::newRow("plus") << ToShutter << char(0x2b) << true;
    QTest::newRow("all open") << ToShutter << char(0x7f) << true;
    // With a terminator appended the frame is no longer one state byte.
    QTest::newRow("eos 0 frame ignored")
        << QByteArray("++addr 3\n++eos 0\n") << char(0x01) << false;
}

void tst_SimChamber::shutter()
{
    QFETCH(QByteArray, setup);
    QFETCH(char, state);
    QFETCH(bool, taken);

    SimChamber sim;
    // -1 means that no frame has been taken yet, which keeps it distinct from state 0, all closed.
    QCOMPARE(sim.shutterByte(), -1);
    QSignalSpy changed(&sim, &SimChamber::shutterChanged);
    QTcpSocket socket;
    start(sim, socket);
    // Auto on: address 3 still returns nothing.
    socket.write("++auto 1\n" + setup + shutterCommand(state) + shutterCommand(state));
    // The same frame is sent twice, and both must count and signal although the second changes
    // nothing.
    const int expected = taken ? 2 : 0;
    // No clock step is needed between the two frames: a line to address 3 opens no read, even with
    // auto on, and so holds up nothing.
    QTRY_VERIFY(sim.received().endsWith(shutterCommand(state) + shutterCommand(state)));
    QCOMPARE(sim.shutterFrames(), expected);
    QCOMPARE(changed.count(), expected);
    QCOMPARE(sim.shutterByte(), taken ? int(uchar(state)) : -1);
    if (taken)
        QCOMPARE(changed[1][0].toInt(), int(uchar(state)));
    expectOnlyReadReply(socket);
}

// Each frame the shutter controller takes is noted with the simulator's time of its arrival;
// a frame it ignores is not.
void tst_SimChamber::shutterLog()
{
    SimChamber sim;
    QTcpSocket socket;
    start(sim, socket);
    // Sets the adapter to the shutter address and eos 3 once; the later writes build on that.
    socket.write(ToShutter + shutterCommand(0x05));
    QTRY_COMPARE(sim.shutterFrames(), 1);
    Clock::advance(40);
    // Three cases at T0 + 40: a repeated state, which is noted again, a frame under eos 0, which
    // is ignored, and the return to eos 3 that the last frame needs.
    socket.write(shutterCommand(0x05) + "++eos 0\n" + shutterCommand(0x7f) + "++eos 3\n");
    // Waiting for the last line makes sure that the whole group has been handled at T0 + 40 before
    // the clock moves on.
    QTRY_VERIFY(sim.received().endsWith("++eos 3\n"));
    Clock::advance(60);
    socket.write(shutterCommand(0x0a));
    QTRY_COMPARE(sim.shutterFrames(), 3);

    const QList<SimChamber::ShutterFrame> log = sim.shutterLog();
    QCOMPARE(log.size(), 3);
    const QVector<QPair<qint64, int>> expected{{T0, 0x05}, {T0 + 40, 0x05}, {T0 + 100, 0x0a}};
    for (int i = 0; i < log.size(); ++i) {
        QCOMPARE(log[i].msecs, expected[i].first);
        QCOMPARE(log[i].state, expected[i].second);
    }
    // Clearing empties the list only. The frame counter runs on and stays at 3.
    sim.clearShutterLog();
    QVERIFY(sim.shutterLog().isEmpty());
    QCOMPARE(sim.shutterFrames(), 3);
}

// A silent unit neither answers nor acts, so the set command it was sent must leave its set point
// at 25.0.
void tst_SimChamber::silentUnit()
{
    SimChamber sim;
    QTcpSocket socket;
    start(sim, socket);
    sim.setSilentUnit(2, true);
    socket.write(ToControllers + readCommand(2) + "\n" + setCommand(2, "0400.0") + "\n");
    QTRY_VERIFY(sim.received().endsWith(setCommand(2, "0400.0") + "\n"));
    // Both reads time out, one after the other.
    Clock::advance(2 * SimChamber::DefaultReadTimeoutMs);
    // One jump covers both time-outs: the first read ends after 3000 ms, the second opens at that
    // moment and ends after 6000 ms. Had one of them stayed open, this read would get no answer.
    expectOnlyReadReply(socket);
    QCOMPARE(sim.setPoint(2), 25.0);

    sim.setSilentUnit(2, false);
    socket.write(readCommand(2) + "\n");
    QByteArray reply;
    TAKE(socket, 13, reply);
    QCOMPARE(reply, valueLine(2, "00025.0"));
}

void tst_SimChamber::errorUnit_data()
{
    QTest::addColumn<QByteArray>("command");

    QTest::newRow("read") << readCommand(6);
    QTest::newRow("set point") << setCommand(6, "0400.0");
}

// A unit with an error answers ER to reads and set commands alike, and a set command must not
// change its set point.
void tst_SimChamber::errorUnit()
{
    QFETCH(QByteArray, command);

    SimChamber sim;
    QTcpSocket socket;
    start(sim, socket);
    sim.setErrorUnit(6, true);
    socket.write(ToControllers + command + "\n");
    QByteArray reply;
    TAKE(socket, 4, reply);
    QCOMPARE(reply, QByteArray("ER\r\n"));
    QCOMPARE(sim.setPoint(6), 25.0);

    // Other units are not affected.
    expectOnlyReadReply(socket);
}

// Checks that the reply becomes due after 250 ms, with a step to 1 ms before that and then the
// last one. The raw bytes act as a marker, which avoids proving by a real wait that no reply has
// come.
void tst_SimChamber::replyDelayUnderTestClock()
{
    SimChamber sim;
    QTcpSocket socket;
    start(sim, socket);
    sim.setReplyDelayMs(250);
    QSignalSpy received(&sim, &SimChamber::bytesReceived);
    socket.write(ToControllers + readCommand(1) + "\n");
    // The delay counts from the read, so the read has to be in before the clock moves.
    QTRY_COMPARE(received.count(), 1);

    Clock::advance(249);
    // Raw bytes go out at once; the held reply, not yet due, stays behind them.
    QVERIFY(sim.sendRaw("#\n"));
    QByteArray first;
    TAKE(socket, 2, first);
    QCOMPARE(first, QByteArray("#\n"));

    Clock::advance(1);
    QByteArray reply;
    TAKE(socket, 13, reply);
    QCOMPARE(reply, valueLine(1, "00025.0"));
}

void tst_SimChamber::replyDelayKeepsOrder_data()
{
    QTest::addColumn<bool>("inOrder");

    // The query waits for the read to end.
    QTest::newRow("in order") << true;
    // The query's answer is not held, but it does not overtake the held reply.
    QTest::newRow("concurrent") << false;
}

void tst_SimChamber::replyDelayKeepsOrder()
{
    QFETCH(bool, inOrder);

    SimChamber sim;
    sim.setInOrder(inOrder);
    QTcpSocket socket;
    start(sim, socket);
    sim.setReplyDelayMs(100);
    QSignalSpy received(&sim, &SimChamber::bytesReceived);
    socket.write(ToControllers + readCommand(1) + "\n++eos\n");
    QTRY_COMPARE(received.count(), 1);
    Clock::advance(100);
    QByteArray both;
    // 13 bytes for the value line and 3 for the answer to the eos query, which reports the 0 set
    // by ToControllers.
    TAKE(socket, 16, both);
    QCOMPARE(both, valueLine(1, "00025.0") + "0\r\n");
}

void tst_SimChamber::replyDelayUnderSystemClock()
{
    // Replaces the stopped clock from init() before the chamber exists, so that the 20 ms pass in
    // real time and no step is needed.
    Clock::useSystemTime();
    SimChamber sim;
    QTcpSocket socket;
    start(sim, socket);
    sim.setReplyDelayMs(20);
    socket.write(ToControllers + readCommand(4) + "\n");
    QByteArray reply;
    TAKE(socket, 13, reply);
    QCOMPARE(reply, valueLine(4, "00025.0"));
}

void tst_SimChamber::unitReplyDelayOneAnswerAtATime_data()
{
    QTest::addColumn<bool>("inOrder");

    // Each read is carried out when the one before it has ended.
    QTest::newRow("in order") << true;
    // The reads are carried out at once; their answers leave one after the other.
    QTest::newRow("concurrent") << false;
}

// Delays add up instead of running side by side. Unit 1 answers after 300 ms, unit 2 30 ms later
// at 330, and unit 3, which has only the common delay of 10 ms, at 340.
void tst_SimChamber::unitReplyDelayOneAnswerAtATime()
{
    QFETCH(bool, inOrder);

    SimChamber sim;
    sim.setInOrder(inOrder);
    QTcpSocket socket;
    start(sim, socket);
    sim.setReplyDelayMs(10);
    sim.setUnitReplyDelayMs(1, 300);
    sim.setUnitReplyDelayMs(2, 30);
    QSignalSpy received(&sim, &SimChamber::bytesReceived);
    socket.write(ToControllers + readCommand(1) + "\n" + readCommand(2) + "\n" + readCommand(3) +
                 "\n");
    QTRY_VERIFY(received.count() >= 1);
    QTRY_VERIFY(sim.received().endsWith(readCommand(3) + "\n"));
    // Unit 2's answer waits for unit 1's, as behind the adapter, and unit 3 has the delay of all.
    Clock::advance(329);
    // At 329 ms only unit 1's answer is due. The next step of 1 ms reaches 330.
    QByteArray first;
    TAKE(socket, 13, first);
    QCOMPARE(first, valueLine(1, "00025.0"));
    Clock::advance(1);
    QByteArray second;
    TAKE(socket, 13, second);
    QCOMPARE(second, valueLine(2, "00025.0"));
    Clock::advance(10);
    QByteArray third;
    TAKE(socket, 13, third);
    QCOMPARE(third, valueLine(3, "00025.0"));
    QCOMPARE(socket.bytesAvailable(), 0);

    // -1 removes the unit's own delay, so unit 1 falls back to the common 10 ms. A delay of 0
    // would be a setting of its own.
    sim.setUnitReplyDelayMs(1, -1);
    socket.write(readCommand(1) + "\n");
    QTRY_VERIFY(sim.received().endsWith(readCommand(1) + "\n"));
    Clock::advance(10);
    QByteArray again;
    TAKE(socket, 13, again);
    QCOMPARE(again, valueLine(1, "00025.0"));
}

void tst_SimChamber::linesWaitForTheRead_data()
{
    QTest::addColumn<bool>("inOrder");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("readTimeout");
    // Milliseconds from the read until the shutter frame is carried out, and until the answer
    // leaves (-1: none).
    QTest::addColumn<int>("frameAfter");
    QTest::addColumn<int>("replyAfter");

    QTest::newRow("in order: when the answer has left") << true << false << 3000 << 900 << 900;
    QTest::newRow("in order, silent unit: at the read time-out")
        << true << true << 3000 << 3000 << -1;
    QTest::newRow("in order, silent unit, shorter time-out") << true << true << 500 << 500 << -1;
    // The answer falls due at the very moment of the time-out and still counts as in time.
    QTest::newRow("in order: an answer within the time-out") << true << false << 900 << 900 << 900;
    QTest::newRow("concurrent: at once") << false << false << 3000 << 0 << 900;
    QTest::newRow("concurrent, silent unit: at once") << false << true << 3000 << 0 << -1;
}

// The frame and the adapter commands before it wait for the read of unit 2 (900 ms).
void tst_SimChamber::linesWaitForTheRead()
{
    QFETCH(bool, inOrder);
    QFETCH(bool, silent);
    QFETCH(int, readTimeout);
    QFETCH(int, frameAfter);
    QFETCH(int, replyAfter);

    SimChamber sim;
    QVERIFY(sim.inOrder());
    // Ordered handling and the default time-out are what a new chamber starts with; both are
    // checked before the row replaces them.
    QCOMPARE(sim.readTimeoutMs(), SimChamber::DefaultReadTimeoutMs);
    sim.setInOrder(inOrder);
    sim.setReadTimeoutMs(readTimeout);
    sim.setUnitReplyDelayMs(2, 900);
    sim.setSilentUnit(2, silent);
    QTcpSocket socket;
    start(sim, socket);
    socket.write(ToControllers + readCommand(2) + "\n" + ToShutter + shutterCommand(0x05));
    QTRY_VERIFY(sim.received().endsWith(shutterCommand(0x05)));
    // One millisecond before the expected time neither the frame nor the address change may have
    // taken effect, which shows that adapter commands wait as well. Rows with 0 skip this, since
    // there everything has been carried out on arrival.
    if (frameAfter > 0) {
        Clock::advance(frameAfter - 1);
        QCOMPARE(sim.shutterFrames(), 0);
        QCOMPARE(sim.address(), 1);
        Clock::advance(1);
    }
    QCOMPARE(sim.shutterFrames(), 1);
    QCOMPARE(sim.address(), 3);
    // The log must hold the time at which the frame was carried out, not the time at which its
    // bytes arrived.
    QCOMPARE(sim.shutterLog().constFirst().msecs, T0 + frameAfter);
    QCOMPARE(sim.shutterLog().constFirst().state, 0x05);
    if (replyAfter >= 0) {
        // Only the concurrent row with an answer gets here with time left: the frame went at 0 ms,
        // the answer needs another 900. In the ordered rows with an answer it has left by now.
        if (replyAfter > frameAfter)
            Clock::advance(replyAfter - frameAfter);
        QByteArray reply;
        TAKE(socket, 13, reply);
        QCOMPARE(reply, valueLine(2, "00025.0"));
    }
    expectOnlyReadReply(socket);
}

void tst_SimChamber::lateAnswer_data()
{
    QTest::addColumn<bool>("keepLate");
    // The replies to the reads of units 2, 3, 4 (silent) and 5 that follow the late one of
    // unit 1; empty: the read times out.
    QTest::addColumn<QByteArrayList>("replies");

    QTest::newRow("dropped") << false
                             << QByteArrayList{valueLine(2, "00025.0"), valueLine(3, "00025.0"),
                                               QByteArray(), valueLine(5, "00025.0")};
    // Each read gets the answer before it, until the silent unit's read takes the last one.
    QTest::newRow("kept for the next read")
        << true
        << QByteArrayList{valueLine(1, "00025.0"), valueLine(2, "00025.0"), valueLine(3, "00025.0"),
                          valueLine(5, "00025.0")};
}

// Unit 1 answers 1 ms after its read has timed out. Depending on the setting, that answer is
// either lost or handed to the next read, which shifts the later answers by one.
void tst_SimChamber::lateAnswer()
{
    QFETCH(bool, keepLate);
    QFETCH(QByteArrayList, replies);

    SimChamber sim;
    sim.setKeepLateAnswers(keepLate);
    sim.setUnitReplyDelayMs(1, SimChamber::DefaultReadTimeoutMs + 1);
    sim.setSilentUnit(4, true);
    QTcpSocket socket;
    start(sim, socket);
    socket.write(ToControllers + readCommand(1) + "\n");
    QTRY_VERIFY(sim.received().endsWith(readCommand(1) + "\n"));
    Clock::advance(SimChamber::DefaultReadTimeoutMs);
    // Past the time the answer would have come: it does not come on its own.
    Clock::advance(1000);

    // Unit i of this list belongs to replies[i] of the row. In the kept case the read of unit 2
    // gets unit 1's answer, unit 3's gets unit 2's and silent unit 4's gets unit 3's. Unit 4 adds
    // no answer of its own, so unit 5's read gets the right one again.
    const QList<int> units{2, 3, 4, 5};
    for (int i = 0; i < units.size(); ++i) {
        socket.write(readCommand(units[i]) + "\n");
        QTRY_VERIFY(sim.received().endsWith(readCommand(units[i]) + "\n"));
        if (replies[i].isEmpty()) {
            // Ends the read of the silent unit. Without this step the next command would wait
            // behind it.
            Clock::advance(SimChamber::DefaultReadTimeoutMs);
            continue;
        }
        QByteArray reply;
        TAKE(socket, 13, reply);
        QCOMPARE(reply, replies[i]);
    }
    QTRY_VERIFY(sim.received().endsWith(readCommand(5) + "\n"));
    // No answer may be left over once the shift has been used up.
    QCOMPARE(socket.bytesAvailable(), 0);
}

// The line column holds the text without its line end, so an empty one stands for a bare CR LF.
void tst_SimChamber::strayLine_data()
{
    QTest::addColumn<bool>("inOrder");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("delay");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("blank line") << true << QByteArray() << 0 << readCommand(5)
                                << valueLine(5, "00025.0");
    QTest::newRow("junk before a held answer")
        << true << QByteArray("#?x") << 500 << readCommand(5) << valueLine(5, "00025.0");
    QTest::newRow("before the acknowledgement of a set point")
        << true << QByteArray("junk") << 0 << setCommand(5, "0100.0") << QByteArray("\x06\r\n");
    QTest::newRow("concurrent") << false << QByteArray() << 500 << readCommand(5)
                                << valueLine(5, "00025.0");
}

// The stray line must leave at once even if the answer is held, and it must not end the read: the
// real answer still follows.
void tst_SimChamber::strayLine()
{
    QFETCH(bool, inOrder);
    QFETCH(QByteArray, line);
    QFETCH(int, delay);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);

    SimChamber sim;
    sim.setInOrder(inOrder);
    sim.setUnitReplyDelayMs(5, delay);
    sim.setStrayLine(5, line);
    QTcpSocket socket;
    start(sim, socket);
    socket.write(ToControllers + command + "\n");
    QByteArray stray;
    // Taken before the clock moves, so it shows that the stray line does not share the 500 ms
    // delay of the answer.
    TAKE(socket, line.size() + 2, stray);
    QCOMPARE(stray, line + "\r\n");
    Clock::advance(delay);
    QByteArray reply;
    TAKE(socket, answer.size(), reply);
    QCOMPARE(reply, answer);

    // Other units, and the unit once its stray line is cleared, answer only their answer.
    expectOnlyReadReply(socket);
    sim.clearStrayLine(5);
    socket.write(readCommand(5) + "\n");
    QTRY_VERIFY(sim.received().endsWith(readCommand(5) + "\n"));
    Clock::advance(delay);
    TAKE(socket, 13, reply);
    // Still 25.0 in the row that set 100.0: its delay is 0, so no time has passed and the lag has
    // not moved the value.
    QCOMPARE(reply, valueLine(5, "00025.0"));
}

// Lines past the limit that wait behind an open read are dropped, the others carried out.
void tst_SimChamber::waitingLinesAreBounded()
{
    SimChamber sim;
    QTcpSocket socket;
    start(sim, socket);
    QByteArray queries;
    // The loop includes the limit and so queues one query more than fits behind the open read of
    // unit 0, which never answers.
    for (int i = 0; i <= SimChamber::MaxQueuedLines; ++i)
        queries += "++eoi\n";
    socket.write(ToControllers + readCommand(0) + "\n" + queries);
    QTRY_VERIFY(sim.received().endsWith(queries));
    Clock::advance(SimChamber::DefaultReadTimeoutMs);
    QByteArray answers;
    TAKE(socket, 3 * SimChamber::MaxQueuedLines, answers);
    // Each query that was carried out answers 0, the eoi setting from ToControllers. An answer to
    // the extra one would come before the reply that the next check expects and make it fail.
    QCOMPARE(answers, QByteArray("0\r\n").repeated(SimChamber::MaxQueuedLines));
    expectOnlyReadReply(socket);
}

void tst_SimChamber::trailingCheckByte_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("valueText");

    QTest::newRow("room temperature") << 1 << 25.0 << QByteArray("00025.0");
    QTest::newRow("hot cell") << 3 << 1025.5 << QByteArray("01025.5");
    QTest::newRow("below zero") << 8 << -12.5 << QByteArray("-0012.5");
}

// With the option on, a check byte follows ETX and a value line grows from 13 to 14 bytes. The XOR
// covers the eleven bytes from STX to ETX; for unit 1 at 00025.0 it is 0x29.
void tst_SimChamber::trailingCheckByte()
{
    QFETCH(int, unit);
    QFETCH(double, value);
    QFETCH(QByteArray, valueText);

    SimChamber sim;
    QTcpSocket socket;
    start(sim, socket);
    sim.setValue(unit, value);
    sim.setTrailingCheckByte(true);
    socket.write(ToControllers + readCommand(unit) + "\n");
    QByteArray reply;
    TAKE(socket, 14, reply);
    const QByteArray eleven = valueLine(unit, valueText).left(11);
    QCOMPARE(reply, eleven + xorOf(eleven) + "\r\n");
    // Not white space, so the station sees twelve bytes.
    QCOMPARE(reply.simplified().size(), 12);
}

// The close is due 2000 ms after the client was taken on. The state is read right after each step,
// without an event loop, so the chamber has to close within advance() itself.
void tst_SimChamber::closeAfterUnderTestClock()
{
    SimChamber sim;
    sim.setCloseAfterSeconds(2);
    QSignalSpy gone(&sim, &SimChamber::clientDisconnected);
    QTcpSocket socket;
    start(sim, socket);
    Clock::advance(1999);
    QVERIFY(sim.hasClient());
    QCOMPARE(gone.count(), 0);
    Clock::advance(1);
    QVERIFY(!sim.hasClient());
    QCOMPARE(gone.count(), 1);
    // The client learns of the close only through its own socket events, so this needs a wait
    // although the chamber is already done.
    QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);

    // Each connection gets its own time from when it is served.
    QTcpSocket again;
    again.connectToHost(QHostAddress(QHostAddress::LocalHost), sim.port());
    QTRY_VERIFY(sim.hasClient());
    Clock::advance(1000);
    // 0 switches the close off for the connection being served as well. Otherwise it would be due
    // 1000 ms later, well within the next step.
    sim.setCloseAfterSeconds(0);
    Clock::advance(5000);
    QVERIFY(sim.hasClient());
}

// The same close in real time: it comes after about one second, well within the time the QTRY
// macros wait by default.
void tst_SimChamber::closeAfterUnderSystemClock()
{
    Clock::useSystemTime();
    SimChamber sim;
    sim.setCloseAfterSeconds(1);
    QTcpSocket socket;
    start(sim, socket);
    QTRY_VERIFY(!sim.hasClient());
    QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
}

void tst_SimChamber::refuseListen()
{
    SimChamber sim;
    QVERIFY(sim.listen(QHostAddress(QHostAddress::LocalHost), 0));
    // Listening once on port 0 finds a free port. The test then uses it both for the refused
    // connection and for listening again at the end.
    const quint16 port = sim.port();
    sim.stopListening();
    sim.setRefuseListen(true);
    QVERIFY(!sim.listen(QHostAddress(QHostAddress::LocalHost), port));
    QVERIFY(!sim.isListening());

    QTcpSocket socket;
    QSignalSpy failed(&socket, &QAbstractSocket::errorOccurred);
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);

    sim.setRefuseListen(false);
    QVERIFY(sim.listen(QHostAddress(QHostAddress::LocalHost), port));
}

void tst_SimChamber::onlyLoopback_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("served");

    QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("127.0.5.7") << QStringLiteral("127.0.5.7") << true;
    QTest::newRow("any address") << QStringLiteral("0.0.0.0") << false;
    QTest::newRow("link-local") << QStringLiteral("169.254.1.10") << false;
    QTest::newRow("IPv6") << QStringLiteral("::1") << false;
}

void tst_SimChamber::onlyLoopback()
{
    QFETCH(QString, address);
    QFETCH(bool, served);

    SimChamber sim;
    QCOMPARE(sim.listen(QHostAddress(address), 0), served);
    QCOMPARE(sim.isListening(), served);
}

// A second client is accepted but put in a queue. connections() counts the clients served, so it
// stays at 1 until the first has gone.
void tst_SimChamber::oneClientAtATime()
{
    SimChamber sim;
    QSignalSpy connected(&sim, &SimChamber::clientConnected);
    QTcpSocket first;
    start(sim, first);
    QCOMPARE(sim.connections(), 1);

    QTcpSocket second;
    second.connectToHost(QHostAddress(QHostAddress::LocalHost), sim.port());
    QTRY_COMPARE(sim.waitingClients(), 1);
    second.write(ToControllers + readCommand(5) + "\n");
    // The first is still served, and the second hears nothing meanwhile.
    expectOnlyReadReply(first);
    QCOMPARE(second.bytesAvailable(), 0);
    QCOMPARE(sim.connections(), 1);

    first.disconnectFromHost();
    // The first client's leaving is enough to bring the next one in; no call on the chamber is
    // needed.
    QTRY_COMPARE(sim.connections(), 2);
    QCOMPARE(connected.count(), 2);
    QCOMPARE(sim.waitingClients(), 0);
    // What the second sent while it waited is answered now.
    QByteArray reply;
    TAKE(second, 13, reply);
    QCOMPARE(reply, valueLine(5, "00025.0"));
}

// Closing the client and stopping to listen are separate steps. The first ends the connection and
// signals it at once, the second makes new connections fail.
void tst_SimChamber::closeClientAndListenAgain()
{
    SimChamber sim;
    QSignalSpy connected(&sim, &SimChamber::clientConnected);
    QSignalSpy gone(&sim, &SimChamber::clientDisconnected);
    QTcpSocket socket;
    start(sim, socket);
    const quint16 port = sim.port();

    sim.closeClient();
    QVERIFY(!sim.hasClient());
    QCOMPARE(gone.count(), 1);
    QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);

    sim.stopListening();
    QVERIFY(!sim.isListening());
    // The port number outlives the listening, so a caller can listen again at the same place.
    QCOMPARE(sim.port(), port);
    QTcpSocket refused;
    QSignalSpy failed(&refused, &QAbstractSocket::errorOccurred);
    refused.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(refused.error(), QAbstractSocket::ConnectionRefusedError);

    QVERIFY(sim.listen(QHostAddress(QHostAddress::LocalHost), port));
    QTcpSocket again;
    again.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    QTRY_VERIFY(sim.hasClient());
    // The counter goes on across the pause in listening and is not reset by the second listen().
    QCOMPARE(sim.connections(), 2);
    QCOMPARE(connected.count(), 2);
    expectOnlyReadReply(again);

    // The client leaving by itself is seen as well.
    again.disconnectFromHost();
    QTRY_COMPARE(gone.count(), 2);
    QVERIFY(!sim.hasClient());
}

// The second client sends no adapter settings. Its answer from unit 7 therefore depends on the
// address and the automatic reads that the first one set.
void tst_SimChamber::settingsSurviveReconnect()
{
    SimChamber sim;
    QTcpSocket first;
    start(sim, first);
    first.write(ToControllers + "\x04"
                                "01");
    QTRY_VERIFY(sim.received().endsWith("01"));
    first.disconnectFromHost();
    QTRY_VERIFY(!sim.hasClient());

    // The adapter keeps its settings; the unfinished line of the first client is gone.
    QTcpSocket second;
    second.connectToHost(QHostAddress(QHostAddress::LocalHost), sim.port());
    QTRY_VERIFY(sim.hasClient());
    QCOMPARE(sim.address(), 1);
    QVERIFY(sim.autoMode());
    // The rest of the line reaches the controllers as a line of its own, unanswered.
    second.write("M1\x05\n" + readCommand(7) + "\n");
    QTRY_VERIFY(sim.received().endsWith(readCommand(7) + "\n"));
    // Ends the read opened by the fragment M1 ENQ, which has no EOT and gets no answer. The good
    // command for unit 7 waits behind it.
    Clock::advance(SimChamber::DefaultReadTimeoutMs);
    QByteArray reply;
    TAKE(second, 13, reply);
    QCOMPARE(reply, valueLine(7, "00025.0"));
}

// The client leaves right after writing, so the close may be seen together with the data. The
// chamber has to carry out what has arrived before it lets the client go.
void tst_SimChamber::commandsBeforeCloseStillAct()
{
    SimChamber sim;
    QTcpSocket socket;
    start(sim, socket);
    socket.write(ToControllers + readCommand(1) + "\n" + setCommand(8, "0750.0") + "\n");
    socket.disconnectFromHost();
    QTRY_VERIFY(!sim.hasClient());
    QCOMPARE(sim.setPoint(8), 750.0);
}

// Ten thousand short lines and then 1 MiB without a line end must arrive complete and in order, as
// raw bytes are not split or limited by line.
void tst_SimChamber::rawFlood()
{
    SimChamber sim;
    QTcpSocket socket;
    start(sim, socket);
    // Without a client there is nobody to send to, and sendRaw() reports that by returning false.
    QVERIFY(!SimChamber().sendRaw("x"));

    QByteArray lines;
    for (int i = 0; i < 10000; ++i)
        lines += "\x02" + QByteArray::number(i) + "\x03\r\n";
    const QByteArray noLineEnd(1 << 20, 'z');
    QVERIFY(sim.sendRaw(lines));
    QVERIFY(sim.sendRaw(noLineEnd));
    QByteArray got;
    TAKE(socket, lines.size() + noLineEnd.size(), got);
    QCOMPARE(got.size(), lines.size() + noLineEnd.size());
    QVERIFY(got == lines + noLineEnd);
}

void tst_SimChamber::clientThatNeverReadsIsDropped()
{
    SimChamber sim;
    QTcpSocket socket;
    // The socket takes at most one byte from the system, so the system's buffers fill up and the
    // rest piles up on the chamber's side. This is set before connecting so that it holds from the
    // first byte.
    socket.setReadBufferSize(1);
    start(sim, socket);
    QSignalSpy gone(&sim, &SimChamber::clientDisconnected);
    const QByteArray block(1 << 20, 'x');
    // Offers up to 256 MiB, one block at a time, and lets events run after each. The chamber has
    // to give the client up before the loop ends.
    for (int i = 0; i < 256 && sim.hasClient(); ++i) {
        sim.sendRaw(block);
        QCoreApplication::processEvents();
    }
    QVERIFY(!sim.hasClient());
    QCOMPARE(gone.count(), 1);
}

// The record holds the bytes as they came from the client, with the ESC and the line ends, not the
// data that is passed on to the devices.
void tst_SimChamber::received()
{
    SimChamber sim;
    QTcpSocket socket;
    start(sim, socket);
    const QByteArray bytes = ToShutter + shutterCommand('\x0a');
    socket.write(bytes);
    QTRY_COMPARE(sim.received(), bytes);
    sim.clearReceived();
    QVERIFY(sim.received().isEmpty());
    socket.write("++eoi\n");
    QTRY_COMPARE(sim.received(), QByteArray("++eoi\n"));

    // Switching the record off also empties it, while bytesReceived goes on reporting new data.
    sim.setKeepReceived(false);
    QVERIFY(sim.received().isEmpty());
    QSignalSpy spy(&sim, &SimChamber::bytesReceived);
    socket.write("++eoi\n");
    QTRY_COMPARE(spy.count(), 1);
    QVERIFY(sim.received().isEmpty());
}

void tst_SimChamber::trace()
{
    // The buffer and the socket live outside the block. The chamber is destroyed first, so its
    // trace target is still there for anything it writes until then.
    QBuffer log;
    log.open(QIODevice::WriteOnly);
    QTcpSocket socket;
    QString peer;
    quint16 port = 0;
    {
        SimChamber sim;
        sim.setTrace(&log);
        start(sim, socket);
        port = sim.port();
        peer = QStringLiteral("127.0.0.1:%1").arg(socket.localPort());
        // The last frame holds an escaped LF and an escaped CR, two bytes of data in one line. The
        // shutter controller ignores it because it is not a single state byte.
        socket.write("++eoi\n++bogus\n" + ToControllers + readCommand(1) + "\n" + ToShutter +
                     shutterCommand('\x0b') + "\x1b\x0a\x1b\x0d\n");
        QByteArray replies;
        TAKE(socket, 3 + 13, replies);
        QTRY_VERIFY(sim.received().endsWith("\x1b\x0d\n"));
        // Moves the time stamps from 08.090 to 09.590, which separates the closing entries from
        // the earlier ones.
        Clock::advance(1500);
        sim.setErrorUnit(2, true);
        sim.closeClient();
        sim.stopListening();
    }
    const QString t0 = QStringLiteral("2024-03-05T06:07:08.090Z ");
    const QString t1 = QStringLiteral("2024-03-05T06:07:09.590Z ");
    const QStringList lines = QString::fromUtf8(log.data()).split(QLatin1Char('\n'));
    // The state 0x0b has bits 0, 1 and 3 set and is shown lowest shutter first, as ooxoxxx. The
    // empty string at the end comes from splitting after the last line feed.
    const QStringList expected = {
        t0 + QStringLiteral("listen 127.0.0.1:%1").arg(port),
        t0 + QStringLiteral("connect ") + peer,
        t0 + QStringLiteral("command ++eoi"),
        t0 + QStringLiteral("reply 1<0D><0A>"),
        t0 + QStringLiteral("command ++bogus ignored"),
        t0 + QStringLiteral("command ++addr 1"),
        t0 + QStringLiteral("command ++auto 1"),
        t0 + QStringLiteral("command ++eos 0"),
        t0 + QStringLiteral("command ++eoi 0"),
        t0 + QStringLiteral("data @1 <04>01M1<05><0D><0A>"),
        t0 + QStringLiteral("reply <02>0100025.0<03><0D><0A>"),
        t0 + QStringLiteral("command ++addr 3"),
        t0 + QStringLiteral("command ++eos 3"),
        t0 + QStringLiteral("command ++eoi 1"),
        t0 + QStringLiteral("data @3 <0B> shutter ooxoxxx"),
        t0 + QStringLiteral("data @3 <0A><0D> ignored by the shutter controller"),
        t1 + QStringLiteral("fault error unit 2 on"),
        t1 + QStringLiteral("close ") + peer,
        t1 + QStringLiteral("stop listening"),
        QString(),
    };
    QCOMPARE(lines, expected);
    // The opening bracket is itself written as a code, so text from the data cannot be mistaken
    // for an escaped byte. Longer data is cut after ShownBytes, and its full length is added.
    QCOMPARE(SimTrace::printable("<a>\x7f\x80"), QStringLiteral("<3C>a><7F><80>"));
    QCOMPARE(SimTrace::printable(QByteArray(300, 'a')),
             QString(SimTrace::ShownBytes, QLatin1Char('a')) + QStringLiteral(" ... (300 bytes)"));
    QCOMPARE(SimTrace::shutterPattern(0x01), QStringLiteral("oxxxxxx"));
    QCOMPARE(SimTrace::shutterPattern(0x7f), QStringLiteral("ooooooo"));
}

// Empty lines, read time-outs, late answers and stray lines in the trace.
void tst_SimChamber::readTrace()
{
    QBuffer log;
    log.open(QIODevice::WriteOnly);
    QTcpSocket socket;
    {
        SimChamber sim;
        start(sim, socket);
        // Set after connecting, so the trace begins with the fault settings and has no listen or
        // connect entries.
        sim.setTrace(&log);
        sim.setUnitReplyDelayMs(1, 3500);
        sim.setStrayLine(2, QByteArray());
        socket.write(ToControllers + "\n" + readCommand(1) + "\n" + readCommand(3) + "\n");
        QTRY_VERIFY(sim.received().endsWith(readCommand(3) + "\n"));
        Clock::advance(3000);
        QByteArray reply;
        TAKE(socket, 13, reply);
        sim.setKeepLateAnswers(true);
        socket.write(readCommand(1) + "\n" + readCommand(2) + "\n");
        QTRY_VERIFY(sim.received().endsWith(readCommand(2) + "\n"));
        Clock::advance(3000);
        TAKE(socket, 2 + 13, reply);
        // The read of unit 2 first returns that unit's stray empty line and then the kept answer
        // of unit 1.
        QCOMPARE(reply, "\r\n" + valueLine(1, "00025.0"));
        sim.clearStrayLine(2);
        sim.setReadTimeoutMs(500);
        sim.setInOrder(false);
        // Detaches the trace before the chamber is destroyed, so its shutdown adds no entries to
        // the expected list.
        sim.setTrace(nullptr);
    }
    const QString t0 = QStringLiteral("2024-03-05T06:07:08.090Z ");
    const QString t1 = QStringLiteral("2024-03-05T06:07:11.090Z ");
    const QString t2 = QStringLiteral("2024-03-05T06:07:14.090Z ");
    const QStringList lines = QString::fromUtf8(log.data()).split(QLatin1Char('\n'));
    const QStringList expected = {
        t0 + QStringLiteral("fault reply delay unit 1 3500 ms"),
        t0 + QStringLiteral("fault stray line unit 2 <0D><0A>"),
        t0 + QStringLiteral("command ++addr 1"),
        t0 + QStringLiteral("command ++auto 1"),
        t0 + QStringLiteral("command ++eos 0"),
        t0 + QStringLiteral("command ++eoi 0"),
        t0 + QStringLiteral("data @1 empty line, nothing sent"),
        t0 + QStringLiteral("data @1 <04>01M1<05><0D><0A>"),
        t1 + QStringLiteral("read timeout after 3000 ms"),
        t1 + QStringLiteral("late answer dropped <02>0100025.0<03><0D><0A>"),
        t1 + QStringLiteral("data @1 <04>03M1<05><0D><0A>"),
        t1 + QStringLiteral("reply <02>0300025.0<03><0D><0A>"),
        t1 + QStringLiteral("keep late answers on"),
        t1 + QStringLiteral("data @1 <04>01M1<05><0D><0A>"),
        t2 + QStringLiteral("read timeout after 3000 ms"),
        t2 + QStringLiteral("late answer kept for the next read <02>0100025.0<03><0D><0A>"),
        t2 + QStringLiteral("data @1 <04>02M1<05><0D><0A>"),
        t2 + QStringLiteral("reply <0D><0A>"),
        t2 + QStringLiteral("reply <02>0100025.0<03><0D><0A>"),
        t2 + QStringLiteral("fault stray line unit 2 off"),
        t2 + QStringLiteral("read timeout 500 ms"),
        t2 + QStringLiteral("adapter lines concurrent"),
        QString(),
    };
    QCOMPARE(lines, expected);
}

// Provides a main() with a QCoreApplication, which is enough for the event loop and sockets and
// needs no display. The moc output is included after it because the class with Q_OBJECT is
// declared in a source file, not in a header.
QTEST_GUILESS_MAIN(tst_SimChamber)
#include "tst_simchamber.moc"
