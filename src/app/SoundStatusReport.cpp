/*
 * Gathers the clock's counters and the output's kind, latency and longest wait into one
 * SoundStatus, and prints such a status as a single stderr line.
 */
#include "app/SoundStatusReport.h"

#include "audio/AudioOutput.h"
#include "audio/SampleClock.h"

#include <cstdio>

namespace steploom {

SoundStatus statusOf(const SampleClock& clock, const AudioOutput& output) {
    SoundStatus s;
    s.kind = output.kind();
    s.latencyFrames = output.latencyFrames();
    s.sampleRate = clock.sampleRate();
    s.framesPlayed = clock.position();
    s.underruns = clock.underrunCount();
    s.lateEvents = clock.lateEventCount();
    s.droppedEvents = clock.droppedEventCount();
    // Dividing by 1e6 gives milliseconds from nanoseconds: a longest wait of 2,500,000 becomes 2.5
    // ms.
    s.longestWaitMs = static_cast<double>(output.longestWait()) / 1e6;
    return s;
}

void printSoundStatus(const SoundStatus& s) {
    // Each counter is cast to long long or unsigned long long so it matches %lld or %llu whatever
    // its own width.
    std::fprintf(stderr,
                 "steploom: sound through %s (latency %d frames): %lld frames played, %llu "
                 "underruns, %llu late events, %llu dropped events; %d frames a second; "
                 "longest wait for the device %.1f ms\n",
                 s.kind.c_str(), s.latencyFrames, static_cast<long long>(s.framesPlayed),
                 static_cast<unsigned long long>(s.underruns),
                 static_cast<unsigned long long>(s.lateEvents),
                 static_cast<unsigned long long>(s.droppedEvents), s.sampleRate, s.longestWaitMs);
}

} // namespace steploom
