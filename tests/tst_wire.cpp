#include "bus/wire.h"

#include <QtTest>

#include <limits>

class TestWire : public QObject
{
    Q_OBJECT
private slots:
    void readCommand_data();
    void readCommand();
    void setPointCommand_data();
    void setPointCommand();
    void nonFiniteSetPointRefused_data();
    void nonFiniteSetPointRefused();
    void reply_data();
    void reply();
    void shutter_data();
    void shutter();
};

void TestWire::readCommand_data()
{
    // Streamed values must match the columns in order and exact type, so a double column takes
    // 25.0 and not 25.
    QTest::addColumn<int>("ch");
    QTest::addColumn<QByteArray>("bytes");
    // Channels count from 0 in the code but from 1 on the wire, as two ASCII digits: channel 0 is
    // sent as 30 31 ("01").
    QTest::newRow("channel 0") << 0 << QByteArray::fromHex("0430314d3105");
    QTest::newRow("channel 8") << 8 << QByteArray::fromHex("0430394d3105");
}

void TestWire::readCommand()
{
    QFETCH(int, ch);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Wire::readCommand(ch), bytes);
}

void TestWire::setPointCommand_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<double>("sp");
    QTest::addColumn<QByteArray>("bytes");
    // The value is zero padded to six characters with one decimal, here "0500.0". The last byte is
    // the XOR of all bytes before it, the leading 04 included, which gives 7d for this frame.
    QTest::newRow("500 on channel 0")
        << 0 << 500.0 << QByteArray::fromHex("043031025331303530302e30037d");
    QTest::newRow("25 zero padded")
        << 2 << 25.0 << QByteArray::fromHex("043033025331303032352e30037d");
    // The minus sign takes one of the six places: -5.0 becomes "-005.0".
    QTest::newRow("negative") << 0 << -5.0 << QByteArray::fromHex("0430310253312d3030352e300360");
    // Six characters is a minimum width. 12345.6 takes seven and must not be cut, since lost
    // digits would send a different set point.
    QTest::newRow("large value widens")
        << 8 << 12345.6 << QByteArray::fromHex("04303902533131323334352e360347");
}

void TestWire::setPointCommand()
{
    QFETCH(int, ch);
    QFETCH(double, sp);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Wire::setPointCommand(ch, sp), bytes);
}

void TestWire::nonFiniteSetPointRefused_data()
{
    QTest::addColumn<double>("sp");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("inf") << std::numeric_limits<double>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
}

// No set-point command ever carries a value that is not a finite number.
void TestWire::nonFiniteSetPointRefused()
{
    QFETCH(double, sp);
    // Both levels are checked, because an empty body must not end up wrapped in framing bytes and
    // a checksum.
    QVERIFY(Wire::setPointBody(0, sp).isEmpty());
    QVERIFY(Wire::setPointCommand(0, sp).isEmpty());
}

void TestWire::reply_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("error");
    QTest::addColumn<double>("value");
    // A value the controller really measured, as opposed to a line that only reads as 0.
    QTest::addColumn<bool>("reading");
    // The literal is split after \x02 because a hex escape takes in every hex digit that follows
    // it. An accepted value line has 11 bytes: 02, two digits, seven characters of value, 03.
    QTest::newRow("value") << QByteArray("\x02"
                                         "0101025.5\x03")
                           << true << false << 1025.5 << true;
    QTest::newRow("room temperature") << QByteArray("\x02"
                                                    "0100025.0\x03")
                                      << true << false << 25.0 << true;
    QTest::newRow("zero") << QByteArray("\x02"
                                        "0100000.0\x03")
                          << true << false << 0.0 << true;
    // Correct framing is enough to be accepted. The unusable value then reads as 0.0, and only
    // hasValue tells it from the measured zero above.
    QTest::newRow("not a number") << QByteArray("\x02"
                                                "01abcdefg\x03")
                                  << true << false << 0.0 << false;
    QTest::newRow("overflow") << QByteArray("\x02"
                                            "011e99999\x03")
                              << true << false << 0.0 << false;
    QTest::newRow("nan") << QByteArray("\x02"
                                       "01    nan\x03")
                         << true << false << 0.0 << false;
    QTest::newRow("-inf") << QByteArray("\x02"
                                        "01   -inf\x03")
                          << true << false << 0.0 << false;
    // An error reply also counts as accepted, so callers have to test isErrorReply before taking a
    // value.
    QTest::newRow("error") << QByteArray("ER") << true << true << 0.0 << false;
    QTest::newRow("acknowledge") << QByteArray("\x06") << false << false << 0.0 << false;
    QTest::newRow("twelve bytes") << QByteArray("\x02"
                                                "0101025.5\x03X")
                                  << false << false << 0.0 << false;
    QTest::newRow("lower-case er") << QByteArray("er") << false << false << 0.0 << false;
}

void TestWire::reply()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, accepted);
    QFETCH(bool, error);
    QFETCH(double, value);
    QFETCH(bool, reading);
    QCOMPARE(Wire::isAcceptedReply(line), accepted);
    QCOMPARE(Wire::isErrorReply(line), error);
    QCOMPARE(Wire::hasValue(line), reading);
    // The value is compared only for accepted lines that are not errors, so the 0.0 in the other
    // rows is a mere filler.
    if (accepted && !error)
        QCOMPARE(Wire::replyValue(line), value);
}

void TestWire::shutter_data()
{
    QTest::addColumn<QVector<bool>>("open");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("pattern");
    const bool o = true, x = false;
    // fromHex keeps the 00 byte, where a plain string literal would end at it.
    QTest::newRow("all closed") << QVector<bool>{x, x, x, x, x, x, x}
                                << QByteArray::fromHex("1b000a") << "xxxxxxx";
    QTest::newRow("all open") << QVector<bool>{o, o, o, o, o, o, o} << QByteArray::fromHex("1b7f0a")
                              << "ooooooo";
    // Element i of the vector sets bit i, so 1 and 3 give 2 + 8 = 0a. That equals the closing byte
    // and is sent unescaped, so the end of a command cannot be found by searching for the first
    // 0a.
    QTest::newRow("shutters 1 and 3 give LF")
        << QVector<bool>{x, o, x, o, x, x, x} << QByteArray::fromHex("1b0a0a") << "xoxoxxx";
    QTest::newRow("only the first")
        << QVector<bool>{o, x, x, x, x, x, x} << QByteArray::fromHex("1b010a") << "oxxxxxx";
    // Bits 0, 1, 3 and 4 give 1 + 2 + 8 + 16 = 27, or 1b, the same as the leading byte.
    QTest::newRow("gives ESC") << QVector<bool>{o, o, x, o, o, x, x}
                               << QByteArray::fromHex("1b1b0a") << "ooxooxx";
}

void TestWire::shutter()
{
    QFETCH(QVector<bool>, open);
    QFETCH(QByteArray, command);
    QFETCH(QString, pattern);
    QCOMPARE(Wire::shutterCommand(Wire::shutterState(open)), command);
    QCOMPARE(Wire::shutterPattern(open), pattern);
}

// Runs the tests without creating an application object, so a test added here cannot rely on an
// event loop.
QTEST_APPLESS_MAIN(TestWire)
#include "tst_wire.moc"
