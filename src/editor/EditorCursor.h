// The synth edit cursor of the main window as the keyboard commands see it: the cursor track
// (VsbMidiChan) and step (VsbStep), the note length selector (VsbNoteLen), CurrentNoteLength,
// Delete Note and the preview note played from the keyboard. The keyboard commands work through
// this interface so that they drive whichever object holds the cursor. UI thread only.
#pragma once

#include <cstdint>

namespace steploom {

class EditorCursor {
public:
    virtual ~EditorCursor() = default;

    virtual int cursorTrack() const = 0;
    virtual int cursorStep() const = 0;
    // Cursor moves; false (nothing changes) outside 0..7 / 0..15. A move shows the new cursor
    // cell's length in the note length selector.
    virtual bool setCursorTrack(int track) = 0;
    virtual bool setCursorStep(int step) = 0;

    // The length given to notes typed on the keyboard and to deleted cells (steps).
    virtual float currentNoteLength() const = 0;
    virtual void setCurrentNoteLength(float steps) = 0;
    // VsbNoteLen (1..1595 = steps x 100): writes the cursor cell's length.
    virtual bool setNoteLength(int value) = 0;

    // Delete Note at the cursor; false when the cursor cell holds no note.
    virtual bool deleteNote() = 0;

    // Sends the note-on word now and remembers the pair as the preview note.
    virtual void previewNote(std::uint32_t noteOn, std::uint32_t noteOff) = 0;
    // Sends the remembered preview note-off (key or mouse button released).
    virtual void releaseNote() = 0;
};

} // namespace steploom
