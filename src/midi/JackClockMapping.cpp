/*
 * Maps JACK server frames onto sample-clock nanoseconds. When the rates match, it uses the device
 * frame offset exactly; otherwise it uses paired wall-clock readings smoothed by PlacementFilter.
 * cycleStart must run first in each cycle, since clockTimeOf reads the server frame it stored.
 */
#include "midi/JackClockMapping.h"

#include "audio/FrameTime.h"
#include "audio/SampleClock.h"

#include <jack/jack.h>

#include <algorithm>

namespace steploom {

Nanos PlacementFilter::add(Nanos reading) {
    readings[static_cast<std::size_t>(next)] = reading;
    next = (next + 1) % Window;
    count = std::min(count + 1, Window);
    // Only the count filled slots are copied, so nth_element reorders the copy and not the ring;
    // an even count takes the upper middle (count 4 gives index 2).
    std::copy_n(readings.begin(), count, sorted.begin());
    const auto middle = sorted.begin() + count / 2;
    std::nth_element(sorted.begin(), middle, sorted.begin() + count);
    const Nanos median = *middle;
    const Nanos move = median - placement;
    // With placement 0, a median of 30 us after warm-up moves it by 5 us, while a 25 ms median is
    // taken whole.
    if (count <= WarmUp || move > Leap || move < -Leap)
        placement = median;
    else
        placement += std::clamp(move, -MaxSlew, MaxSlew);
    return placement;
}

void JackClockMapping::reset() {
    serverFrames.reset();
    placement.reset();
}

std::int64_t JackClockMapping::cycleStart(jack_client_t* client) {
    return serverFrames.update(jack_last_frame_time(client));
}

Nanos JackClockMapping::clockTimeOf(jack_client_t* client, std::int64_t serverFrame, int jackRate) {
    const int rate = clock.sampleRate();
    if (const std::int64_t offset = clock.deviceFrameOffset();
        offset != SampleClock::NoDeviceFrameOffset && rate == jackRate) {
        // Resetting here makes a later return to the wall-clock path begin a fresh warm-up.
        placement.reset();
        return nanosOfFrames(serverFrame - offset, rate);
    }
    // JACK's microseconds and the monotonic clock, read together (JACK's between two readings
    // of the other), to put JACK's moments on the clock the sample clock's estimates use.
    const Nanos before = monotonicNow();
    const Nanos jackNow = static_cast<Nanos>(jack_get_time()) * 1000;
    // Midpoint of the two readings around jack_get_time.
    const Nanos monoNow = before + (monotonicNow() - before) / 2;
    const std::int64_t current = serverFrames.value();
    const auto low = static_cast<jack_nframes_t>(static_cast<std::uint64_t>(current));
    const Nanos jackWall =
        static_cast<Nanos>(jack_frames_to_time(client, low)) * 1000 + (monoNow - jackNow);
    const std::int64_t position = clock.position();
    const Nanos clockOfCurrent =
        nanosOfFrames(position, rate) + (jackWall - clock.wallTimeOfFrame(position));
    return nanosOfFrames(serverFrame, jackRate) +
           placement.add(clockOfCurrent - nanosOfFrames(current, jackRate));
}

} // namespace steploom
