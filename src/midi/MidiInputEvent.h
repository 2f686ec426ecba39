// One event of a MIDI input that the program acts on: a note going down or up, the sustain
// pedal (controller 64) moving, or a message of the MIDI beat clock (Timing Clock, Start,
// Continue, Stop, Song Position Pointer) that an outside sequencer sends. `when` is the moment
// it arrived, on the engine's timer clock (the sample clock live), so the receiver can place it
// among the sounds. Plain data: any thread.
#pragma once

#include "audio/TimerService.h"

#include <cstdint>

namespace steploom {

struct MidiInputEvent {
    enum class Kind : std::uint8_t {
        NoteOn,
        NoteOff,
        Sustain,
        // The beat clock: 0xF8, 0xFA, 0xFB, 0xFC, and 0xF2 with its 14-bit position.
        Clock,
        Start,
        Continue,
        Stop,
        SongPosition,
    };
    Kind kind = Kind::NoteOn;
    std::uint8_t channel = 0; // 0..15
    std::uint8_t note = 0;    // 0..127 (the controller number 64 for Sustain)
    std::uint8_t value = 0;   // velocity 1..127 for NoteOn, release velocity, pedal 0..127
    std::uint16_t songPosition = 0; // SongPosition: sixteenth notes from the song's start
    Nanos when = 0;

    bool pedalDown() const { return value >= 64; }
    bool beatClock() const { return kind >= Kind::Clock; }
};

} // namespace steploom
