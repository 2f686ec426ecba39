// Timer events for the sequencers and the note-release slots.
//
// An event fires first one period after it is created and then every period; a periodic event
// is re-armed at deadline + period, so it never drifts. Callbacks run on the service's timer
// thread (RealTimerService) or on the thread that calls advance() (VirtualTimerService). An event
// may kill itself from inside its callback; killEvent() from any other thread returns only once
// that event's callback is no longer running, so a stopped sequencer sends nothing afterwards.
//
// Time is in nanoseconds on the service's own clock: the monotonic clock for the real service,
// virtual time starting at 0 for the virtual one. stamp() is the time to put on a sound event:
// inside a callback the scheduled deadline of the event being run (not the moment the thread
// woke up), elsewhere now(). Events are held in a fixed pool: creating one never allocates.
#pragma once

#include <cstdint>

namespace steploom {

using Nanos = std::int64_t;
using TimerId = std::uint32_t; // 0 = no event / creation failed

constexpr Nanos NanosPerMs = 1'000'000;

using TimerFn = void (*)(void* context, TimerId id, std::uint64_t user);

// Order of events due at the same moment: Release events fire before Normal ones, so a note's
// release lands before the next step's note-on of the same key instead of cutting it.
enum class TimerPriority { Release, Normal };

class TimerService {
public:
    virtual ~TimerService() = default;

    // timeSetEvent: periodMs >= 1. Returns 0 when the event cannot be created.
    virtual TimerId setEvent(int periodMs, TimerFn fn, void* context, std::uint64_t user,
                             bool periodic, TimerPriority priority = TimerPriority::Normal) = 0;
    // timeKillEvent: unknown or already killed ids are ignored.
    virtual void killEvent(TimerId id) = 0;
    // Removes every pending event whose callback context is `context`, for an owner that is
    // going away: once it returns, no callback with that context runs again.
    virtual void cancelEvents(const void* context) = 0;
    virtual Nanos now() const = 0;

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
        bool savedInside;
    };
    // Base time for a new event: the running event's deadline inside a callback, else now().
    Nanos baseForNewEvent() const { return stamp(); }
};

} // namespace steploom
