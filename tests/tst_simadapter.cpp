/*
 * Feeds bytes to SimAdapter and checks the events it makes of them. Bytes gather until an
 * unescaped LF ends the line; a line that begins with two unescaped plus signs is then a command,
 * another line is data for the current address, and one that is too long is dropped. Commands
 * change the address, auto, eos and eoi settings, which last from one feed to the next and are
 * stamped on the events. Several tests turn the events into short texts with render, so that a
 * whole sequence is compared at once.
 */
#include "sim/simadapter.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// One readable entry per event: "C:" command text (" !" when ignored), "A:" a query's answer,
// "D<address>:" the frame the instrument receives, "X" a dropped line.
QByteArrayList render(const QVector<SimAdapter::Event> &events)
{
    QByteArrayList out;
    for (const SimAdapter::Event &e : events) {
        switch (e.kind) {
        case SimAdapter::Event::Command:
            // The command text is shown as received, so blanks inside or after it count in the
            // comparison.
            out << "C:" + e.bytes + (e.accepted ? "" : " !");
            if (!e.answer.isEmpty())
                out << "A:" + e.answer;
            break;
        case SimAdapter::Event::Data:
            out << "D" + QByteArray::number(e.address) + ":" + e.bytes;
            break;
        case SimAdapter::Event::Dropped:
            out << "X";
            break;
        }
    }
    return out;
}

QByteArray esc(char c)
{
    // The one-byte array comes first because adding two chars would give a number. Appending a
    // char also keeps a zero byte, which a C string would lose.
    return QByteArray(1, SimAdapter::ESC) + c;
}

// With eos 3 nothing is appended to a frame, so the shutter rows can expect exactly one byte at
// address 3.
const QByteArray ToShutter = "++addr 3\n++eos 3\n";
// The two entries that ToShutter itself produces, put in front of the expected frame.
const QByteArrayList ShutterSetup = {"C:++addr 3", "C:++eos 3"};

} // namespace

class tst_SimAdapter : public QObject
{
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
    void settings_data();
    void settings();
    void dataCarriesSettings();
    void emptyLine_data();
    void emptyLine();
    void lineLength_data();
    void lineLength();
    void overflowSkipsToLineEnd();
    void resetLineKeepsSettings();
    void arbitraryBytesStayBounded();
};

