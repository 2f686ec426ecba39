/*
 * Keeps the running callback's deadline per thread so that stamp() returns it inside callbacks.
 * CallbackScope saves and restores the previous value, so nested scopes unwind in order.
 */
#include "audio/TimerService.h"

namespace steploom {

namespace {
thread_local Nanos tlsDeadline = 0;
} // namespace

Nanos TimerService::stamp() const { return ThreadRole::inTimerCallback() ? tlsDeadline : now(); }

bool TimerService::inCallback() { return ThreadRole::inTimerCallback(); }

TimerService::CallbackScope::CallbackScope(Nanos deadline)
    : savedDeadline(tlsDeadline) {
    tlsDeadline = deadline;
}

TimerService::CallbackScope::~CallbackScope() {
    tlsDeadline = savedDeadline;
}

} // namespace steploom
