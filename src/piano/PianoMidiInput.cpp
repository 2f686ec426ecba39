#include "piano/PianoMidiInput.h"

#include "piano/PianoKeyboard.h"
#include "piano/PianoKeys.h"
#include "piano/PianoRecording.h"
#include "piano/PianoSounds.h"

#include <algorithm>

namespace steploom {

namespace {
constexpr int NoteOnStatus = 0x90, NoteOffStatus = 0x80;
}

int PianoMidiInput::positionOf(int note) const {
    const int shift = OctaveShift(piano.controls().octaveOption);
    NoteTextParser parser;
    for (int p = 1; p <= PianoPositions; ++p) {
        const std::vector<int> n = parser.parse(NoteNameOf(p), shift, 0);
        if (!n.empty() && n.front() == note) return p;
    }
    return 0;
}

// Places the notes sent while it lives at the arrival time plus the fixed delay, or at once when
// the UI took them later than that (never in the past).
class PianoMidiInput::Placement {
public:
    Placement(PianoKeyboard& piano, Nanos when) : piano(piano) {
        piano.placeNotesAt(std::max(piano.clockNow(), when + PlacementDelay));
    }
    ~Placement() { piano.placeNotesNow(); }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

private:
    PianoKeyboard& piano;
};

void PianoMidiInput::noteOn(int note, int velocity, Nanos when) {
    if (note < 0 || note > 127) return;
    const Placement placed(piano, when);
    velocity = std::clamp(velocity, 1, 127);
    const int p = positionOf(note);
    pressed[note] = p;
    PianoRecording* recording = piano.recordingHooks();
    const bool recorded = recording && recording->recordingRuns();
    if (p > 0) {
        int channel = PianoKeyboard::DefaultChannel;
        const int character = KeyCharOf(p);
        // As a typed key: the recording chooses the instrument, the note is a group of its own
        // in the song text, and the MIDI take gets it through the keyboard's MIDI step.
        const int instrument =
            recorded ? recording->recordingInstrument(piano.altHeld(), false) : -1;
        piano.PressKey(character, ModeExact, 0, instrument, true, velocity, true, channel);
        if (recorded) recording->keyRecorded(character, instrument, 0);
    } else {
        const PianoControls& c = piano.controls();
        const int program = piano.altHeld() ? c.altInstrument : c.instrument;
        keylessProgram[note] = program;
        piano.SendNote(NoteOnStatus, PianoKeyboard::DefaultChannel, note, velocity, program);
        if (recording) recording->notePlayed(note, velocity, program, !piano.keys().anyHeld());
    }
}

void PianoMidiInput::noteOff(int note, Nanos when) {
    if (note < 0 || note > 127) return;
    const Placement placed(piano, when);
    const int p = pressed[note];
    pressed[note] = 0;
    if (p > 0) {
        piano.ReleaseKey(p, false);
    } else {
        const int program = keylessProgram[note];
        // As a key's release: left to ring with Reverb on unless the instrument sustains; a
        // drum has no note to end.
        if (!piano.DrumMode() && (!piano.controls().reverb || IsSustainProgram(program)))
            piano.SendNote(NoteOffStatus, PianoKeyboard::DefaultChannel, note, 0, program);
        if (PianoRecording* recording = piano.recordingHooks())
            recording->notePlayed(note, 0, program, !piano.keys().anyHeld());
    }
}

} // namespace steploom
