// The main window's synth cursor state kept in the core: cursor track and step, the note length
// selector, CurrentNoteLength and the preview note. A plain implementation of EditorCursor that
// the keyboard commands and their tests use; the window may drive the same interface from its
// own editor object instead. UI thread only.
#pragma once

#include "editor/EditorCursor.h"
#include "engine/Engine.h"

namespace steploom {

class EditorState final : public EditorCursor {
public:
    static constexpr int NoteLengthMin = 1, NoteLengthMax = 1595;

    explicit EditorState(Engine& engine) : e(engine) {}

    int VsbMidiChan = 0;
    int VsbStep = 0;
    int VsbNoteLen = 100;
    float CurrentNoteLength = 1.0f;
    std::uint32_t PreviewNoteOn = 0;
    std::uint32_t PreviewNoteOff = 0;

    int cursorTrack() const override { return VsbMidiChan; }
    int cursorStep() const override { return VsbStep; }
    bool setCursorTrack(int track) override;
    bool setCursorStep(int step) override;
    float currentNoteLength() const override { return CurrentNoteLength; }
    void setCurrentNoteLength(float steps) override { CurrentNoteLength = steps; }
    bool setNoteLength(int value) override;
    bool deleteNote() override;
    void previewNote(std::uint32_t noteOn, std::uint32_t noteOff) override;
    void releaseNote() override;

    // The cursor cell of the displayed pattern, or nullptr.
    SynthCell* cursorCell();

private:
    void showCursorCellLength();

    Engine& e;
};

} // namespace steploom
