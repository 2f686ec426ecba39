/*
 * Takes notes from the MIDI input for the main window. noteOn either enters the note through
 * MainKeyCommands or plays it on the cursor track. offWord stores each note's off word, so noteOff
 * ends the note on the channel it began on.
 */
#include "editor/SynthCursorMidiInput.h"

#include "editor/MainKeyCommands.h"
#include "editor/PatternEditor.h"
#include "engine/Cells.h"
#include "engine/Engine.h"

#include <algorithm>

namespace steploom {

Nanos SynthCursorMidiInput::place(Nanos when) const {
    // A note arriving at t and taken at t + 16 ms sounds at t + 20 ms; one taken later sounds at
    // once.
    return std::max(e.timers.now(), when + PlacementDelay);
}

void SynthCursorMidiInput::noteOn(int note, int velocity, Nanos when) {
    if (note < 0 || note > 127) return;
    if (e.vars.WriteSynth.load()) {
        // As a typed note key: the cell holds the track's volume, as every synth cell does.
        offWord[note] = MainKeyCommands::enterSynthNote(e, cur, note);
        return;
    }
    const int t = cur.cursorTrack();
    const Nanos at = place(when);
    // A velocity of 0 becomes 1, so the word is not taken as a MIDI note off.
    velocity = std::clamp(velocity, 1, 127);
    e.MidiOut.send(ProgramChangeWord(t, e.mixer.synthProgram(t)), at);
    e.MidiOut.send(static_cast<std::uint32_t>(SynthNoteOnWord(t, note, velocity)), at);
    offWord[note] = static_cast<std::uint32_t>(SynthNoteOffWord(t, note));
}

void SynthCursorMidiInput::noteOff(int note, Nanos when) {
    if (note < 0 || note > 127 || offWord[note] == 0) return;
    const std::uint32_t off = offWord[note];
    // The word is cleared before sending, so a repeated off for the same note does nothing.
    offWord[note] = 0;
    if (e.vars.WriteSynth.load())
        e.sendMidi(off);
    else
        e.MidiOut.send(off, place(when));
}

} // namespace steploom
