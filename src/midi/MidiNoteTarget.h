// What a MIDI input plays: the main window (its synth cursor track) or the piano window. The
// sustain pedal is handled before a target sees the notes (MidiInputRouter), so a target only
// gets notes going down and up. `when` is the note's arrival on the engine's clock.
// UI thread only.
#pragma once

#include "audio/TimerService.h"

namespace steploom {

class MidiNoteTarget {
public:
    virtual ~MidiNoteTarget() = default;
    virtual void noteOn(int note, int velocity, Nanos when) = 0;
    virtual void noteOff(int note, Nanos when) = 0;
};

} // namespace steploom