void tst_SimAdapter::frames_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("expected");

    // A new adapter starts at address 0 with eos 0, which is why the rows without commands expect
    // D0 and an added CR LF.
    QTest::newRow("eos 0 appends CR LF") << QByteArray("abc\n") << QByteArrayList{"D0:abc\r\n"};
    QTest::newRow("eos 1 appends CR")
        << QByteArray("++eos 1\nabc\n") << QByteArrayList{"C:++eos 1", "D0:abc\r"};
    QTest::newRow("eos 2 appends LF")
        << QByteArray("++eos 2\nabc\n") << QByteArrayList{"C:++eos 2", "D0:abc\n"};
    QTest::newRow("eos 3 appends nothing")
        << QByteArray("++eos 3\nabc\n") << QByteArrayList{"C:++eos 3", "D0:abc"};
    // The CR is taken off as part of the line end and the eos setting then adds its own, so the
    // frame does not end in two CRs.
    QTest::newRow("CR before LF removed") << QByteArray("abc\r\n") << QByteArrayList{"D0:abc\r\n"};
    // Of the two CRs one is taken off and one stays, so "abc\r" goes out with CR LF behind it.
    QTest::newRow("only the last CR belongs to the line end")
        << QByteArray("abc\r\r\n") << QByteArrayList{"D0:abc\r\r\n"};
    QTest::newRow("CR inside a line is data")
        << QByteArray("a\rb\n") << QByteArrayList{"D0:a\rb\r\n"};
    QTest::newRow("command with CR LF")
        << QByteArray("++addr 5\r\nx\r\n") << QByteArrayList{"C:++addr 5", "D5:x\r\n"};
    QTest::newRow("two lines in one piece")
        << QByteArray("a\nb\n") << QByteArrayList{"D0:a\r\n", "D0:b\r\n"};
    // An empty line is still a frame, made up of the appended end alone.
    QTest::newRow("empty line") << QByteArray("\n") << QByteArrayList{"D0:\r\n"};
    QTest::newRow("CR LF alone") << QByteArray("\r\n") << QByteArrayList{"D0:\r\n"};
    // Nothing is reported before the line ends, since the rest may come with the next piece.
    QTest::newRow("no line end yet") << QByteArray("abc") << QByteArrayList{};
    QTest::newRow("ESC at the end waits for its byte") << QByteArray("a\x1b") << QByteArrayList{};

    // The escape takes away the meaning of LF: the line runs on to "b" and arrives as one frame,
    // without the ESC.
    QTest::newRow("ESC LF is data") << "a" + esc('\n') + "b\n" << QByteArrayList{"D0:a\nb\r\n"};
    // An escaped CR is content and must survive, although it stands right before the LF like a
    // normal line end.
    QTest::newRow("ESC CR before LF is data") << "a" + esc('\r') + "\n"
                                              << QByteArrayList{"D0:a\r\r\n"};
    QTest::newRow("ESC ESC") << esc(0x1b) + "\n" << QByteArrayList{"D0:\x1b\r\n"};
    QTest::newRow("ESC plus") << esc('+') + "\n" << QByteArrayList{"D0:+\r\n"};
    QTest::newRow("ESC before an ordinary byte") << esc('a') + "\n" << QByteArrayList{"D0:a\r\n"};
    // Escaping either plus sign is enough to make the line data, and the frame then shows both
    // signs as if it were a command.
    QTest::newRow("escaped first plus makes data") << esc('+') + "+addr 5\n"
                                                   << QByteArrayList{"D0:++addr 5\r\n"};
    QTest::newRow("escaped second plus makes data") << "+" + esc('+') + "addr 5\n"
                                                    << QByteArrayList{"D0:++addr 5\r\n"};
    QTest::newRow("single plus is data") << QByteArray("+\n") << QByteArrayList{"D0:+\r\n"};
    QTest::newRow("plus signs inside a line are data")
        << QByteArray("a++b\n") << QByteArrayList{"D0:a++b\r\n"};
    QTest::newRow("blank before plus signs makes data")
        << QByteArray(" ++addr 5\n") << QByteArrayList{"D0: ++addr 5\r\n"};

    // The byte LF must reach the controller as data; unescaped it would end the line and leave an
    // empty frame.
    QTest::newRow("shutter byte LF") << ToShutter + esc(0x0a) + "\n"
                                     << ShutterSetup + QByteArrayList{"D3:\n"};
    QTest::newRow("shutter byte CR") << ToShutter + esc(0x0d) + "\n"
                                     << ShutterSetup + QByteArrayList{"D3:\r"};
    QTest::newRow("shutter byte ESC") << ToShutter + esc(0x1b) + "\n"
                                      << ShutterSetup + QByteArrayList{"D3:\x1b"};
    QTest::newRow("shutter byte plus") << ToShutter + esc('+') + "\n"
                                       << ShutterSetup + QByteArrayList{"D3:+"};
    // The zero is appended as a char because a plain literal converted to QByteArray would stop at
    // it.
    QTest::newRow("shutter byte zero")
        << ToShutter + esc(0) + "\n"
        << ShutterSetup + QByteArrayList{QByteArray("D3:", 3) + '\0'};
    QTest::newRow("shutter byte 0x7F") << ToShutter + esc(0x7f) + "\n"
                                       << ShutterSetup + QByteArrayList{"D3:\x7f"};

    // A command without a number is a query, answered with the value in force, here the power-up
    // value 1. The two empty lines go out as frames to address 0.
    QTest::newRow("station start-up")
        << QByteArray("++eoi\n\n\n++auto 1\n")
        << QByteArrayList{"C:++eoi", "A:1\r\n", "D0:\r\n", "D0:\r\n", "C:++auto 1"};
    // The literals are split after \x04 so that the digits "01" are not drawn into the hex escape.
    QTest::newRow("temperature read") << QByteArray("++addr 1\n++eos 0\n++eoi 0\n\x04"
                                                    "01M1\x05\n")
                                      << QByteArrayList{"C:++addr 1", "C:++eos 0", "C:++eoi 0",
                                                        "D1:\x04"
                                                        "01M1\x05\r\n"};
}

void tst_SimAdapter::frames()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArrayList, expected);

    SimAdapter whole;
    QCOMPARE(render(whole.feed(input)), expected);

    // The same bytes one at a time: lines do not depend on how TCP cuts them.
    SimAdapter split;
    // Events are collected over all the calls, because most single bytes give none and the order
    // must match the result of the whole input.
    QVector<SimAdapter::Event> events;
    for (char c : input)
        events += split.feed(QByteArray(1, c));
    QCOMPARE(render(events), expected);
}

