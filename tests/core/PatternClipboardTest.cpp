/*
 * Tests for the pattern clipboard. Each test builds a fresh EditRig, writes cells through its note
 * and fill helpers, drives either r.clip (step, toolbar and popup commands) or r.menus (menu
 * commands), and then reads cells back through kit, synth and wave. Those accessors take pattern,
 * step and track in that order. Clipboard fullness is seen in two ways: through the public
 * *ClipFull flags and through the enabled state of the matching Paste menu item.
 */
#include "EditRig.h"

#include <gtest/gtest.h>

using namespace steploom;
using namespace steploom::test;

// Pasting copied steps onto another track writes that track's channel into each word. Clipboard
// steps that hold a note replace the destination step. Empty clipboard steps leave the
// destination's own note in place.
TEST(PatternClipboard, StepsPasteOnAnotherTrackTakesItsChannelAndMerges) {
    EditRig r;
    r.e.setDisplayedPattern(3);
    r.note(3, 0, 2, 60, 80, 2.5f); // track 2, steps 1 and 9
    r.note(3, 8, 2, 64, 70, 1.0f);
    // With velocity and length omitted the note gets velocity 100, which the check on step index 1
    // relies on.
    r.note(3, 1, 6, 50); // track 6, steps 2 and 9
    r.note(3, 8, 6, 52);
    r.clip.runSteps(ClipAction::Copy, 2, 1.0f);
    EXPECT_TRUE(r.clip.StepsClipFull);
    // Clearing the flag first proves that the paste itself marks the project modified.
    r.clearModified();
    r.clip.runSteps(ClipAction::Paste, 6, 1.0f);

    EXPECT_EQ(r.synth(3, 0, 6).noteOn, SynthNoteOnWord(6, 60, 80)); // channel 7, velocity kept
    EXPECT_EQ(r.synth(3, 0, 6).noteOff, SynthNoteOffWord(6, 60));
    EXPECT_FLOAT_EQ(r.synth(3, 0, 6).length, 2.5f);
    EXPECT_EQ(r.synth(3, 1, 6).noteOn, SynthNoteOnWord(6, 50, 100)); // own note kept
    EXPECT_EQ(r.synth(3, 8, 6).noteOn, SynthNoteOnWord(6, 64, 70));  // replaced
    EXPECT_EQ(r.synth(3, 8, 2).noteOn, SynthNoteOnWord(2, 64, 70));  // source untouched
    EXPECT_TRUE(r.e.modified());

    r.editor.CurrentNoteLength = 4.0f;
    // Cut empties every step of the track and gives each one the length passed in, here 4.0,
    // rather than the length the cell had.
    r.clip.runSteps(ClipAction::Cut, 6, r.editor.CurrentNoteLength);
    for (int s = 0; s < 16; ++s) {
        EXPECT_EQ(r.synth(3, s, 6).noteOn, 0);
        EXPECT_FLOAT_EQ(r.synth(3, s, 6).length, 4.0f);
    }
    // The cut note from track 6 is stored with channel 0, so a later paste can put any track's
    // channel in.
    EXPECT_EQ(r.clip.stepsClip()[1].noteOn, SynthNoteOnWord(0, 50, 100)); // channel taken out
}

// The shift bitmask picks which sections button 3 (Cut) and button 5 (Paste) act on. 1 is kit, 2
// is wave and 4 is synth, and bits combine. 0 acts like kit plus wave.
TEST(PatternClipboard, ToolbarModifiersPickSections) {
    struct Case {
        int shift;
        bool kit, synth, wave; // sections emptied by Cut
    } cases[] = {
        {0, true, false, true},  {1, true, false, false},       {2, false, false, true},
        {4, false, true, false}, {1 | 2 | 4, true, true, true}, {2 | 4, false, true, true},
    };
    for (const Case& c : cases) {
        EditRig r;
        // fill puts a note in kit step 0 track 0, synth step 4 track 1 and wave step 8 track 2,
        // the three cells checked below.
        r.fill(0);
        // With the second argument false, the release runs the command at once and returns true.
        EXPECT_TRUE(r.clip.toolbarRelease(3, false, c.shift, 1.0f));
        EXPECT_EQ(r.kit(0, 0, 0).noteOn == 0, c.kit) << c.shift;
        EXPECT_EQ(r.synth(0, 4, 1).noteOn == 0, c.synth) << c.shift;
        EXPECT_EQ(r.wave(0, 8, 2) == 0, c.wave) << c.shift;
        EXPECT_EQ(r.clip.KitClipFull, c.kit);
        EXPECT_EQ(r.clip.SynthClipFull, c.synth);
        EXPECT_EQ(r.clip.WaveClipFull, c.wave);
        // The toolbar's paste brings the cut sections back.
        r.clip.toolbarRelease(5, false, c.shift, 1.0f);
        EXPECT_NE(r.kit(0, 0, 0).noteOn, 0);
        EXPECT_NE(r.synth(0, 4, 1).noteOn, 0);
        EXPECT_NE(r.wave(0, 8, 2), 0);
    }
}

