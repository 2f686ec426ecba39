// The audio thread's pending timed events, earliest first (then in arrival order), in a fixed
// array: push and pop never allocate. Audio thread only.
#pragma once

#include "audio/TimedEvent.h"

#include <array>

namespace steploom {

// A binary min-heap laid out in the array: the children of index i are at 2i+1 and 2i+2, and
// items[0] is always the earliest.
template <int CapacityN> class TimedEventHeap {
public:
    static constexpr int Capacity = CapacityN;

    bool empty() const { return count == 0; }
    bool full() const { return count == Capacity; }
    int size() const { return count; }
    // Valid only when not empty.
    const TimedEvent& top() const { return items[0]; }

    // The caller must check full() first. Parents are moved down into the hole, and e is written
    // once at its final place instead of being swapped step by step.
    void push(const TimedEvent& e) {
        int i = count++;
        while (i > 0) {
            const int parent = (i - 1) / 2;
            if (!before(e, items[parent]))
                break;
            items[i] = items[parent];
            i = parent;
        }
        items[i] = e;
    }
    void pop() {
        // Requires a non-empty heap. The last item fills the root's hole and is sifted down toward
        // the earlier of the two children.
        const TimedEvent last = items[--count];
        int i = 0;
        for (;;) {
            int child = 2 * i + 1;
            if (child >= count)
                break;
            if (child + 1 < count && before(items[child + 1], items[child]))
                ++child;
            if (!before(items[child], last))
                break;
            items[i] = items[child];
            i = child;
        }
        // When the heap has just become empty, the popped item was the last one, so there is
        // nothing to write back.
        if (count > 0)
            items[i] = last;
    }

private:
    // Equal times fall back to arrival order, so events sent together keep their sequence.
    static bool before(const TimedEvent& a, const TimedEvent& b) {
        return a.when != b.when ? a.when < b.when : a.order < b.order;
    }

    std::array<TimedEvent, Capacity> items{};
    int count = 0;
};

} // namespace steploom