// Each row gives the input, the four settings expected after it and the events. Where a command is
// ignored, the settings must be those of the power-up row.
void tst_SimAdapter::settings_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("autoMode");
    QTest::addColumn<int>("eos");
    QTest::addColumn<int>("eoi");
    QTest::addColumn<QByteArrayList>("expected");

    // The starting point for the other rows: address 0, auto off, eos 0 and eoi 1.
    QTest::newRow("power-up") << QByteArray() << 0 << false << 0 << 1 << QByteArrayList{};
    QTest::newRow("addr") << QByteArray("++addr 3\n") << 3 << false << 0 << 1
                          << QByteArrayList{"C:++addr 3"};
    QTest::newRow("addr 30 is the highest")
        << QByteArray("++addr 30\n") << 30 << false << 0 << 1 << QByteArrayList{"C:++addr 30"};
    // One above the highest address: it is refused and not cut to 30, so address 0 stays.
    QTest::newRow("addr 31 ignored")
        << QByteArray("++addr 31\n") << 0 << false << 0 << 1 << QByteArrayList{"C:++addr 31 !"};
    QTest::newRow("negative addr ignored")
        << QByteArray("++addr -1\n") << 0 << false << 0 << 1 << QByteArrayList{"C:++addr -1 !"};
    // One argument is allowed, so the 1 is not taken either.
    QTest::newRow("addr with two numbers ignored")
        << QByteArray("++addr 1 2\n") << 0 << false << 0 << 1 << QByteArrayList{"C:++addr 1 2 !"};
    QTest::newRow("addr not a number ignored")
        << QByteArray("++addr x\n") << 0 << false << 0 << 1 << QByteArrayList{"C:++addr x !"};
    // The tab and the blanks do not disturb the number, and the event keeps them. The CR is gone,
    // as it belongs to the line end.
    QTest::newRow("blanks around the number")
        << QByteArray("++addr \t7 \r\n") << 7 << false << 0 << 1 << QByteArrayList{"C:++addr \t7 "};
    QTest::newRow("auto 1") << QByteArray("++auto 1\n") << 0 << true << 0 << 1
                            << QByteArrayList{"C:++auto 1"};
    QTest::newRow("auto 2 ignored")
        << QByteArray("++auto 2\n") << 0 << false << 0 << 1 << QByteArrayList{"C:++auto 2 !"};
    QTest::newRow("eos 3") << QByteArray("++eos 3\n") << 0 << false << 3 << 1
                           << QByteArrayList{"C:++eos 3"};
    // The four line endings are numbered 0 to 3, so 4 is the first value refused.
    QTest::newRow("eos 4 ignored")
        << QByteArray("++eos 4\n") << 0 << false << 0 << 1 << QByteArrayList{"C:++eos 4 !"};
    QTest::newRow("eoi 0") << QByteArray("++eoi 0\n") << 0 << false << 0 << 0
                           << QByteArrayList{"C:++eoi 0"};
    QTest::newRow("eoi 2 ignored")
        << QByteArray("++eoi 2\n") << 0 << false << 0 << 1 << QByteArrayList{"C:++eoi 2 !"};
    // Four ways to be unknown: a wrong name, a wrong name with an argument, no name at all and the
    // right name in capitals.
    QTest::newRow("unknown command ignored")
        << QByteArray("++rst\n++read eoi\n++\n++ADDR 5\n") << 0 << false << 0 << 1
        << QByteArrayList{"C:++rst !", "C:++read eoi !", "C:++ !", "C:++ADDR 5 !"};

    QTest::newRow("addr query") << QByteArray("++addr 9\n++addr\n") << 9 << false << 0 << 1
                                << QByteArrayList{"C:++addr 9", "C:++addr", "A:9\r\n"};
    // The same query before and after the change shows that the answer follows the current
    // setting, and the last line shows that a CR before LF does no harm.
    QTest::newRow("auto query") << QByteArray("++auto\n++auto 1\n++auto\r\n") << 0 << true << 0 << 1
                                << QByteArrayList{"C:++auto", "A:0\r\n", "C:++auto 1", "C:++auto",
                                                  "A:1\r\n"};
    QTest::newRow("eos query") << QByteArray("++eos 2\n++eos\n") << 0 << false << 2 << 1
                               << QByteArrayList{"C:++eos 2", "C:++eos", "A:2\r\n"};
    // The blank after the last "++eoi" is no argument, so it is still a query.
    QTest::newRow("eoi query") << QByteArray("++eoi\n++eoi 0\n++eoi \n") << 0 << false << 0 << 0
                               << QByteArrayList{"C:++eoi", "A:1\r\n", "C:++eoi 0", "C:++eoi ",
                                                 "A:0\r\n"};
}

