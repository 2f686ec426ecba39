// A bounded lock-free queue with any number of producers and one consumer (after D. Vyukov's
// bounded MPMC queue). The cells are allocated once, at construction; push and pop never
// allocate, lock or wait. A full queue refuses the item (push returns false).
//
// Threads: push from any thread; pop from one consumer thread at a time (the audio thread,
// or the UI thread for the queues that hand objects back to it).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace steploom {

template <typename T> class BoundedMpscQueue {
    static_assert(std::is_trivially_copyable_v<T>, "items are copied in and out of the cells");

public:
    // capacity is rounded up to a power of two.
    explicit BoundedMpscQueue(std::size_t capacity)
        : mask(roundUp(capacity) - 1), cells(std::make_unique<Cell[]>(mask + 1)) {
        for (std::size_t i = 0; i <= mask; ++i)
            cells[i].sequence.store(i, std::memory_order_relaxed);
    }
    BoundedMpscQueue(const BoundedMpscQueue&) = delete;
    BoundedMpscQueue& operator=(const BoundedMpscQueue&) = delete;

    std::size_t capacity() const { return mask + 1; }

    // `position`, when given, receives the item's place in the queue's order: the number of
    // items pushed before it (so it has been popped once pop() has taken position + 1 items).
    bool push(const T& item, std::size_t* position = nullptr) {
        std::size_t pos = enqueuePos.load(std::memory_order_relaxed);
        Cell* cell;
        for (;;) {
            cell = &cells[pos & mask];
            const std::size_t seq = cell->sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos);
            if (diff == 0) {
                if (enqueuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                    break;
            } else if (diff < 0) {
                return false; // full
            } else {
                pos = enqueuePos.load(std::memory_order_relaxed);
            }
        }
        cell->value = item;
        cell->sequence.store(pos + 1, std::memory_order_release);
        if (position != nullptr) *position = pos;
        return true;
    }

    // Takes the oldest item. False when empty, or when the oldest producer has claimed its cell
    // but not finished writing it (the item is then taken by a later pop).
    bool pop(T& out) {
        Cell& cell = cells[dequeuePos & mask];
        const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
        if (static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(dequeuePos + 1) < 0)
            return false;
        out = cell.value;
        cell.sequence.store(dequeuePos + mask + 1, std::memory_order_release);
        ++dequeuePos;
        return true;
    }

private:
    struct Cell {
        std::atomic<std::size_t> sequence{0};
        T value{};
    };

    static std::size_t roundUp(std::size_t n) {
        std::size_t p = 2;
        while (p < n)
            p <<= 1;
        return p;
    }

    const std::size_t mask;
    std::unique_ptr<Cell[]> cells;
    alignas(64) std::atomic<std::size_t> enqueuePos{0};
    alignas(64) std::size_t dequeuePos = 0;
};

} // namespace steploom
