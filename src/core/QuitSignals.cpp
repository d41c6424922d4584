/*
 * Relays SIGTERM and SIGHUP to the event loop through one process-wide socket pair, which outlives
 * the object so that a later one reuses it.
 */
#include "QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char c = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &c, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent) {
    // Without a pair, m_notifier stays null and both signals keep their current action.
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return;
    ::fcntl(g_pipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    if (!m_notifier) return;
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}

void QuitSignals::readPipe() {
    char c = 0;
    // The non-blocking read fails once the queue is empty, which ends the loop; a blocking one
    // would stall the event loop.
    while (::read(g_pipe[1], &c, 1) == 1)
        emit received(int(c));
}
