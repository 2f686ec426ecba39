/*
 * Tests MainKeyCommands driving a PatternEditor through a PatternEditorCursor on an engine built
 * by EngineRig. With WriteSynth on, a letter key writes a synth note at the cursor and moves to
 * the next step. A digit with state 2 sets the note length. Right and Backspace move the cursor
 * across pattern boundaries.
 */
#include "editor/PatternEditorCursor.h"
#include "EngineRig.h"
#include "editor/MainKeyCommands.h"

#include <gtest/gtest.h>

using namespace steploom;

// The keyboard commands on the window's own editor object.
TEST(PatternEditorCursor, KeyCommandsDriveThePatternEditor) {
    test::EngineRig rig;
    Engine& e = *rig.engine;
    PatternEditor editor(e);
    PatternEditorCursor cursor(editor);
    MainKeyCommands keys(e, cursor);
    e.setDisplayedPattern(2);
    e.vars.WriteSynth.store(true);
    editor.setCursorTrack(3);
    editor.setCursorStep(14);

    // The note goes to pattern 2, row 2 × 16 + 14, on track 3 with channel 3, and the cursor
    // advances.
    keys.keyDown('C', 0, {});
    EXPECT_EQ(e.store.SynthCells[2 * 16 + 14][3].noteOn, SynthNoteOnWord(3, 60, 100));
    EXPECT_EQ(editor.cursorStep(), 15);
    // The key release ends the sounding note: the last MIDI word sent is its note-off.
    keys.keyUp(MainKeyCommands::VkShift, 1);
    EXPECT_EQ(rig.midi().back().word, static_cast<std::uint32_t>(SynthNoteOffWord(3, 60)));

    keys.keyDown('V', 0, {}); // D4 on step 16; the cursor stays
    EXPECT_EQ(editor.cursorStep(), 15);
    // State 2 with a digit sets the current length. It also changes the note under the cursor, and
    // noteLength reports it in hundredths, here 300.
    keys.keyDown('3', 2, {});
    EXPECT_FLOAT_EQ(editor.currentNoteLength(), 3.0f);
    EXPECT_FLOAT_EQ(e.store.SynthCells[2 * 16 + 15][3].length, 3.0f);
    EXPECT_EQ(editor.noteLength(), 300);

    // Moving right from the last step wraps to step 0 of the next pattern.
    keys.keyDown(MainKeyCommands::VkRight, 0, {});
    EXPECT_EQ(editor.cursorStep(), 0);
    EXPECT_EQ(e.displayedPattern(), 3);
    // Backspace steps back across the pattern boundary and then deletes the note at the new
    // cursor. It keeps that cell's length.
    keys.keyDown(MainKeyCommands::VkBack, 0, {});
    EXPECT_EQ(editor.cursorStep(), 15);
    EXPECT_EQ(e.displayedPattern(), 2);
    EXPECT_EQ(e.store.SynthCells[2 * 16 + 15][3].noteOn, 0); // Delete Note on the new cursor
    EXPECT_FLOAT_EQ(e.store.SynthCells[2 * 16 + 15][3].length, 3.0f);
}
