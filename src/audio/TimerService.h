// Timer events for the sequencers and the note-release slots.
//
// An event fires first one period after it is created and then every period; a periodic event
// is re-armed at deadline + period, so it never drifts. Two services implement it: the
// SampleClock, whose callbacks run on the sound output's audio thread (or the thread of an
// offline render) as each buffer is rendered, and the VirtualTimerService of the tests, whose
// callbacks run on the thread that calls advance(). An event may kill itself from inside its
// callback. A kill from another thread keeps the event from firing in any buffer after the one
// being rendered; cancelEvents() returns only once no callback of its context runs any more, so
// an owner that is going away is never called again.
//
// Time is in nanoseconds on the service's own clock: the frames the output has rendered for
// the SampleClock, virtual time starting at 0 for the virtual one. stamp() is the time to put
// on a sound event: inside a callback the scheduled deadline of the event being run (not the
// moment the thread woke up), elsewhere now(). Events are held in a fixed pool: creating one
// never allocates.
#pragma once

#include "system/ThreadRole.h"

#include <cstdint>

namespace steploom {

using Nanos = std::int64_t;
using TimerId = std::uint32_t; // 0 = no event / creation failed

constexpr Nanos NanosPerMs = 1'000'000;

using TimerFn = void (*)(void* context, TimerId id, std::uint64_t user);

// Order of events due at the same moment: Release events fire before Normal ones, so a note's
// release lands before the next step's note-on of the same key instead of cutting it.
enum class TimerPriority { Release, Normal };

// Called by a timer service on its clock thread at the start of each buffer, before any event
// of that buffer fires, with the stretch of time the buffer hands out: [from, to), `from` the
// first moment not yet rendered (the buffer's start) and `to` the moment up to which events
// fire in this buffer (its end plus the look-ahead). Consecutive stretches overlap by the
// look-ahead: what was found in the overlap last time must not be acted on again, and what is
// found there only now (an outside transport that started on this buffer's first frame) can
// still be armed on its exact moment. Lets a follower of an outside beat grid arm one-shot
// events (setEventAt) on the exact moments of the grid's steps just before they are due.
// Never allocates, locks, logs or waits.
class ClockHook {
public:
    virtual void bufferStarting(Nanos from, Nanos to) = 0;

protected:
    ~ClockHook() = default;
};

class TimerService {
public:
    virtual ~TimerService() = default;

    // timeSetEvent: periodMs >= 1. Returns 0 when the event cannot be created.
    virtual TimerId setEvent(int periodMs, TimerFn fn, void* context, std::uint64_t user,
                             bool periodic, TimerPriority priority = TimerPriority::Normal) = 0;
    // Like setEvent, but in phase with the pending event `leader` (any thread, like setEvent):
    // the new event first fires on the leader's next deadline and then every periodMs. When the
    // leader is not pending (any more) it counts from now, as setEvent does. Lets an event
    // started a little later than another (the MIDI clock after the step timer) share its grid.
    virtual TimerId setEventInPhase(TimerId leader, int periodMs, TimerFn fn, void* context,
                                    std::uint64_t user, bool periodic,
                                    TimerPriority priority = TimerPriority::Normal) = 0;
    // A one-shot event at an exact moment on the service's clock (not rounded to a whole
    // millisecond): the step of an outside beat grid. Any thread, like setEvent; a deadline
    // already past fires at the next chance (counted late by the sample clock). Returns 0 when
    // the event cannot be created.
    virtual TimerId setEventAt(Nanos deadline, TimerFn fn, void* context, std::uint64_t user,
                               TimerPriority priority = TimerPriority::Normal) = 0;
    // UI thread: the hook called at the start of each buffer (nullptr = none). Once it returns,
    // the clock no longer calls the previous hook.
    virtual void setClockHook(ClockHook* hook) = 0;
    // timeKillEvent: unknown or already killed ids are ignored.
    virtual void killEvent(TimerId id) = 0;
    // Removes every pending event whose callback context is `context`, for an owner that is
    // going away: once it returns, no callback with that context runs again.
    virtual void cancelEvents(const void* context) = 0;
    virtual Nanos now() const = 0;

    // A callback that had to leave out sound it should have sent (a step row that could not be
    // read whole): counted with the service's dropped events. Any thread; never blocks.
    virtual void countDroppedEvent() = 0;

    // Finest period the service offers, in ms (TimerResolution).
    int resolution() const { return 1; }

    // Deadline of the event whose callback runs on this thread, or now() outside callbacks.
    Nanos stamp() const;
    // True while a timer callback runs on the calling thread.
    static bool inCallback();

protected:
    // Marks the calling thread as running the callback of an event with this deadline.
    class CallbackScope {
    public:
        explicit CallbackScope(Nanos deadline);
        ~CallbackScope();
        CallbackScope(const CallbackScope&) = delete;
        CallbackScope& operator=(const CallbackScope&) = delete;

    private:
        Nanos savedDeadline;
        ThreadRole::TimerCallbackScope role;
    };
    // Base time for a new event: the running event's deadline inside a callback, else now().
    Nanos baseForNewEvent() const { return stamp(); }
};

} // namespace steploom
