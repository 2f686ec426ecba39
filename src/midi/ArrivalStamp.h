// Places a MIDI event that arrives through the ALSA sequencer on the sample clock, from the
// wall-clock moment it arrived (the clock's wall-time mapping: the frame heard at that moment),
// so that the clocks of a steady sender stay steady on the sample clock even when the sound
// output's callbacks come in bursts. The frame heard at arrival lies behind the clock's horizon
// by the output's latency (what is rendered is heard later); the largest such lead seen so far,
// rounded up to a 64-frame synth block, is added, so a stamp falls where a JACK event of the
// same moment would: on the frames the output renders about now. The lead only grows, so
// a steady stream keeps its spacing once the first events have been seen.
// One per input thread; never allocates, locks or waits.
#pragma once

#include "audio/TimerService.h"

#include <cstdint>

namespace steploom {

class SampleClock;

class ArrivalStamp {
public:
    // The input thread: the stamp of an event arriving at wall time `wall` (monotonicNow()).
    Nanos stamp(const SampleClock& clock, Nanos wall);
    std::int64_t leadFrames() const { return lead; }

private:
    std::int64_t lead = 0;
};

} // namespace steploom
