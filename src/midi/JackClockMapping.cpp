#include "midi/JackClockMapping.h"

#include "audio/FrameTime.h"
#include "audio/SampleClock.h"

#include <jack/jack.h>

#include <algorithm>

namespace steploom {

void JackClockMapping::reset() {
    serverFrames.reset();
    next = count = 0;
}

std::int64_t JackClockMapping::cycleStart(jack_client_t* client) {
    return serverFrames.update(jack_last_frame_time(client));
}

Nanos JackClockMapping::clockTimeOf(jack_client_t* client, std::int64_t serverFrame, int jackRate) {
    const int rate = clock.sampleRate();
    if (const std::int64_t offset = clock.deviceFrameOffset();
        offset != SampleClock::NoDeviceFrameOffset && rate == jackRate) {
        count = 0;
        return nanosOfFrames(serverFrame - offset, rate);
    }
    // JACK's microseconds and the monotonic clock, read together, to put JACK's moments on
    // the clock the sample clock's estimates use.
    const Nanos jackNow = static_cast<Nanos>(jack_get_time()) * 1000;
    const Nanos monoNow = monotonicNow();
    const std::int64_t current = serverFrames.value();
    const auto low = static_cast<jack_nframes_t>(static_cast<std::uint64_t>(current));
    const Nanos jackWall =
        static_cast<Nanos>(jack_frames_to_time(client, low)) * 1000 + (monoNow - jackNow);
    const std::int64_t position = clock.position();
    const Nanos clockOfCurrent =
        nanosOfFrames(position, rate) + (jackWall - clock.wallTimeOfFrame(position));
    placements[static_cast<std::size_t>(next)] = clockOfCurrent - nanosOfFrames(current, jackRate);
    next = (next + 1) % Window;
    count = std::min(count + 1, Window);
    Nanos latest = placements[0];
    for (int i = 1; i < count; ++i)
        latest = std::max(latest, placements[static_cast<std::size_t>(i)]);
    return nanosOfFrames(serverFrame, jackRate) + latest;
}

} // namespace steploom
