// The piano window as the target of the MIDI input: an incoming note plays the key that sounds
// that note under the window's octave option, exactly as a click on the key does: with the
// incoming velocity as the key's volume, the instrument box (and drum mode), the tone, the
// auto-chord, and the key's light; its release follows the key's release rules (left to ring
// with Reverb on, unless the instrument sustains). A note outside the four octaves on screen
// has no key: it sounds on the piano's channel with the window's instrument, unlit.
// While the window records, a keyed note goes into the song text as a click on its key does
// (with the recording's instrument), and every note, keyed or not, into the MIDI take.
// Notes are placed on the engine's clock a fixed delay after their arrival, so the timing
// between them is kept whenever the UI thread takes them from the input's mailbox.
// Only PianoKeyboard's public calls are used. UI thread only.
#pragma once

#include "piano/NoteText.h"
#include "midi/MidiNoteTarget.h"

#include <array>

namespace steploom {

class PianoKeyboard;

class PianoMidiInput final : public MidiNoteTarget {
public:
    // From arrival to sound: one drain of the mailbox timer (16 ms) with room to spare.
    static constexpr Nanos PlacementDelay = 20 * NanosPerMs;

    explicit PianoMidiInput(PianoKeyboard& piano) : piano(piano) {}

    void noteOn(int note, int velocity, Nanos when) override;
    void noteOff(int note, Nanos when) override;

    // The key position 1..49 that sounds `note` under the current octave option, 0 for none.
    int positionOf(int note) const;

private:
    class Placement;
    PianoKeyboard& piano;
    // The key each sounding note pressed (0: none), so the release finds it after an octave
    // change.
    std::array<int, 128> pressed{};
    std::array<int, 128> keylessProgram{};
};

} // namespace steploom
