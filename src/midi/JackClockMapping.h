// Where a JACK server's frames fall on the program's sample clock, for the parts that read the
// JACK transport or publish to it. Exact when the sound output plays through the same server
// (the clock's device frame offset); otherwise through the wall clock: the moment JACK gives
// for the frame (jack_frames_to_time, on JACK's clock, brought to the monotonic clock by a pair
// of readings taken together) against the moment the sample clock says its frames are heard
// (SampleClock::wallTimeOfFrame). A sound callback that woke late makes that estimate late,
// never early, so the mapping takes the latest placement of the last cycles.
// JACK's process thread only (it keeps its own state); never allocates, locks or logs.
#pragma once

#include "audio/DeviceTiming.h"
#include "audio/TimerService.h"

#include <array>
#include <cstdint>

typedef struct _jack_client jack_client_t;

namespace steploom {

class SampleClock;

class JackClockMapping {
public:
    explicit JackClockMapping(const SampleClock& clock) : clock(clock) {}

    // Forget what earlier cycles said (a new client, a new server).
    void reset();
    // JACK's thread, inside a cycle of `client`: the server frame of this cycle's start, 64-bit.
    std::int64_t cycleStart(jack_client_t* client);
    // JACK's thread, inside a cycle of `client`: the sample-clock time of server frame
    // `serverFrame` (near this cycle), the server running at `jackRate`.
    Nanos clockTimeOf(jack_client_t* client, std::int64_t serverFrame, int jackRate);

private:
    static constexpr int Window = 128;
    const SampleClock& clock;
    FrameCounter64 serverFrames;
    std::array<Nanos, Window> placements{}; // clock time minus JACK time of the same frames
    int next = 0, count = 0;
};

} // namespace steploom
