/*
 * Runs the simulator as a console program: it reads the options, opens the trace, sets up the stop
 * signals, then listens and stays in the event loop until a signal ends it. A bad option or trace
 * file gives exit code 2, a failure after that 1. Once the loop has ended, the client is closed
 * before the listener, and the stop note goes last into the trace.
 */
#include "kovrelversion.h"
#include "sim/simchamber.h"
#include "sim/simoptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM are turned into a byte on this pair, so the event loop ends the run and
// the connection is closed in an orderly way.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // A signal can interrupt the program anywhere, so only write() is called, which is
    // async-signal-safe. A failed write is ignored.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

bool catchStopSignals()
{
    // The pair has to exist before the handlers are installed, because onSignal() writes to it.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kovrel-sim"));

    SimOptions options;
    switch (options.parse(app.arguments(), SimOptions::settingsFile())) {
    case SimOptions::Outcome::Help:
        QTextStream(stdout) << options.message();
        return 0;
    case SimOptions::Outcome::Version:
        QTextStream(stdout) << "kovrel-sim " KOVREL_VERSION "\n";
        return 0;
    case SimOptions::Outcome::Error:
        QTextStream(stderr) << "kovrel-sim: " << options.message() << '\n';
        return 2;
    case SimOptions::Outcome::Run:
        break;
    }

    // Declared before the chamber, so it is destroyed after it: the chamber keeps a pointer to
    // this device without owning it.
    QFile trace;
    bool traceOpen = false;
    if (options.traceFile.isEmpty()) {
        traceOpen = trace.open(stderr, QIODevice::WriteOnly);
    } else {
        trace.setFileName(options.traceFile);
        traceOpen = trace.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    if (!traceOpen) {
        QTextStream(stderr) << "kovrel-sim: cannot open the trace file " << options.traceFile
                            << ": " << trace.errorString() << '\n';
        return 2;
    }

    if (!catchStopSignals()) {
        QTextStream(stderr) << "kovrel-sim: cannot catch SIGINT and SIGTERM\n";
        return 1;
    }
    QSocketNotifier stopNotifier(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [&stopNotifier] {
        // One signal is enough to stop; bytes from further ones stay unread.
        stopNotifier.setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });

    SimChamber chamber;
    chamber.setKeepReceived(false);
    chamber.setTrace(&trace);
    chamber.traceNote(QStringLiteral("kovrel-sim start"));
    options.applyTo(chamber);
    // With refuseListen set, a failed listen() is not fatal and the event loop runs without a
    // listener.
    if (!chamber.listen(options.address, options.port) && !options.refuseListen) {
        QTextStream(stderr) << "kovrel-sim: cannot listen on " << options.address.toString() << ':'
                            << options.port << '\n';
        return 1;
    }

    const int result = app.exec();
    chamber.closeClient();
    chamber.stopListening();
    chamber.traceNote(QStringLiteral("kovrel-sim stop"));
    return result;
}