void tst_SimAdapter::settings()
{
    QFETCH(QByteArray, input);
    QFETCH(int, address);
    QFETCH(bool, autoMode);
    QFETCH(int, eos);
    QFETCH(int, eoi);
    QFETCH(QByteArrayList, expected);

    SimAdapter adapter;
    QCOMPARE(render(adapter.feed(input)), expected);
    QCOMPARE(adapter.address(), address);
    QCOMPARE(adapter.autoMode(), autoMode);
    QCOMPARE(adapter.eos(), eos);
    QCOMPARE(adapter.eoi(), eoi);
}

void tst_SimAdapter::dataCarriesSettings()
{
    SimAdapter adapter;
    // Nine lines give nine events, with the data lines a, b and c at 0, 4 and 8 and the commands
    // between them. The settings differ at each data line, so a stamp taken too early or too late
    // would show.
    const QVector<SimAdapter::Event> events =
        adapter.feed("a\n++addr 1\n++auto 1\n++eoi 0\nb\n++addr 3\n++eoi 1\n++auto 0\nc\n");
    QCOMPARE(events.size(), 9);
    const SimAdapter::Event &a = events[0];
    const SimAdapter::Event &b = events[4];
    const SimAdapter::Event &c = events[8];
    QCOMPARE(a.address, 0);
    // The auto setting appears in an event as readBack: off for a, on for b and off again for c.
    QCOMPARE(a.readBack, false);
    QCOMPARE(a.eoi, true);
    QCOMPARE(b.address, 1);
    QCOMPARE(b.readBack, true);
    QCOMPARE(b.eoi, false);
    QCOMPARE(c.address, 3);
    QCOMPARE(c.readBack, false);
    QCOMPARE(c.eoi, true);
    QCOMPARE(c.eos, 0);

    // A command carries the settings in force after it.
    QCOMPARE(events[1].address, 1);
    QCOMPARE(events[2].readBack, true);
    QCOMPARE(events[3].eoi, false);
    QCOMPARE(events[5].address, 3);
    QCOMPARE(events[7].readBack, false);
    // A refused command is stamped too, with the settings it left unchanged: eos 2 from this feed
    // and address 3 from the one before.
    const QVector<SimAdapter::Event> more = adapter.feed("++eos 2\n++bogus\nd\n");
    QCOMPARE(more.size(), 3);
    for (const SimAdapter::Event &e : more) {
        QCOMPARE(e.eos, 2);
        QCOMPARE(e.address, 3);
    }
}

// A line is empty when nothing stands before its end. What the eos setting appends does not count,
// and an escaped byte does, even if it is CR, LF or zero.
void tst_SimAdapter::emptyLine_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("empty");

    QTest::newRow("LF alone") << QByteArray("\n") << true;
    QTest::newRow("CR LF alone") << QByteArray("\r\n") << true;
    QTest::newRow("eos 3, nothing appended") << QByteArray("++eos 3\n\n") << true;
    QTest::newRow("blank") << QByteArray(" \n") << false;
    // The frame holds only a CR, but it was sent on purpose and so differs from a bare CR LF.
    QTest::newRow("escaped CR") << esc('\r') + "\n" << false;
    QTest::newRow("escaped LF") << esc('\n') + "\n" << false;
    QTest::newRow("shutter byte zero") << ToShutter + esc(0) + "\n" << false;
}

void tst_SimAdapter::emptyLine()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, empty);

    SimAdapter adapter;
    const QVector<SimAdapter::Event> events = adapter.feed(input);
    QVERIFY(!events.isEmpty());
    // Setup commands may come first, so the line under test is the last event.
    QCOMPARE(events.constLast().kind, SimAdapter::Event::Data);
    QCOMPARE(events.constLast().empty, empty);
}

void tst_SimAdapter::lineLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("delivered");

    // The limit itself is still allowed, and the line is refused from one byte more.
    QTest::newRow("at the limit") << SimAdapter::MaxLineLength << true;
    QTest::newRow("one byte over") << SimAdapter::MaxLineLength + 1 << false;
    QTest::newRow("far over") << 4 * SimAdapter::MaxLineLength << false;
}

