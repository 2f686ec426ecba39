/*
 * Runs timers on virtual time. advanceTo first hands the hook the new stretch, then pops the due
 * events from the TimerQueue in deadline order. Each callback runs under a CallbackScope, with
 * now() moved to its deadline.
 */
#include "audio/VirtualTimerService.h"

namespace steploom {

TimerId VirtualTimerService::setEvent(int periodMs, TimerFn fn, void* context,
                                      std::uint64_t user, bool periodic, TimerPriority priority) {
    return queue.add(baseForNewEvent(), periodMs, fn, context, user, periodic, priority);
}

TimerId VirtualTimerService::setEventInPhase(TimerId leader, int periodMs, TimerFn fn,
                                             void* context, std::uint64_t user, bool periodic,
                                             TimerPriority priority) {
    Nanos next = 0;
    if (periodMs >= 1 && queue.deadlineOf(leader, next))
        return queue.add(next - static_cast<Nanos>(periodMs) * NanosPerMs, periodMs, fn, context,
                         user, periodic, priority);
    return setEvent(periodMs, fn, context, user, periodic, priority);
}

void VirtualTimerService::killEvent(TimerId id) { queue.remove(id); }

void VirtualTimerService::advanceTo(Nanos t) {
    // The stretch ends at t + 1 because events due exactly at t fire. It is skipped when the
    // stretch would be empty.
    if (hook != nullptr && t + 1 > hookedUntil) {
        hook->bufferStarting(hookedUntil, t + 1);
        hookedUntil = t + 1;
    }
    TimerQueue::Due due;
    while (queue.popDue(t, due)) {
        // now() never moves backward, even for a deadline already past.
        if (due.deadline > current)
            current = due.deadline;
        CallbackScope scope(due.deadline);
        due.fn(due.context, due.id, due.user);
    }
    if (t > current)
        current = t;
}

} // namespace steploom
