/*
 * Runs one worker thread, started by the constructor. It waits on a condition variable until the
 * earliest deadline in a mutex-guarded TimerQueue comes due. It then pops each due event and runs
 * its callback with the mutex released. runningId and callbackDone let killEvent wait out a
 * callback in progress. quit plus a notify ends the thread in the destructor.
 */
#include "platform/RealTimerService.h"

#include <chrono>

namespace steploom {

// thread is the last member, so the mutex, queue and flags exist before run() starts.
RealTimerService::RealTimerService() : thread([this] { run(); }) {}

RealTimerService::~RealTimerService() {
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    wake.notify_all();
    thread.join();
}

Nanos RealTimerService::now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TimerId RealTimerService::setEvent(int periodMs, TimerFn fn, void* context, std::uint64_t user,
                                   bool periodic, TimerPriority priority) {
    // This is read before taking the lock. Inside a callback it is that event's deadline, so
    // chained events do not drift.
    const Nanos base = baseForNewEvent();
    TimerId id;
    {
        std::lock_guard lock(mutex);
        id = queue.add(base, periodMs, fn, context, user, periodic, priority);
    }
    // A callback runs on the timer thread itself, which re-reads the queue afterwards, so there is
    // no waiter to wake.
    if (id != 0 && !inCallback())
        wake.notify_all();
    return id;
}

void RealTimerService::killEvent(TimerId id) {
    std::unique_lock lock(mutex);
    queue.remove(id);
    // On the timer thread runningId is the caller's own callback, so waiting here would never end.
    if (std::this_thread::get_id() == thread.get_id())
        return;
    callbackDone.wait(lock, [&] { return runningId != id; });
}

void RealTimerService::run() {
    std::unique_lock lock(mutex);
    while (!quit) {
        if (queue.empty()) {
            wake.wait(lock);
            continue;
        }
        const Nanos deadline = queue.nextDeadline();
        const Nanos t = now();
        if (deadline > t) {
            const auto until = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline));
            // A new earlier event or a spurious wake ends the wait early; the loop then recomputes
            // the deadline.
            wake.wait_until(lock, until);
            continue;
        }
        TimerQueue::Due due;
        // When nothing turns out to be due, the loop simply goes round again.
        if (!queue.popDue(t, due))
            continue;
        runningId = due.id;
        lock.unlock();
        {
            // While the callback runs, stamp() on this thread returns the event's scheduled
            // deadline.
            CallbackScope scope(due.deadline);
            due.fn(due.context, due.id, due.user);
        }
        lock.lock();
        runningId = 0;
        // This releases any killEvent caller waiting for this callback to finish.
        callbackDone.notify_all();
    }
}

} // namespace steploom
