#include "bus/gpib.h"
#include "bus/instrumentbus.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

// A bare TCP peer that records what the link writes and answers what a test tells it to.
class FakeAdapter : public QObject
{
    Q_OBJECT
public:
    FakeAdapter()
    {
        // Port 0 lets the system pick a free port, which port() then reports.
        server.listen(QHostAddress::LocalHost, 0);
        // A later connection replaces peer, but received runs on across connections, so a test
        // that spans a reconnect has to clear it.
        connect(&server, &QTcpServer::newConnection, this, [this] {
            peer = server.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [this] { received += peer->readAll(); });
        });
    }
    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    // Null until the server has handled a connection; the server owns the socket.
    QTcpSocket *peer = nullptr;
    QByteArray received;
};

// A line taker that notes what it is handed, and how many lines dataReady() had delivered by
// then, and leaves ReplyPending alone.
class NotingTaker final : public GPIB::LineTaker
{
public:
    void takeLine(const QByteArray &line, bool answersQuery) override
    {
        lines.append(line);
        queryAnswers.append(answersQuery);
        deliveredBefore.append(delivered ? delivered->count() : -1);
    }
    void takeReconnect() override { ++reconnects; }

    const QSignalSpy *delivered = nullptr;
    QList<QByteArray> lines;
    QList<bool> queryAnswers;
    QList<int> deliveredBefore;
    int reconnects = 0;
};

class TestGpib : public QObject
{
    Q_OBJECT
private slots:
    void startUpLines();
    void settingCache_data();
    void settingCache();
    void addressHeldWhileReplyPending();
    void frameLeavesAtOnce();
    void linesDelivered_data();
    void linesDelivered();
    void takerComesFirst();
    void lineClearsReplyPending_data();
    void lineClearsReplyPending();
    void longTextRefused();
    void noSocket();
    void endlessLineCut();
    void reconnectsAfterLoss_data();
    void reconnectsAfterLoss();
    void connectsWhenAdapterComesLate();
};

namespace {

// Connects a link to a fresh fake adapter and waits until the adapter has seen the query
// that every connection starts with.
void connectLink(GPIB &link, FakeAdapter &adapter)
{
    link.connectTo(QStringLiteral("127.0.0.1"), adapter.port());
    // A failing QTRY macro returns from this helper only; the calling test still runs on.
    QTRY_COMPARE(adapter.received, QByteArray("++eoi\n"));
    adapter.received.clear();
}

// Gives the link the taker a row names: "none", "noting" (one that only notes) or "bus".
void setTaker(GPIB &link, const QString &taker, NotingTaker &noting,
              std::unique_ptr<InstrumentBus> &bus)
{
    if (taker == QLatin1String("noting"))
        link.setLineTaker(&noting);
    else if (taker == QLatin1String("bus"))
        bus = std::make_unique<InstrumentBus>(&link);
}

// Who looks after ReplyPending: the link with no taker, a taker that leaves it set, the bus;
// and whether it is still set after the line or the loss the test makes.
void addTakerRows()
{
    QTest::addColumn<QString>("taker");
    QTest::addColumn<bool>("pendingAfter");
    QTest::newRow("link alone") << QStringLiteral("none") << false;
    QTest::newRow("a taker that leaves it") << QStringLiteral("noting") << true;
    QTest::newRow("the bus") << QStringLiteral("bus") << false;
}

} // namespace

void TestGpib::startUpLines()
{
    FakeAdapter adapter;
    GPIB link;
    link.connectTo(QStringLiteral("127.0.0.1"), adapter.port());
    // Sent without waiting for the connection, yet it must arrive after the query. The text is
    // itself a newline and send adds another, hence the two bare newlines on the wire.
    link.send("\n");
    link.setAuto(1);
    QTRY_COMPARE(adapter.received, QByteArray("++eoi\n\n\n++auto 1\n"));
}

