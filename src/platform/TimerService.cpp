/*
 * Thread-local flags tell stamp() and inCallback() whether the calling thread is inside a
 * callback. CallbackScope saves the previous values and restores them, so nested scopes unwind
 * correctly.
 */
#include "platform/TimerService.h"

namespace steploom {

namespace {
thread_local Nanos tlsDeadline = 0;
thread_local bool tlsInside = false;
} // namespace

Nanos TimerService::stamp() const { return tlsInside ? tlsDeadline : now(); }

bool TimerService::inCallback() { return tlsInside; }

TimerService::CallbackScope::CallbackScope(Nanos deadline)
    : savedDeadline(tlsDeadline), savedInside(tlsInside) {
    tlsDeadline = deadline;
    tlsInside = true;
}

TimerService::CallbackScope::~CallbackScope() {
    tlsDeadline = savedDeadline;
    tlsInside = savedInside;
}

} // namespace steploom
