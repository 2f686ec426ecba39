// The audio thread's pending timed events, earliest first (then in arrival order), in a fixed
// array: push and pop never allocate. Audio thread only.
#pragma once

#include "platform/TimedEvent.h"

#include <algorithm>
#include <array>

namespace steploom {

template <int CapacityN> class TimedEventHeap {
public:
    static constexpr int Capacity = CapacityN;

    bool empty() const { return count == 0; }
    bool full() const { return count == Capacity; }
    int size() const { return count; }
    const TimedEvent& top() const { return items[0]; }

    void push(const TimedEvent& e) {
        items[count++] = e;
        std::push_heap(items.begin(), items.begin() + count, later);
    }
    void pop() {
        std::pop_heap(items.begin(), items.begin() + count, later);
        --count;
    }

private:
    static bool later(const TimedEvent& a, const TimedEvent& b) {
        return a.when != b.when ? a.when > b.when : a.order > b.order;
    }

    std::array<TimedEvent, Capacity> items{};
    int count = 0;
};

} // namespace steploom
