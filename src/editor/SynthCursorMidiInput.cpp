#include "editor/SynthCursorMidiInput.h"

#include "editor/PatternEditor.h"
#include "engine/Cells.h"
#include "engine/Engine.h"

#include <algorithm>

namespace steploom {

Nanos SynthCursorMidiInput::place(Nanos when) const {
    return std::max(e.timers.now(), when + PlacementDelay);
}

void SynthCursorMidiInput::noteOn(int note, int velocity, Nanos when) {
    if (note < 0 || note > 127) return;
    const int t = cur.cursorTrack(), s = cur.cursorStep();
    if (e.vars.WriteSynth.load()) {
        // As a typed note key: the cell holds the track's volume, as every synth cell does.
        const auto on =
            static_cast<std::uint32_t>(SynthNoteOnWord(t, note, e.mixer.synthVolume(t)));
        const auto off = static_cast<std::uint32_t>(SynthNoteOffWord(t, note));
        cur.previewNote(on, off);
        offWord[note] = off;
        SynthCell* cell = e.store.synth(e.vars.PatternStartRow.load() + s, t);
        if (!cell) return;
        StoreCellWords(*cell, static_cast<std::int32_t>(on), static_cast<std::int32_t>(off));
        storeWord(cell->length, cur.currentNoteLength());
        e.markModified();
        e.listener().patternShown(e.displayedPattern());
        if (s < StepsPerPattern - 1) cur.setCursorStep(s + 1);
        return;
    }
    const Nanos at = place(when);
    velocity = std::clamp(velocity, 1, 127);
    e.MidiOut.send(ProgramChangeWord(t, e.mixer.synthProgram(t)), at);
    e.MidiOut.send(static_cast<std::uint32_t>(SynthNoteOnWord(t, note, velocity)), at);
    offWord[note] = static_cast<std::uint32_t>(SynthNoteOffWord(t, note));
}

void SynthCursorMidiInput::noteOff(int note, Nanos when) {
    if (note < 0 || note > 127 || offWord[note] == 0) return;
    const std::uint32_t off = offWord[note];
    offWord[note] = 0;
    if (e.vars.WriteSynth.load())
        e.sendMidi(off);
    else
        e.MidiOut.send(off, place(when));
}

} // namespace steploom
