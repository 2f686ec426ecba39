// The sound output's health as the user sees it: what plays the sound, its latency, and the
// counts of underruns, late events and dropped events. The program's start-up names the source
// once (UI thread); the About box and --verbose read it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace steploom {

struct SoundStatus {
    std::string kind; // "jack", "pulse", "alsa", "null", "wav"
    int latencyFrames = 0;
    int sampleRate = 44100; // the output's frames a second
    std::int64_t framesPlayed = 0;
    std::uint64_t underruns = 0;
    std::uint64_t lateEvents = 0;
    std::uint64_t droppedEvents = 0;
    double longestWaitMs = 0.0; // the longest the device went without asking for sound
};

// "Sound: pulse at 48000 Hz, latency 5.3 ms; 0 underruns, 0 late events, 0 dropped events".
std::string FormatSoundStatus(const SoundStatus& status);

// UI thread. Without a source (tests, headless commands) the status is empty.
void SetSoundStatusSource(std::function<SoundStatus()> source);
bool HasSoundStatus();
SoundStatus CurrentSoundStatus();

} // namespace steploom
