// Lets the keyboard commands and the edit binding drive the main window's PatternEditor: the
// EditorCursor operations forwarded to the editor that owns the synth cursor. UI thread only.
#pragma once

#include "editor/EditorCursor.h"
#include "editor/PatternEditor.h"

namespace steploom {

class PatternEditorCursor final : public EditorCursor {
public:
    explicit PatternEditorCursor(PatternEditor& editor) : ed(editor) {}

    int cursorTrack() const override { return ed.cursorTrack(); }
    int cursorStep() const override { return ed.cursorStep(); }
    bool setCursorTrack(int track) override { return ed.setCursorTrack(track); }
    bool setCursorStep(int step) override { return ed.setCursorStep(step); }
    float currentNoteLength() const override { return ed.currentNoteLength(); }
    void setCurrentNoteLength(float steps) override { ed.setCurrentNoteLength(steps); }
    bool setNoteLength(int value) override { return ed.setNoteLength(value); }
    bool deleteNote() override { return ed.deleteNote(); }
    void previewNote(std::uint32_t noteOn, std::uint32_t noteOff) override {
        ed.previewNote(noteOn, noteOff);
    }
    void releaseNote() override { ed.releaseNote(); }

private:
    PatternEditor& ed;
};

} // namespace steploom
