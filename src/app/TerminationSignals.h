// SIGTERM and SIGINT (logout, Ctrl+C in a terminal) end the program in order instead of killing
// it: the handler only writes a byte to a pipe; the UI thread reads it through a socket notifier
// and runs the program's shut-down callback on its own event loop.
// UI thread (the handler itself is async-signal-safe).
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace steploom {

class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    static void handler(int signal);

    std::function<void(int)> callback;
    std::unique_ptr<QSocketNotifier> notifier;
};

} // namespace steploom
