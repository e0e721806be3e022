// The adapter link's line handling over a real loopback connection: the input's first byte
// picks what is fed, the rest is what the adapter side sends as reply bytes and, when bit 0
// is set, also the text the station sends through the link. Each input ends with a marker
// line, so its lines are all handled before the next input starts on the same connection.
#include "bus/gpib.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

const QByteArray EndMark = QByteArrayLiteral("kovrel-fuzz-end");
// Far longer than any input needs on loopback; a link that stops handling lines is a bug.
constexpr int StallMSecs = 20000;

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_gpib: %s\n", what);
        std::abort();
    }
}

void waitUntil(const std::function<bool()> &done, const char *what)
{
    QTimer stall;
    stall.setSingleShot(true);
    stall.start(StallMSecs);
    while (!done()) {
        check(stall.isActive(), what);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The link, the adapter side of its connection and what arrived on either end. Created once
// and kept for the life of the process, as the station keeps its link.
struct Bench
{
    QTcpServer server;
    GPIB gpib;
    QTcpSocket *peer = nullptr;
    QByteArray sent;
    int lines = 0;
    bool ended = false;

    Bench()
    {
        check(server.listen(QHostAddress(QHostAddress::LocalHost), 0), "cannot listen on loopback");
        QObject::connect(&gpib, &GPIB::dataReady, [this](int bytes, const QByteArray &line) {
            check(bytes == line.size(), "the byte count differs from the line");
            check(line == line.simplified(), "a line is handed on with loose white space");
            check(line.size() <= GPIB::MaxLineLength, "a line longer than the limit");
            check(!gpib.ReplyPending, "a line arrived and a reply is still awaited");
            if (line == EndMark)
                ended = true;
            else
                ++lines;
        });
        gpib.connectTo(QStringLiteral("127.0.0.1"), server.serverPort());
        waitUntil([this] { return server.hasPendingConnections() && gpib.isUp(); },
                  "the link does not connect");
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [this] { sent += peer->readAll(); });
        const QByteArray opening = QByteArrayLiteral("++eoi\n");
        waitUntil([this, &opening] { return sent.size() >= opening.size(); },
                  "the link's opening query does not arrive");
        check(sent == opening, "the link opens with other bytes than its query");
    }
};

Bench &bench()
{
    static Bench *bench = [] {
        static int argc = 1;
        static char name[] = "fuzz_gpib";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        // The link's diagnostics for every refused text would drown the fuzzer's own output.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        return new Bench;
    }();
    return *bench;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    if (body.contains(EndMark))
        return 0;
    Bench &b = bench();
    b.sent.clear();

    if (data[0] & 1) {
        // The link takes text up to its first NUL, as a C string.
        const QByteArray text(body.constData(), int(std::strlen(body.constData())));
        const bool taken = b.gpib.send(body.constData());
        check(taken == (text.size() <= GPIB::MaxTextLength), "send() takes the wrong texts");
        check(b.gpib.send(EndMark.constData()), "send() refuses the end marker");
        const QByteArray expected = (taken ? text + '\n' : QByteArray()) + EndMark + '\n';
        waitUntil([&b, &expected] { return b.sent.size() >= expected.size(); },
                  "sent text does not reach the adapter");
        check(b.sent == expected, "the adapter receives other bytes than the text sent");
    }

    b.lines = 0;
    b.ended = false;
    b.gpib.ReplyPending = true;
    b.peer->write(body + '\n' + EndMark + '\n');
    waitUntil([&b] { return b.ended; }, "reply lines are not handed on");
    check(b.lines >= body.count('\n') + 1, "fewer lines handed on than line ends received");
    return 0;
}