void TestGpib::settingCache_data()
{
    // Each call is a setter's short name and its argument; wire leaves out the closing END line.
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QByteArray>("wire");

    // -1 equals the address a new link holds, so nothing is written.
    QTest::newRow("query address at start") << QStringList{"addr -1"} << QByteArray();
    QTest::newRow("address once") << QStringList{"addr 3", "addr 3"} << QByteArray("++addr 3\n");
    QTest::newRow("address switches") << QStringList{"addr 1", "addr 3", "addr 1"}
                                      << QByteArray("++addr 1\n++addr 3\n++addr 1\n");
    // Both queries go out, so a query must not be stored as the address: a stored -1 would silence
    // the second one.
    QTest::newRow("address query after a choice")
        << QStringList{"addr 1", "addr -1", "addr -1"} << QByteArray("++addr 1\n++addr\n++addr\n");
    QTest::newRow("eos once") << QStringList{"eos 3", "eos 3"} << QByteArray("++eos 3\n");
    QTest::newRow("eos query every time")
        << QStringList{"eos -1", "eos -1"} << QByteArray("++eos -1\n++eos -1\n");
    // The last "eos 0" writes nothing because the query left the cached 0 in place.
    QTest::newRow("eos query keeps cache")
        << QStringList{"eos 0", "eos -1", "eos 0"} << QByteArray("++eos 0\n++eos -1\n");
    QTest::newRow("eoi switches") << QStringList{"eoi 0", "eoi 1", "eoi 1"}
                                  << QByteArray("++eoi 0\n++eoi 1\n");
    QTest::newRow("eoi positive is 1") << QStringList{"eoi 5"} << QByteArray("++eoi 1\n");
    // Unlike the eos query, which carries its -1, this one goes out without a number.
    QTest::newRow("eoi query keeps cache") << QStringList{"eoi 1", "eoi -1", "eoi -1", "eoi 1"}
                                           << QByteArray("++eoi 1\n++eoi\n++eoi\n");
    QTest::newRow("auto never cached")
        << QStringList{"auto 1", "auto 1", "auto -1"} << QByteArray("++auto 1\n++auto 1\n++auto\n");
    QTest::newRow("temperature then shutter then temperature")
        << QStringList{"addr 1", "eos 0",  "eoi 0", "addr 3", "eos 3",
                       "eoi 1",  "addr 1", "eos 0", "eoi 0"}
        << QByteArray("++addr 1\n++eos 0\n++eoi 0\n++addr 3\n++eos 3\n++eoi 1\n"
                      "++addr 1\n++eos 0\n++eoi 0\n");
}

void TestGpib::settingCache()
{
    QFETCH(QStringList, calls);
    QFETCH(QByteArray, wire);

    FakeAdapter adapter;
    GPIB link;
    connectLink(link, adapter);
    for (const QString &call : calls) {
        const QStringList parts = call.split(QLatin1Char(' '));
        const int value = parts[1].toInt();
        if (parts[0] == QLatin1String("addr"))
            QVERIFY(link.setAddr(value));
        else if (parts[0] == QLatin1String("eos"))
            link.setEos(value);
        else if (parts[0] == QLatin1String("eoi"))
            link.setEoi(value);
        else
            link.setAuto(value);
    }
    // TCP keeps the order, so once END has arrived, everything before it has too. Without it, a
    // row that expects no bytes would pass before stray ones could show up.
    link.send("END");
    QTRY_VERIFY(adapter.received.endsWith("END\n"));
    QCOMPARE(adapter.received, wire + "END\n");
}

void TestGpib::addressHeldWhileReplyPending()
{
    FakeAdapter adapter;
    GPIB link;
    connectLink(link, adapter);
    QVERIFY(link.setAddr(1));
    link.ReplyPending = true;
    // While a reply is pending a change of address is refused, but asking for the current one
    // succeeds. The final comparison shows that neither call wrote anything.
    QVERIFY(!link.setAddr(3));
    QVERIFY(link.setAddr(1));
    QCOMPARE(link.curAddr, 1);

    // Any line from the adapter frees the bus.
    QTRY_VERIFY(adapter.peer);
    adapter.peer->write("x\r\n");
    QTRY_VERIFY(!link.ReplyPending);
    QVERIFY(link.setAddr(3));
    link.send("END");
    QTRY_VERIFY(adapter.received.endsWith("END\n"));
    QCOMPARE(adapter.received, QByteArray("++addr 1\n++addr 3\nEND\n"));
}

// A frame is handed to the system before the call returns; other writes wait for the event
// loop, so a slow slot after them would hold them back.
void TestGpib::frameLeavesAtOnce()
{
    FakeAdapter adapter;
    GPIB link;
    connectLink(link, adapter);
    QTRY_VERIFY(link.isUp());
    link.send("++addr 1");
    QVERIFY(link.unsentBytes() > 0);
    QTRY_COMPARE(link.unsentBytes(), qint64(0));
    link.beginFrame();
    QVERIFY(link.setAddr(3));
    QVERIFY(link.writeRaw("\x1b\x05\n", 3));
    QCOMPARE(link.unsentBytes(), qint64(0));
    QVERIFY(link.endFrame());
    QCOMPARE(link.unsentBytes(), qint64(0));
    QTRY_COMPARE(adapter.received, QByteArray("++addr 1\n++addr 3\n\x1b\x05\n"));
}

