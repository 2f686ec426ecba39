/*
 * Turns an event's wall-clock arrival into a sample-clock time: the frame heard at arrival, plus a
 * lead that only grows, rounded up to whole blocks.
 */
#include "midi/ArrivalStamp.h"

#include "audio/FrameTime.h"
#include "audio/SampleClock.h"

#include <algorithm>
#include <cmath>

namespace steploom {

Nanos ArrivalStamp::stamp(const SampleClock& clock, Nanos wall) {
    const int rate = clock.sampleRate();
    const std::int64_t position = clock.position();
    // The clock's mapping is linear: the frame heard at `wall`, to the nanosecond.
    const Nanos heard = nanosOfFrames(position, rate) + (wall - clock.wallTimeOfFrame(position));
    const Nanos horizon = nanosOfFrames(clock.horizonFrame(), rate);
    if (horizon > heard) {
        const std::int64_t behind = framesIn(horizon - heard, rate);
        constexpr std::int64_t Block = SampleClock::LookaheadFrames;
        // With a 64-frame block, 100 frames behind gives a lead of 128, and a later smaller lag
        // keeps 128.
        lead = std::max(lead, (behind + Block - 1) / Block * Block);
    }
    return heard + nanosOfFrames(lead, rate);
}

} // namespace steploom
