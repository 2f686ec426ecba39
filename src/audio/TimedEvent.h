// A sound event on its way to the audio thread: a MIDI word or reset for the built-in synth, or
// a command for a wave slot's voice, with the time it belongs to. Plain data, copied through
// the lock-free queue.
#pragma once

#include "audio/TimerService.h"

#include <cstdint>

namespace steploom {

struct TimedEvent {
    enum class Kind : std::uint8_t { SynthWord, SynthReset, VoiceStop, VoiceRewind, VoicePlay };

    Nanos when = 0;
    std::uint64_t order = 0; // arrival order on the audio thread: ties keep the send order
    std::uint32_t value = 0; // MIDI word, or wave slot
    Kind kind = Kind::SynthWord;

    bool forSynth() const { return kind == Kind::SynthWord || kind == Kind::SynthReset; }
};

} // namespace steploom
