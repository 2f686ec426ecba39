// Conversions between the sample clock's frames and nanoseconds, and the monotonic wall clock.
// `rate` is the frames a second of the clock in question (the output's own rate: 44100, 48000,
// 88200 or 96000). Any thread; pure arithmetic, split so that it cannot overflow for any time
// the program can reach.
#pragma once

#include "audio/TimerService.h"

#include <chrono>
#include <cstdint>

namespace steploom {

inline constexpr std::int64_t NanosPerSecond = 1'000'000'000;

// Start of frame `frame` in nanoseconds (rounded down).
constexpr Nanos nanosOfFrames(std::int64_t frame, std::int64_t rate) {
    return frame / rate * NanosPerSecond + frame % rate * NanosPerSecond / rate;
}

// The frame a moment falls on: t x rate / 1e9 rounded to nearest (ties up).
constexpr std::int64_t frameAt(Nanos t, std::int64_t rate) {
    std::int64_t q = t / NanosPerSecond;
    std::int64_t r = t % NanosPerSecond;
    if (r < 0) {
        r += NanosPerSecond;
        --q;
    }
    return q * rate + (r * rate + NanosPerSecond / 2) / NanosPerSecond;
}

// Frames in a duration, rounded up.
constexpr std::int64_t framesIn(Nanos duration, std::int64_t rate) {
    return duration / NanosPerSecond * rate +
           (duration % NanosPerSecond * rate + NanosPerSecond - 1) / NanosPerSecond;
}

// Whole frames in a duration (rounded down).
constexpr std::int64_t wholeFramesIn(Nanos duration, std::int64_t rate) {
    return duration / NanosPerSecond * rate + duration % NanosPerSecond * rate / NanosPerSecond;
}

// The monotonic wall clock in nanoseconds.
inline Nanos monotonicNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace steploom
