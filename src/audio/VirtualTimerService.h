// A timer service on virtual time, for tests and offline rendering: nothing fires until
// advance()/advanceTo() is called, and then every due event fires on the calling thread in
// deadline order, with now() set to that event's deadline while it runs.
// Single-threaded: call it from one thread only.
#pragma once

#include "audio/TimerQueue.h"
#include "audio/TimerService.h"

namespace steploom {

class VirtualTimerService final : public TimerService {
public:
    TimerId setEvent(int periodMs, TimerFn fn, void* context, std::uint64_t user, bool periodic,
                     TimerPriority priority = TimerPriority::Normal) override;
    TimerId setEventInPhase(TimerId leader, int periodMs, TimerFn fn, void* context,
                            std::uint64_t user, bool periodic,
                            TimerPriority priority = TimerPriority::Normal) override;
    TimerId setEventAt(Nanos deadline, TimerFn fn, void* context, std::uint64_t user,
                       TimerPriority priority = TimerPriority::Normal) override {
        return queue.addAt(deadline, fn, context, user, priority);
    }
    // The hook is called at the start of each advanceTo(t) with [the previous call's end,
    // t + 1 ns), before the events due up to t fire.
    void setClockHook(ClockHook* h) override {
        hook = h;
        hookedUntil = current;
    }
    void killEvent(TimerId id) override;
    void cancelEvents(const void* context) override {
        queue.removeContext(context, [](TimerId) {});
    }
    Nanos now() const override { return current; }
    void countDroppedEvent() override { ++dropped; }
    int droppedCount() const { return dropped; }

    // Fires every event due up to and including t (t not before now()), then sets now() = t.
    void advanceTo(Nanos t);
    void advance(int ms) { advanceTo(current + ms * NanosPerMs); }
    bool hasPending() const { return !queue.empty(); }
    Nanos nextDeadline() const { return queue.nextDeadline(); }
    int pendingCount() const { return queue.size(); }

private:
    TimerQueue queue;
    Nanos current = 0;
    Nanos hookedUntil = 0;
    ClockHook* hook = nullptr;
    int dropped = 0;
};

} // namespace steploom
