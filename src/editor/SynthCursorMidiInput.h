// The main window as the target of the MIDI input. With Write Synth on, an incoming note is
// entered at the synth cursor exactly as a typed note key enters it (heard on the cursor
// track, written into the cursor cell with the track's volume and the current note length,
// the cursor moving on one step); otherwise it only sounds, on the cursor track's channel with
// the track's program and the incoming velocity. Played notes are placed on the engine's clock
// a fixed delay after their arrival, so the timing between them is kept whenever the UI thread
// takes them. UI thread only.
#pragma once

#include "midi/MidiNoteTarget.h"

#include <array>
#include <cstdint>

namespace steploom {

class Engine;
class PatternEditor;

class SynthCursorMidiInput final : public MidiNoteTarget {
public:
    // From arrival to sound: one drain of the mailbox timer (16 ms) with room to spare.
    static constexpr Nanos PlacementDelay = 20 * NanosPerMs;

    SynthCursorMidiInput(Engine& engine, PatternEditor& editor) : e(engine), cur(editor) {}

    void noteOn(int note, int velocity, Nanos when) override;
    void noteOff(int note, Nanos when) override;

private:
    Nanos place(Nanos when) const;

    Engine& e;
    PatternEditor& cur;
    // The note-off word of each sounding note (0: none), so it ends on the channel it began on.
    std::array<std::uint32_t, 128> offWord{};
};

} // namespace steploom
