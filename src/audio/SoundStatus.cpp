/*
 * Keeps one process-wide status source in a function-local static and formats a status snapshot as
 * one line of text. Without a source, the current status is a default-constructed SoundStatus.
 */
#include "audio/SoundStatus.h"

#include <algorithm>
#include <cstdio>

namespace steploom {

namespace {
// Built on first use, so setting the source during start-up never depends on when other statics
// are initialised.
std::function<SoundStatus()>& source() {
    static std::function<SoundStatus()> s;
    return s;
}
} // namespace

std::string FormatSoundStatus(const SoundStatus& s) {
    char text[200];
    // Latency in ms is latencyFrames * 1000 / sampleRate. For example, 256 frames at 48000 Hz
    // gives 5.3 ms. The max(1, …) keeps a zero rate from dividing by zero, and snprintf cuts the
    // text at 199 characters.
    std::snprintf(text, sizeof text,
                  "Sound: %s at %d Hz, latency %.1f ms; %llu underruns, %llu late events, %llu "
                  "dropped events",
                  s.kind.c_str(), s.sampleRate,
                  s.latencyFrames * 1000.0 / std::max(1, s.sampleRate),
                  static_cast<unsigned long long>(s.underruns),
                  static_cast<unsigned long long>(s.lateEvents),
                  static_cast<unsigned long long>(s.droppedEvents));
    return text;
}

void SetSoundStatusSource(std::function<SoundStatus()> s) { source() = std::move(s); }

bool HasSoundStatus() { return static_cast<bool>(source()); }

// The source is called only when one is set.
SoundStatus CurrentSoundStatus() { return source() ? source()() : SoundStatus{}; }

} // namespace steploom
