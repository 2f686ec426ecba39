/*
 * Installs SIGTERM and SIGINT handlers that write the signal number as one byte into a socket
 * pair. A QSocketNotifier on the other end reads the bytes on the UI thread and passes each one to
 * the callback. The descriptors are one file-wide pair, because the static handler can reach
 * nothing else.
 */
#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace steploom {

namespace {
int pipeFds[2] = {-1, -1};
}

void TerminationSignals::handler(int signal) {
    // The interrupted code may be between a call and its look at errno.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // The socket is nonblocking, so the handler never blocks; the result of the write is not
    // checked.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal)
    : callback(std::move(onSignal)) {
    // If the pair cannot be made, no notifier or handler is set up.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0)
        return;
    notifier = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] {
        unsigned char byte = 0;
        // Reads every waiting byte; the nonblocking read ends the loop once the socket is empty.
        while (::read(pipeFds[0], &byte, 1) == 1)
            callback(byte);
    });
    struct sigaction sa {};
    sa.sa_handler = &TerminationSignals::handler;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes calls that the signal interrupts resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (pipeFds[0] < 0)
        return;
    // The default handlers are restored before the descriptors close, so a later signal cannot
    // write into a closed pair.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    notifier.reset();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

} // namespace steploom
