/*
 * Places a queued item's time stamp on the sample clock's frames, at the clock's own rate.
 */
#include "midi/TimedMidiPort.h"

#include "audio/FrameTime.h"
#include "audio/SampleClock.h"

namespace steploom {

std::int64_t TimedMidiPort::frameOf(const Item& item) const {
    return frameAt(item.when, clock->sampleRate());
}

} // namespace steploom
