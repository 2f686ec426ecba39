// Where a JACK server's frames fall on the program's sample clock, for the parts that read the
// JACK transport or publish to it. Exact when the sound output plays through the same server
// (the clock's device frame offset); otherwise through the wall clock: the moment JACK gives
// for the frame (jack_frames_to_time, on JACK's clock, brought to the monotonic clock by a pair
// of readings taken together) against the moment the sample clock says its frames are heard
// (SampleClock::wallTimeOfFrame). Both sides jitter on a busy machine (a sound callback that
// woke late, JACK's own estimate of its cycle times), so one reading must not move the grid:
// see PlacementFilter.
// JACK's process thread only (it keeps its own state); never allocates, locks or logs.
#pragma once

#include "audio/DeviceTiming.h"
#include "audio/FrameTime.h"
#include "audio/TimerService.h"

#include <array>
#include <cstdint>

typedef struct _jack_client jack_client_t;

namespace steploom {

class SampleClock;

// Smooths the readings of "sample-clock time minus JACK time" taken cycle by cycle: the median
// of the last Window readings, followed at no more than MaxSlew a cycle so that the steps of
// the grid never jump; a median that moves by more than Leap (the other device fell behind and
// its sound carries on later) is taken at once, and so is the median of the first WarmUp
// readings.
class PlacementFilter {
public:
    static constexpr int Window = 128;
    static constexpr Nanos MaxSlew = 5'000; // 5 us a cycle: a few ms a second
    static constexpr Nanos Leap = 20 * NanosPerMs;
    static constexpr int WarmUp = 16;

    void reset() { next = count = 0; }
    // The smoothed placement after `reading`.
    Nanos add(Nanos reading);

private:
    std::array<Nanos, Window> readings{};
    std::array<Nanos, Window> sorted{};
    int next = 0, count = 0;
    Nanos placement = 0;
};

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
    const SampleClock& clock;
    FrameCounter64 serverFrames;
    PlacementFilter placement; // clock time minus JACK time of the same frames
};

} // namespace steploom
