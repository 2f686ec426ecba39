// A hand-over queue that counts what it loses: a BoundedMpscQueue whose push never fails
// loudly. A full queue drops the item and counts it, so a producer on a real-time thread (the
// audio thread, a MIDI input thread) never waits and the consumer can tell that items were
// lost. The engine's mailbox and the MIDI input queue are built on it.
//
// Threads: push from any thread; take from one consumer thread at a time (the UI thread);
// dropped() from any thread. push and take never allocate, lock or wait.
#pragma once

#include "system/BoundedMpscQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace steploom {

template <typename T> class CountingQueue {
public:
    // capacity is rounded up to a power of two.
    explicit CountingQueue(std::size_t capacity) : queue(capacity) {}
    CountingQueue(const CountingQueue&) = delete;
    CountingQueue& operator=(const CountingQueue&) = delete;

    // Any thread. False when the queue was full: the item is dropped and counted.
    bool push(const T& item) {
        if (queue.push(item)) return true;
        lost.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // The consumer thread: the oldest item, false when there is none.
    bool take(T& out) { return queue.pop(out); }
    // Items dropped so far because the queue was full.
    std::uint64_t dropped() const { return lost.load(std::memory_order_relaxed); }
    std::size_t capacity() const { return queue.capacity(); }

private:
    BoundedMpscQueue<T> queue;
    std::atomic<std::uint64_t> lost{0};
};

} // namespace steploom
