/*
 * Turns three termination signals into an ordinary quit of the Qt event loop. The handler sends
 * the signal's number as one byte through a socket pair, and takeSignal, woken by the notifier,
 * reads it and calls quit. The pair and the replaced handlers are file-wide because a signal
 * handler is given no object to work on.
 */
#include "app/quitsignals.h"

#include "base/logging.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> Signals = {SIGTERM, SIGINT, SIGHUP};
// [0] is read by the event loop, [1] written by the handler.
int pair[2] = {-1, -1};
struct sigaction previous[Signals.size()];

void writeSignal(int signal)
{
    // write may change errno under the code the signal interrupted, so the old value is put back
    // below.
    const int saved = errno;
    const char byte = char(signal);
    // Non-blocking: should the pair be full, the station is ending already.
    [[maybe_unused]] const ssize_t n = ::write(pair[1], &byte, 1);
    errno = saved;
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    }
    return "a signal";
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        qCDebug(lcRecord)
            << "no socket pair: a signal ends the station before its record is written";
        return;
    }
    ::fcntl(pair[1], F_SETFL, ::fcntl(pair[1], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(pair[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::takeSignal);
    struct sigaction action = {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    // A write or read of the station's interrupted by the signal goes on.
    action.sa_flags = SA_RESTART;
    // Installed last, when the pair and the notifier are there to take a signal.
    for (size_t k = 0; k < Signals.size(); ++k)
        ::sigaction(Signals[k], &action, &previous[k]);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    // Handlers first, so that a later signal does not write to a closed descriptor.
    for (size_t k = 0; k < Signals.size(); ++k)
        ::sigaction(Signals[k], &previous[k], nullptr);
    ::close(pair[0]);
    ::close(pair[1]);
    pair[0] = pair[1] = -1;
}

void QuitSignals::takeSignal()
{
    // One byte a call: the notifier fires again while more are waiting.
    char byte = 0;
    if (::read(pair[0], &byte, 1) != 1)
        return;
    const int signal = static_cast<unsigned char>(byte);
    qCDebug(lcRecord) << "ending on" << signalName(signal);
    QCoreApplication::quit();
}
