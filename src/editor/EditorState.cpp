/*
 * Keeps the synth cursor (track and step), the note length selector, the current note length and
 * the last preview note, and applies cursor moves and deletes to the displayed pattern's cell.
 * Every path that changes the cursor cell reaches it through cursorCell(), and every length
 * written goes through setNoteLength() so the selector and cell stay in step.
 */
#include "editor/EditorState.h"

#include <cmath>

namespace steploom {

SynthCell* EditorState::cursorCell() {
    // The displayed pattern starts at PatternStartRow, so step 3 of a pattern starting at row 32
    // is row 35, column VsbMidiChan; the store may return nullptr.
    return e.store.synth(e.vars.PatternStartRow.load(std::memory_order_relaxed) + VsbStep,
                         VsbMidiChan);
}

// A cursor move copies the cell's length into the selector; a length of 0 is out of the
// selector's range and is refused, so the shown length stays.
void EditorState::showCursorCellLength() {
    // Lengths are in steps and the selector in hundredths: a 1.5-step cell becomes 150.
    if (const SynthCell* c = cursorCell())
        setNoteLength(static_cast<int>(std::nearbyint(loadWord(c->length) * 100.0f)));
}

bool EditorState::setCursorTrack(int track) {
    if (track < 0 || track >= Tracks) return false;
    if (track == VsbMidiChan) return true;
    VsbMidiChan = track;
    showCursorCellLength();
    // Moving to a new track also sends that track's program change, so preview notes sound with
    // its instrument.
    e.sendMidi(ProgramChangeWord(track, e.mixer.synthProgram(track)));
    return true;
}

bool EditorState::setCursorStep(int step) {
    if (step < 0 || step >= StepsPerPattern) return false;
    if (step == VsbStep) return true;
    VsbStep = step;
    showCursorCellLength();
    return true;
}

bool EditorState::setNoteLength(int value) {
    if (value < NoteLengthMin || value > NoteLengthMax) return false;
    if (value == VsbNoteLen) return true;
    VsbNoteLen = value;
    // Writes value/100 steps into the cursor cell, e.g. 250 becomes 2.5; the project is marked
    // modified even when there is no cell.
    if (SynthCell* c = cursorCell()) storeWord(c->length, static_cast<float>(value) / 100.0f);
    e.markModified();
    return true;
}

bool EditorState::deleteNote() {
    SynthCell* c = cursorCell();
    if (!c || !IsSet(*c)) return false;
    ClearSynthCell(*c);
    // The cleared cell keeps CurrentNoteLength as its length, then the selector is set back to
    // 100.
    storeWord(c->length, CurrentNoteLength);
    setNoteLength(100);
    e.markModified();
    return true;
}

void EditorState::previewNote(std::uint32_t noteOn, std::uint32_t noteOff) {
    PreviewNoteOn = noteOn;
    PreviewNoteOff = noteOff;
    e.sendMidi(noteOn);
}

void EditorState::releaseNote() {
    // A zero off-word means no preview note has been played yet; the pair is kept, so a second
    // release sends the same note-off again.
    if (PreviewNoteOff != 0) e.sendMidi(PreviewNoteOff);
}

} // namespace steploom