void TestGpib::linesDelivered_data()
{
    QTest::addColumn<QList<QByteArray>>("segments");
    QTest::addColumn<QList<QByteArray>>("lines");

    QTest::newRow("surrounding blanks")
        << QList<QByteArray>{"  123.4 \r\n"} << QList<QByteArray>{"123.4"};
    QTest::newRow("inner blanks collapse")
        << QList<QByteArray>{"1  2\r\n"} << QList<QByteArray>{"1 2"};
    QTest::newRow("two lines in one segment")
        << QList<QByteArray>{"a\r\nb\n"} << QList<QByteArray>{"a", "b"};
    // The literals are split because a hex escape would swallow the digits after it. The first
    // segment has no line end, so it must be held until the second completes it.
    QTest::newRow("one line over two segments") << QList<QByteArray>{"\x02"
                                                                     "01002",
                                                                     "5.0\x03\r\n"}
                                                << QList<QByteArray>{"\x02"
                                                                     "010025.0\x03"};
    // A blank line is still delivered, with length 0.
    QTest::newRow("blank line") << QList<QByteArray>{" \r\n"} << QList<QByteArray>{""};
    QTest::newRow("control bytes kept")
        << QList<QByteArray>{"\x06\r\n"} << QList<QByteArray>{"\x06"};
}