void tst_SimAdapter::lineLength()
{
    QFETCH(int, length);
    QFETCH(bool, delivered);

    SimAdapter adapter;
    QVector<SimAdapter::Event> events = adapter.feed(QByteArray(length, 'a'));
    // Checked before the line ends: even four times the limit must not pile up in the buffer.
    QVERIFY(adapter.pendingBytes() <= SimAdapter::MaxLineLength);
    // The first LF ends the long line, and "next" shows that the adapter is back in step
    // afterwards.
    events += adapter.feed("\nnext\n");
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0].kind, delivered ? SimAdapter::Event::Data : SimAdapter::Event::Dropped);
    // The limit applies to the line as received, so the frame may be two bytes longer with its CR
    // LF.
    if (delivered)
        QCOMPARE(events[0].bytes, QByteArray(length, 'a') + "\r\n");
    QCOMPARE(render({events[1]}), QByteArrayList{"D0:next\r\n"});
    QCOMPARE(adapter.pendingBytes(), 0);
}

void tst_SimAdapter::overflowSkipsToLineEnd()
{
    SimAdapter adapter;
    // Ten bytes over the limit, so the adapter is already skipping when the escape and the false
    // command arrive.
    QByteArray flood(SimAdapter::MaxLineLength + 10, 'a');
    // An escaped LF in the dropped part does not end it; "++addr 5" there is not a command.
    flood += esc('\n') + "++addr 5" + QByteArray(100, 'b') + "\n++addr 2\n";
    // A single X stands for the whole flood, and the first command read is the one after the real
    // line end. The extra parentheses keep the comma in the braces from splitting the macro's
    // arguments.
    QCOMPARE(render(adapter.feed(flood)), (QByteArrayList{"X", "C:++addr 2"}));
    QCOMPARE(adapter.address(), 2);
}

void tst_SimAdapter::resetLineKeepsSettings()
{
    SimAdapter adapter;
    // The input breaks off after an ESC, so both a started line and a waiting escape have to be
    // forgotten.
    adapter.feed("++addr 1\n++auto 1\n++eos 3\npartial" + QByteArray(1, SimAdapter::ESC));
    adapter.resetLine();
    QCOMPARE(adapter.pendingBytes(), 0);
    // If the escape were still waiting, this LF would be taken as data and give no event. The
    // empty frame goes to address 1 with nothing appended, so the settings are still in use.
    QCOMPARE(render(adapter.feed("\n")), QByteArrayList{"D1:"});
    QCOMPARE(adapter.address(), 1);
    QVERIFY(adapter.autoMode());
    QCOMPARE(adapter.eos(), 3);
}

// Feeds random bytes and checks that buffer, frames and settings stay in their ranges, whatever
// the bytes happen to mean.
void tst_SimAdapter::arbitraryBytesStayBounded()
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    // One adapter serves all the rounds, so unfinished lines, escapes and settings carry over from
    // chunk to chunk.
    SimAdapter adapter;
    for (int round = 0; round < 2000; ++round) {
        // Between 1 and 2047 bytes, as the upper bound is excluded. The contents are left unset
        // because the loop below fills each byte.
        QByteArray chunk(int(random.bounded(1, 2048)), Qt::Uninitialized);
        for (char &c : chunk)
            c = char(random.bounded(256));
        // Mostly printable lines with a few control bytes, so that commands happen too.
        if (round % 3 == 0)
            chunk = "++" + chunk.left(8) + "\n" + chunk;
        const QVector<SimAdapter::Event> events = adapter.feed(chunk);
        // Two bytes above the line limit are allowed for an appended CR LF.
        for (const SimAdapter::Event &e : events)
            QVERIFY(e.bytes.size() <= SimAdapter::MaxLineLength + 2);
        // The remainder is checked after each chunk, because a line without an end could otherwise
        // grow from round to round.
        QVERIFY(adapter.pendingBytes() <= SimAdapter::MaxLineLength);
        QVERIFY(adapter.address() >= 0 && adapter.address() <= SimAdapter::MaxAddress);
        QVERIFY(adapter.eos() >= 0 && adapter.eos() <= 3);
    }
}

// The adapter is used without a window or a socket, so an application object without a display is
// enough.
QTEST_GUILESS_MAIN(tst_SimAdapter)
#include "tst_simadapter.moc"