TEST(PatternClipboard, RightButtonAsksForThePopupWhoseChoiceRunsOneSection) {
    EditRig r;
    r.fill(0);
    // A right-button release runs nothing and returns false, so no clipboard gets filled. The
    // caller is expected to show the popup.
    EXPECT_FALSE(r.clip.toolbarRelease(4, true, 0, 1.0f));
    EXPECT_FALSE(r.clip.SynthClipFull);
    // The popup choice runs the given button on the named section only, so kit cells survive.
    r.clip.toolbarPopupChoice(ClipSection::Synth, 3, 1.0f); // Cut
    EXPECT_EQ(r.synth(0, 4, 1).noteOn, 0);
    EXPECT_NE(r.kit(0, 0, 0).noteOn, 0);
}

// Menu paste checks that its clipboard is full. The toolbar paste does not check, so it can paste
// an empty clipboard over notes.
TEST(PatternClipboard, MenuPasteIsDisabledUntilFilledButToolbarPastesEmptyCells) {
    EditRig r;
    r.fill(0);
    EXPECT_FALSE(r.menus.enabled(EditCommand::PasteAll));
    r.menus.run(EditCommand::PasteAll); // a shortcut while disabled does nothing
    EXPECT_NE(r.kit(0, 0, 0).noteOn, 0);
    r.clip.toolbarRelease(5, false, 1, 1.0f); // Shift + Paste: the empty kit clipboard
    EXPECT_EQ(r.kit(0, 0, 0).noteOn, 0);
    EXPECT_NE(r.synth(0, 4, 1).noteOn, 0);
}

TEST(PatternClipboard, AllPatternAndSectionDeleteUseCurrentNoteLength) {
    EditRig r;
    r.fill(0);
    r.e.setDisplayedPattern(0);
    r.editor.CurrentNoteLength = 2.0f;
    // DeleteSynth resets every synth cell of the displayed pattern. Each noteOn and noteOff
    // becomes zero and each length becomes CurrentNoteLength.
    r.menus.run(EditCommand::DeleteSynth);
    for (int s = 0; s < 16; ++s)
        for (int t = 0; t < Tracks; ++t) {
            EXPECT_EQ(r.synth(0, s, t).noteOn, 0);
            EXPECT_EQ(r.synth(0, s, t).noteOff, 0);
            EXPECT_FLOAT_EQ(r.synth(0, s, t).length, 2.0f);
        }
    EXPECT_NE(r.kit(0, 0, 0).noteOn, 0);

    r.fill(0);
    // CutAll fills the whole-pattern clipboard, which enables PasteAll, and leaves pattern 0
    // empty.
    r.menus.run(EditCommand::CutAll);
    EXPECT_TRUE(r.menus.enabled(EditCommand::PasteAll));
    EXPECT_TRUE(r.patterns.patternEmpty(0));
    r.e.setDisplayedPattern(9);
    r.menus.run(EditCommand::PasteAll);
    EXPECT_NE(r.kit(9, 0, 0).noteOn, 0);
    // The pasted synth word still has channel 1 for track 1, note 60 and velocity 100, as fill
    // wrote it.
    EXPECT_EQ(r.synth(9, 4, 1).noteOn, SynthNoteOnWord(1, 60, 100));
    EXPECT_EQ(r.wave(9, 8, 2), -1);
}

TEST(PatternClipboard, NewProjectResetsFourFlagsAndMenusFollowThem) {
    EditRig r;
    r.menus.run(EditCommand::CopyAll);
    r.menus.run(EditCommand::CopyDrum);
    r.menus.run(EditCommand::CopySteps);
    r.menus.run(EditCommand::CopySynth);
    r.menus.run(EditCommand::CopyWave);
    for (auto c : {EditCommand::PasteAll, EditCommand::PasteDrum, EditCommand::PasteSteps,
                   EditCommand::PasteSynth, EditCommand::PasteWave})
        EXPECT_TRUE(r.menus.enabled(c));
    // resetFlags clears the four section flags. The whole-pattern flag stays set, so PasteAll
    // remains enabled.
    r.clip.resetFlags();
    EXPECT_TRUE(r.menus.enabled(EditCommand::PasteAll));
    for (auto c : {EditCommand::PasteDrum, EditCommand::PasteSteps, EditCommand::PasteSynth,
                   EditCommand::PasteWave})
        EXPECT_FALSE(r.menus.enabled(c));
}