void TestGpib::linesDelivered()
{
    QFETCH(QList<QByteArray>, segments);
    QFETCH(QList<QByteArray>, lines);

    FakeAdapter adapter;
    GPIB link;
    connectLink(link, adapter);
    QTRY_VERIFY(adapter.peer);
    QSignalSpy spy(&link, SIGNAL(dataReady(int, QByteArray)));
    for (const QByteArray &segment : segments) {
        adapter.peer->write(segment);
        // Flushing pushes the segments out one by one, though TCP may still merge them; the
        // expected lines are the same either way.
        adapter.peer->flush();
    }
    QTRY_COMPARE(spy.count(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(spy[i][0].toInt(), lines[i].size());
        QCOMPARE(spy[i][1].toByteArray(), lines[i]);
    }
}

// The taker has every line before any listener of dataReady(), also one connected before the
// taker was set, and is told which lines answer the link's own queries.
void TestGpib::takerComesFirst()
{
    FakeAdapter adapter;
    NotingTaker taker;
    GPIB link;
    connectLink(link, adapter);
    QTRY_VERIFY(adapter.peer);
    QSignalSpy delivered(&link, SIGNAL(dataReady(int, QByteArray)));
    taker.delivered = &delivered;
    link.setLineTaker(&taker);
    link.ReplyPending = true;
    // The answer to the opening "++eoi", a blank line, an instrument's line.
    adapter.peer->write("1\r\n \r\n2  3\r\n");
    QTRY_COMPARE(delivered.count(), 3);
    QCOMPARE(taker.lines, (QList<QByteArray>{"1", "", "2 3"}));
    QCOMPARE(taker.queryAnswers, (QList<bool>{true, false, false}));
    QCOMPARE(taker.deliveredBefore, (QList<int>{0, 1, 2}));
    QVERIFY(link.ReplyPending);
}

// Any line clears ReplyPending: the link itself when it has no taker, else the taker.
void TestGpib::lineClearsReplyPending_data()
{
    addTakerRows();
}

void TestGpib::lineClearsReplyPending()
{
    QFETCH(QString, taker);
    QFETCH(bool, pendingAfter);
    FakeAdapter adapter;
    NotingTaker noting;
    GPIB link;
    std::unique_ptr<InstrumentBus> bus;
    setTaker(link, taker, noting, bus);
    connectLink(link, adapter);
    QTRY_VERIFY(adapter.peer);
    QSignalSpy delivered(&link, SIGNAL(dataReady(int, QByteArray)));
    adapter.peer->write("1\r\n");
    QTRY_COMPARE(delivered.count(), 1);
    link.ReplyPending = true;
    adapter.peer->write("x\r\n");
    QTRY_COMPARE(delivered.count(), 2);
    QCOMPARE(link.ReplyPending, pendingAfter);
}

void TestGpib::longTextRefused()
{
    FakeAdapter adapter;
    GPIB link;
    connectLink(link, adapter);
    const QByteArray longest(GPIB::MaxTextLength, 'a');
    const QByteArray tooLong(GPIB::MaxTextLength + 1, 'b');
    // The refused text goes first, so any byte of it on the wire would spoil the comparison below.
    // The limit does not count the newline that send adds.
    QVERIFY(!link.send(tooLong.constData()));
    QVERIFY(link.send(longest.constData()));
    QTRY_COMPARE(adapter.received, longest + '\n');
}

void TestGpib::noSocket()
{
    GPIB link;
    QVERIFY(!link.isConnected());
    QVERIFY(!link.send("x"));
    QVERIFY(link.setAddr(-1));
}

void TestGpib::endlessLineCut()
{
    FakeAdapter adapter;
    GPIB link;
    connectLink(link, adapter);
    QTRY_VERIFY(adapter.peer);
    QSignalSpy spy(&link, SIGNAL(dataReady(int, QByteArray)));
    const int total = 1000000;
    adapter.peer->write(QByteArray(total, 'z'));
    // Every full block of bytes without a line end comes out as one line of its own.
    QTRY_COMPARE(spy.count(), total / GPIB::MaxLineLength);
    for (const QList<QVariant> &line : qAsConst(spy))
        QCOMPARE(line[0].toInt(), GPIB::MaxLineLength);
    adapter.peer->write("\r\n");
    // The line end releases the remainder. With a limit of 300, for example, 3333 full lines would
    // come first and then one of 100 bytes.
    QTRY_COMPARE(spy.count(), total / GPIB::MaxLineLength + 1);
    QCOMPARE(spy.last()[0].toInt(), total % GPIB::MaxLineLength);
}

// What was awaited on the lost connection is dropped by the link, or by its taker when it has
// one.
void TestGpib::reconnectsAfterLoss_data()
{
    addTakerRows();
}

void TestGpib::reconnectsAfterLoss()
{
    QFETCH(QString, taker);
    QFETCH(bool, pendingAfter);
    FakeAdapter adapter;
    NotingTaker noting;
    GPIB link;
    std::unique_ptr<InstrumentBus> bus;
    setTaker(link, taker, noting, bus);
    QSignalSpy changes(&link, SIGNAL(linkChanged(bool)));
    QSignalSpy again(&link, SIGNAL(reconnecting()));
    connectLink(link, adapter);
    QTRY_COMPARE(changes.count(), 1);
    QVERIFY(link.isUp());
    link.setAddr(1);
    link.setEos(0);
    link.ReplyPending = true;
    QTRY_VERIFY(adapter.received.endsWith("++eos 0\n"));
    adapter.received.clear();

    adapter.peer->disconnectFromHost();
    QTRY_COMPARE(changes.count(), 2);
    QCOMPARE(changes[1][0].toBool(), false);
    QVERIFY(!link.isConnected());
    QVERIFY(!link.send("lost"));

    QTRY_COMPARE_WITH_TIMEOUT(again.count(), 1, 5000);
    QTRY_COMPARE(changes.count(), 3);
    // The new connection forgets what the old adapter was told.
    QCOMPARE(link.ReplyPending, pendingAfter);
    QCOMPARE(noting.reconnects, taker == QLatin1String("noting") ? 1 : 0);
    link.ReplyPending = false;
    QCOMPARE(link.curAddr, -1);
    link.setAddr(1);
    link.setEos(0);
    QTRY_COMPARE(adapter.received, QByteArray("++eoi\n++addr 1\n++eos 0\n"));
}

void TestGpib::connectsWhenAdapterComesLate()
{
    quint16 port;
    {
        // Finds a free port and releases it at the end of the scope, so that the first attempt
        // meets no listener.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    GPIB link;
    QSignalSpy again(&link, SIGNAL(reconnecting()));
    link.connectTo(QStringLiteral("127.0.0.1"), port);
    link.send("\n");
    QTRY_VERIFY(!link.isConnected());

    QTcpServer late;
    QVERIFY(late.listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY_WITH_TIMEOUT(link.isUp(), 5000);
    QTRY_VERIFY(late.hasPendingConnections());
    QTcpSocket *peer = late.nextPendingConnection();
    QByteArray received;
    // The macro evaluates its expression repeatedly, so each try appends new bytes. The newline
    // sent before the adapter came is not among them.
    QTRY_COMPARE((received += peer->readAll()), QByteArray("++eoi\n"));
    // More than one attempt may have been needed, so the count has only a lower bound.
    QVERIFY(again.count() >= 1);
}

QTEST_GUILESS_MAIN(TestGpib)
#include "tst_gpib.moc"
