// Small pieces of arithmetic the sound outputs share, kept apart so they are tested without a
// device: a 64-bit frame counter built from a device's wrapping 32-bit one, and the check that
// a callback came later than the device's buffer allowed.
// Each object belongs to one thread (the output's callback thread); the functions are pure.
#pragma once

#include "audio/FrameTime.h"
#include "audio/TimerService.h"

#include <cstdint>

namespace steploom {

// The 64-bit value congruent to `value` modulo 2^32 that lies nearest to `reference`: a 32-bit
// frame counter (JACK's, which wraps after about 27 hours at 44100 Hz) read beside a 64-bit
// frame it is known to be close to.
constexpr std::int64_t unwrapNear(std::int64_t reference, std::uint32_t value) {
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(reference));
    // The signed distance from the reference's low word to the value, in (-2^31, 2^31].
    const auto step = static_cast<std::int32_t>(value - low);
    return reference + step;
}

// A 32-bit frame counter made monotonic and 64-bit: each reading is taken as the nearest
// value to the one before, so the counter carries on across the wrap. The first reading is
// taken as it is.
class FrameCounter64 {
public:
    std::int64_t update(std::uint32_t value) {
        last = started ? unwrapNear(last, value) : static_cast<std::int64_t>(value);
        started = true;
        return last;
    }
    std::int64_t value() const { return last; }
    void reset() { started = false, last = 0; }

private:
    std::int64_t last = 0;
    bool started = false;
};

// A callback that comes later than the device's buffer allows is a gap in the sound, whether
// or not the device reports one. `allowance` is how long the device plays on from one callback
// without the next: its queued buffers.
class LateCallbackMeter {
public:
    void setAllowance(Nanos allowance) { limit = allowance; }
    void reset() { last = 0; }
    // True when this callback, at `now`, came later than the allowance after the one before.
    bool late(Nanos now) {
        const bool tooLate = last != 0 && limit > 0 && now - last > limit;
        last = now;
        return tooLate;
    }

private:
    Nanos last = 0;
    Nanos limit = 0;
};

} // namespace steploom
