/*
 * Checks the controller model's byte building and reply parsing, with no bus or device involved.
 * Qt Test pairs each checking slot with the slot of the same name ending in _data, which fills a
 * table, and runs the check once per row. Channels count from 0 while the unit address in the
 * bytes counts from 1, so the rows fix that shift in both directions: from channel to command, and
 * from command back to channel.
 */
#include "bus/enqcontrollermodel.h"

#include <QtTest>

#include <limits>

// Today's temperature controllers as the bus drives them, against bytes written out by hand.
class TestControllerModel : public QObject
{
    Q_OBJECT
private slots:
    void busSettings();
    void readCommand_data();
    void readCommand();
    void setPointCommand_data();
    void setPointCommand();
    void replyRules_data();
    void replyRules();
    void commandChannel_data();
    void commandChannel();

private:
    // One instance serves every row of every test, so state kept by one call would carry over into
    // later rows.
    EnqControllerModel model;
};

// Bus address 1; the adapter ends each command with CR LF and asserts no EOI.
void TestControllerModel::busSettings()
{
    QCOMPARE(model.address(), 1);
    QCOMPARE(model.eos(), 0);
    QCOMPARE(model.eoi(), 0);
}

void TestControllerModel::readCommand_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<QByteArray>("bytes");
    // EOT, unit address 01 to 09, "M1", ENQ.
    QTest::newRow("first channel") << 0 << QByteArray::fromHex("04 30 31 4d 31 05");
    // Channel 4 becomes unit 05, sent as the two ASCII digits 30 35.
    QTest::newRow("fifth channel") << 4 << QByteArray::fromHex("04 30 35 4d 31 05");
    QTest::newRow("last channel") << 8 << QByteArray::fromHex("04 30 39 4d 31 05");
}

void TestControllerModel::readCommand()
{
    // The type given to QFETCH must match the column's type, or Qt Test aborts the run.
    QFETCH(int, ch);
    QFETCH(QByteArray, bytes);
    QCOMPARE(model.readCommand(ch), bytes);
}

void TestControllerModel::setPointCommand_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<double>("setPoint");
    QTest::addColumn<QByteArray>("bytes");
    // EOT, unit address, STX, "S1", the set point as "%06.1f", ETX, then the exclusive OR of
    // all of them.
    QTest::newRow("500 on the first channel")
        << 0 << 500.0 << QByteArray::fromHex("04 30 31 02 53 31 30 35 30 30 2e 30 03 7d");
    QTest::newRow("25 on the last channel")
        << 8 << 25.0 << QByteArray::fromHex("04 30 39 02 53 31 30 30 32 35 2e 30 03 77");
    QTest::newRow("zero") << 0 << 0.0
                          << QByteArray::fromHex("04 30 31 02 53 31 30 30 30 30 2e 30 03 78");
    // The minus sign takes one of the six characters and the zeros follow it: -5.0 becomes
    // "-005.0".
    QTest::newRow("below zero") << 2 << -5.0
                                << QByteArray::fromHex("04 30 33 02 53 31 2d 30 30 35 2e 30 03 62");
    // Six is a minimum width, so 12345.6 is sent in full as seven characters and the command grows
    // by one byte.
    QTest::newRow("wider than six characters")
        << 4 << 12345.6 << QByteArray::fromHex("04 30 35 02 53 31 31 32 33 34 35 2e 36 03 4b");
    // A value that is not finite gives an empty command.
    QTest::newRow("not a number") << 0 << std::numeric_limits<double>::quiet_NaN() << QByteArray();
    QTest::newRow("infinite") << 0 << std::numeric_limits<double>::infinity() << QByteArray();
}

void TestControllerModel::setPointCommand()
{
    QFETCH(int, ch);
    QFETCH(double, setPoint);
    QFETCH(QByteArray, bytes);
    QCOMPARE(model.setPointCommand(ch, setPoint), bytes);
    // The body is the command without its final checksum byte. For the empty rows left(-1) is
    // empty too, so the body must also be empty.
    QCOMPARE(model.setPointBody(ch, setPoint), bytes.left(bytes.size() - 1));
}

void TestControllerModel::replyRules_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("answersRead");
    QTest::addColumn<bool>("answersSetPoint");
    // The literal is split because a hex escape takes in every hex digit after it, so "\x02" would
    // swallow the digits of the reading. Length: 1 + 9 + 1 = 11 bytes.
    QTest::newRow("11-byte reading") << QByteArray("\x02"
                                                   "0101025.5\x03")
                                     << true << false;
    // Length alone decides here: no STX, ETX or digits are needed.
    QTest::newRow("11 bytes of anything") << QByteArray("ABCDEFGHIJK") << true << false;
    QTest::newRow("10 bytes") << QByteArray("ABCDEFGHIJ") << false << false;
    QTest::newRow("12 bytes") << QByteArray("ABCDEFGHIJKL") << false << false;
    QTest::newRow("ER") << QByteArray("ER") << true << true;
    QTest::newRow("er") << QByteArray("er") << false << false;
    QTest::newRow("ACK") << QByteArray("\x06") << false << true;
    QTest::newRow("NAK") << QByteArray("\x15") << false << true;
    // An acknowledgement counts only as the sole byte of the line.
    QTest::newRow("ACK ACK") << QByteArray("\x06\x06") << false << false;
    QTest::newRow("blank") << QByteArray() << false << false;
    QTest::newRow("junk") << QByteArray("JUNK") << false << false;
}

void TestControllerModel::replyRules()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, answersRead);
    QFETCH(bool, answersSetPoint);
    QCOMPARE(model.answersRead(line), answersRead);
    QCOMPARE(model.answersSetPoint(line), answersSetPoint);
}

void TestControllerModel::commandChannel_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("ch");
    QTest::newRow("read, first") << QByteArray::fromHex("04 30 31 4d 31 05") << 0;
    QTest::newRow("read, last") << QByteArray::fromHex("04 30 39 4d 31 05") << 8;
    QTest::newRow("set point") << QByteArray::fromHex("04 30 35 02 53 31 30 30 32 35 2e 30 03 7b")
                               << 4;
    QTest::newRow("unit 00") << QByteArray::fromHex("04 30 30 4d 31 05") << -1;
    // 11 - 1 would be channel 10, beyond the last channel 8, so the result is -1.
    QTest::newRow("unit 11") << QByteArray::fromHex("04 31 31 4d 31 05") << -1;
    QTest::newRow("no EOT") << QByteArray::fromHex("30 31 4d 31 05") << -1;
    QTest::newRow("adapter command") << QByteArray("++addr 1") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestControllerModel::commandChannel()
{
    QFETCH(QByteArray, command);
    QFETCH(int, ch);
    QCOMPARE(model.commandChannel(command), ch);
}

// Runs under QCoreApplication, so no display is needed. The moc include has to follow the class,
// because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestControllerModel)
#include "tst_controllermodel.moc"
