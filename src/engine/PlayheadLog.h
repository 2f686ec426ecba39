// Where the pattern sequencer has been: the deadline and row of its last steps, so that the
// main window can show the step being heard, which lags the step being sent by the output's
// latency and the sample clock's look-ahead. The step tick records each step it plays (audio
// thread: a few relaxed atomic stores, no lock, no allocation); the window looks up the step
// whose deadline is the latest at or before the time being heard (UI thread). Each slot is a
// small seqlock, so a reader never pairs one step's time with another step's row.
#pragma once

#include "audio/TimerService.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace steploom {

class PlayheadLog {
public:
    static constexpr int Entries = 32; // more steps than a second of look-ahead at tempo 240

    // Audio thread: step `row` (0..1599) sounds from `when`.
    void record(Nanos when, int row) {
        const std::uint32_t i = head.load(std::memory_order_relaxed);
        Entry& s = entries[i % Entries];
        const std::uint32_t seq = s.seq.load(std::memory_order_relaxed);
        // Odd while being written; the release stores keep the odd mark ahead of the values.
        s.seq.store(seq + 1, std::memory_order_relaxed);
        s.when.store(when, std::memory_order_release);
        s.row.store(row, std::memory_order_release);
        s.seq.store(seq + 2, std::memory_order_release);
        head.store(i + 1, std::memory_order_release);
    }

    // Any thread: the row of the latest step recorded at or before `heard`, or -1 when none
    // (nothing played yet, or every step kept is still ahead of what is heard).
    int rowHeardAt(Nanos heard) const {
        const std::uint32_t h = head.load(std::memory_order_acquire);
        Nanos bestWhen = -1;
        int best = -1;
        for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(Entries) && k < h; ++k) {
            const Entry& s = entries[(h - 1 - k) % Entries];
            const std::uint32_t before = s.seq.load(std::memory_order_acquire);
            if (before & 1u) continue;
            // Acquire loads: the second look at the sequence cannot move ahead of them.
            const Nanos when = s.when.load(std::memory_order_acquire);
            const int row = s.row.load(std::memory_order_acquire);
            if (s.seq.load(std::memory_order_acquire) != before) continue;
            if (when <= heard && when > bestWhen) {
                bestWhen = when;
                best = row;
            }
        }
        return best;
    }

    // UI thread, when playback stops: forget the steps (the next playback starts afresh).
    void clear() {
        for (Entry& s : entries)
            s.when.store(-1, std::memory_order_relaxed);
    }

private:
    struct Entry {
        std::atomic<std::uint32_t> seq{0};
        std::atomic<Nanos> when{-1};
        std::atomic<int> row{-1};
    };
    std::array<Entry, Entries> entries{};
    std::atomic<std::uint32_t> head{0};
};

} // namespace steploom
