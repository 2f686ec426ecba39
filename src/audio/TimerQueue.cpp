/*
 * Holds timer events in a fixed pool of slots, ordered by an indexed binary min-heap of slot
 * numbers. Each Event stores its heapPos, so remove and re-arm reach it directly. Free slots form
 * a stack. An id packs the slot's generation above 12 slot bits. The generation is bumped whenever
 * the slot is freed, so an old id no longer matches.
 */
#include "audio/TimerQueue.h"

#include <utility>

namespace steploom {

TimerQueue::TimerQueue() {
    // Filled in reverse so slot 0 is handed out first.
    for (int i = 0; i < Capacity; ++i)
        freeList[i] = Capacity - 1 - i;
    freeCount = Capacity;
}

TimerId TimerQueue::addAt(Nanos deadline, TimerFn fn, void* context, std::uint64_t user,
                          TimerPriority priority, TimerId alias) {
    // Period 0 marks an event armed at an exact moment; rebaseAll depends on this.
    return insert(deadline, 0, fn, context, user, false, priority, alias);
}

TimerId TimerQueue::add(Nanos base, int periodMs, TimerFn fn, void* context, std::uint64_t user,
                        bool periodic, TimerPriority priority, TimerId alias) {
    if (periodMs < 1)
        return 0;
    // For example, periodMs 5 gives 5,000,000 ns, and the first deadline is base + 5 ms.
    const Nanos period = static_cast<Nanos>(periodMs) * NanosPerMs;
    return insert(base + period, period, fn, context, user, periodic, priority, alias);
}

TimerId TimerQueue::insert(Nanos deadline, Nanos period, TimerFn fn, void* context,
                           std::uint64_t user, bool periodic, TimerPriority priority,
                           TimerId alias) {
    if (fn == nullptr || freeCount == 0)
        return 0;
    const int slot = freeList[--freeCount];
    Event& e = events[slot];
    e.period = period;
    e.deadline = deadline;
    e.order = nextOrder++;
    e.fn = fn;
    e.context = context;
    e.user = user;
    e.periodic = periodic;
    e.priority = priority;
    e.alias = alias;
    // The new slot joins at the heap's end and is sifted up from there.
    e.heapPos = count;
    heap[count] = slot;
    ++count;
    siftUp(count - 1);
    // For example, generation 1 in slot 3 gives id (1 << 12) | 3 = 4099. The generation is never
    // 0, so an id is never 0.
    return (e.generation << SlotBits) | static_cast<std::uint32_t>(slot);
}

int TimerQueue::slotOf(TimerId id) const {
    const int slot = static_cast<int>(id & (Capacity - 1));
    const Event& e = events[slot];
    // A freed slot has heapPos -1. A reused slot has a newer generation, so either way the id is
    // refused.
    if (e.heapPos < 0 || e.generation != (id >> SlotBits))
        return -1;
    return slot;
}

bool TimerQueue::remove(TimerId id) {
    const int slot = slotOf(id);
    if (slot < 0)
        return false;
    removeAt(events[slot].heapPos);
    return true;
}

void TimerQueue::rebaseAll(Nanos base) {
    for (int i = 0; i < count; ++i) {
        Event& e = events[heap[i]];
        if (e.period > 0)
            e.deadline = base + e.period;
        else if (e.deadline < base)
            e.deadline = base;
    }
    // Deadlines changed in no particular order, so the heap is rebuilt bottom-up from the last
    // parent.
    for (int i = count / 2 - 1; i >= 0; --i)
        siftDown(i);
}

bool TimerQueue::deadlineOf(TimerId id, Nanos& out) const {
    const int slot = slotOf(id);
    if (slot < 0) return false;
    out = events[slot].deadline;
    return true;
}

// Requires a non-empty queue.
Nanos TimerQueue::nextDeadline() const { return events[heap[0]].deadline; }

bool TimerQueue::popDue(Nanos t, Due& out) {
    if (count == 0)
        return false;
    const int slot = heap[0];
    Event& e = events[slot];
    if (e.deadline > t)
        return false;
    out.id = (e.generation << SlotBits) | static_cast<std::uint32_t>(slot);
    out.fn = e.fn;
    out.context = e.context;
    out.user = e.user;
    out.deadline = e.deadline;
    out.alias = e.alias;
    out.periodic = e.periodic;
    // A re-armed event takes a fresh order, so among equal deadlines it comes after events armed
    // before it. Its deadline only grew, so sifting down is enough.
    if (e.periodic) {
        e.deadline += e.period;
        e.order = nextOrder++;
        siftDown(0);
    } else {
        removeAt(0);
    }
    return true;
}

bool TimerQueue::before(int a, int b) const {
    const Event& x = events[heap[a]];
    const Event& y = events[heap[b]];
    if (x.deadline != y.deadline)
        return x.deadline < y.deadline;
    // Release is declared first, so it compares below Normal.
    if (x.priority != y.priority)
        return x.priority < y.priority;
    return x.order < y.order;
}

// Keeps every moved slot's heapPos in step with the heap.
void TimerQueue::swapAt(int i, int j) {
    std::swap(heap[i], heap[j]);
    events[heap[i]].heapPos = i;
    events[heap[j]].heapPos = j;
}

void TimerQueue::siftUp(int i) {
    while (i > 0) {
        const int parent = (i - 1) / 2;
        if (!before(i, parent))
            break;
        swapAt(i, parent);
        i = parent;
    }
}

void TimerQueue::siftDown(int i) {
    for (;;) {
        const int l = 2 * i + 1;
        const int r = l + 1;
        int best = i;
        if (l < count && before(l, best))
            best = l;
        if (r < count && before(r, best))
            best = r;
        if (best == i)
            return;
        swapAt(i, best);
        i = best;
    }
}

// The last element fills the hole, and the shrunken heap is then repaired around it.
void TimerQueue::removeAt(int heapIndex) {
    const int slot = heap[heapIndex];
    const int last = count - 1;
    if (heapIndex != last) {
        swapAt(heapIndex, last);
    }
    --count;
    Event& e = events[slot];
    e.heapPos = -1;
    // The generation wraps within 19 bits (31 minus 12 slot bits) and skips 0, so ids stay below
    // AliasBit. For example, 524287 wraps to 1.
    e.generation = (e.generation + 1) & ((1u << (31 - SlotBits)) - 1);
    if (e.generation == 0)
        e.generation = 1;
    freeList[freeCount++] = slot;
    // This holds only when a different element was moved into the hole. It may belong above or
    // below, so both sifts run.
    if (heapIndex < count) {
        const int moved = heap[heapIndex];
        siftUp(heapIndex);
        // siftUp may have moved it, so its current heapPos is read again.
        siftDown(events[moved].heapPos);
    }
}

} // namespace steploom
