// The pending timer events of one timer service: a fixed pool of events ordered by deadline
// (then by priority and creation order, so events due at the same time fire releases first and
// otherwise in the order they were armed).
// Not thread-safe: the owning service guards it. Never allocates after construction.
#pragma once

#include "audio/TimerService.h"

#include <array>
#include <cstdint>

namespace steploom {

class TimerQueue {
public:
    static constexpr int Capacity = 4096;

    struct Due {
        TimerId id;
        TimerFn fn;
        void* context;
        std::uint64_t user;
        Nanos deadline;
        TimerId alias; // the id its creator was given, when that differs from id (else 0)
        bool periodic;
    };

    TimerQueue();

    // Ids this queue hands out stay below this bit, so a service may give its own ids (aliases)
    // above it.
    static constexpr TimerId AliasBit = 0x8000'0000u;

    // Arms an event due at base + period. Returns 0 when the pool is full or the period < 1.
    // `alias` is reported with the event when it is due (see Due::alias).
    TimerId add(Nanos base, int periodMs, TimerFn fn, void* context, std::uint64_t user,
                bool periodic, TimerPriority priority = TimerPriority::Normal, TimerId alias = 0);
    // Arms a one-shot event due at `deadline` exactly. Returns 0 when the pool is full.
    TimerId addAt(Nanos deadline, TimerFn fn, void* context, std::uint64_t user,
                  TimerPriority priority = TimerPriority::Normal, TimerId alias = 0);
    // Removes a pending event; false when the id is not pending.
    bool remove(TimerId id);
    // Removes every pending event whose callback context is `context`; calls onRemoved(alias)
    // for each removed event that had an alias.
    template <typename F> void removeContext(const void* context, F&& onRemoved) {
        for (int slot = 0; slot < Capacity; ++slot) {
            const Event& e = events[slot];
            if (e.heapPos < 0 || e.context != context)
                continue;
            const TimerId alias = e.alias;
            removeAt(e.heapPos);
            if (alias != 0)
                onRemoved(alias);
        }
    }
    // Moves every pending event to base + its period, as if each had been armed at `base`
    // (the clock holding its events until the synth can sound); an event armed at an exact
    // moment (addAt) moves to `base` when that moment is earlier, else stays.
    void rebaseAll(Nanos base);
    // The next deadline of a pending event; false when the id is not pending.
    bool deadlineOf(TimerId id, Nanos& out) const;
    bool empty() const { return count == 0; }
    int size() const { return count; }
    // Deadline of the earliest event; only meaningful when not empty.
    Nanos nextDeadline() const;
    // Takes the earliest event if it is due at or before t. A periodic event is re-armed at
    // deadline + period before it is returned; a one-shot event leaves the queue.
    bool popDue(Nanos t, Due& out);

private:
    // Takes a free slot for an event due at `deadline` (period 0: armed at an exact moment).
    TimerId insert(Nanos deadline, Nanos period, TimerFn fn, void* context, std::uint64_t user,
                   bool periodic, TimerPriority priority, TimerId alias);

    struct Event {
        Nanos deadline = 0;
        std::uint64_t order = 0;
        Nanos period = 0;
        TimerFn fn = nullptr;
        void* context = nullptr;
        std::uint64_t user = 0;
        TimerId alias = 0;
        std::uint32_t generation = 1;
        int heapPos = -1; // -1 = free
        TimerPriority priority = TimerPriority::Normal;
        bool periodic = false;
    };

    static constexpr std::uint32_t SlotBits = 12;
    static_assert((1 << SlotBits) == Capacity);

    bool before(int a, int b) const;
    void swapAt(int i, int j);
    void siftUp(int i);
    void siftDown(int i);
    void removeAt(int heapIndex);
    int slotOf(TimerId id) const;

    std::array<Event, Capacity> events{};
    std::array<int, Capacity> heap{};
    std::array<int, Capacity> freeList{};
    int freeCount = 0;
    int count = 0;
    std::uint64_t nextOrder = 0;
};

} // namespace steploom
