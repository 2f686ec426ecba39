#include "piano/PianoKeys.h"
#include "PianoRig.h"

#include <gtest/gtest.h>

using namespace steploom;
using steploom::test::PianoRig;

TEST(PianoKeyboard, HoldingAKeyPlaysOnceAndItsReleaseFollowsReverb) {
    PianoRig rig;
    rig.piano.setReverb(false);
    rig.press('Q');
    rig.piano.keyPressed('Q', 0, true); // the key repeat
    rig.press('Q');                     // a second press without a release
    EXPECT_EQ(rig.words(), (std::vector<std::uint32_t>{0x00CB, 0x64309B}));
    EXPECT_TRUE(rig.piano.isLit(8));
    rig.release('Q');
    EXPECT_EQ(rig.notesOff(), std::vector<int>{48});
    EXPECT_FALSE(rig.piano.isLit(8));
    EXPECT_EQ(rig.heard.lights[8], false);

    // Reverb leaves a piano note ringing, but stops a held instrument such as the violin.
    PianoRig ring;
    ring.tap('Q');
    EXPECT_TRUE(ring.notesOff().empty());
    ring.piano.setInstrument(40);
    ring.tap('Q');
    EXPECT_EQ(ring.notesOff(), std::vector<int>{48});
}

TEST(PianoKeyboard, ShiftLetGoFirstLeavesTheLowNoteLitUntilAllKeysAreUp) {
    PianoRig rig;
    rig.piano.setReverb(false);
    rig.press(PianoRig::Shift, 1);
    rig.press('Q', 1); // O1C
    rig.press('W', 1); // O1D, still held
    rig.release(PianoRig::Shift, 0);
    rig.release('Q', 0); // releases the unshifted position, O2C
    EXPECT_EQ(rig.notesOff(), std::vector<int>{48});
    EXPECT_TRUE(rig.piano.isLit(1));
    rig.release('W', 0); // nothing held now: every lit key is released
    EXPECT_EQ(rig.notesOff(), (std::vector<int>{48, 50, 36, 38}));
    EXPECT_FALSE(rig.piano.isLit(1));
    EXPECT_FALSE(rig.piano.isLit(2));
}

TEST(PianoKeyboard, InstrumentVolumeAndAltFollowTheControls) {
    PianoRig rig;
    rig.piano.setInstrument(10);
    rig.piano.setAltInstrument(46);
    rig.piano.setVolume(90);
    rig.tap('Q');
    rig.press(PianoRig::Alt, 4);
    rig.tap('Q', 4);
    EXPECT_EQ(rig.words(), (std::vector<std::uint32_t>{0x0ACB, 0x5A309B, 0x2ECB, 0x5A309B}));
    EXPECT_EQ(rig.piano.currentProgram(), 46);
}

// A drum hit is struck and ended at the press: letting go of its key, or of the mouse, strikes
// nothing again (with Reverb off, where a melodic key would send its note-off).
TEST(PianoKeyboard, DrumModeStrikesOnlyAtThePress) {
    PianoRig rig;
    rig.piano.setReverb(false);
    rig.tap(8); // Backspace: drums
    ASSERT_TRUE(rig.piano.DrumMode());
    rig.press('Q'); // position 8: drum 35
    const std::vector<std::uint32_t> hit{0x642399, 0x002389};
    EXPECT_EQ(rig.words(), hit);
    EXPECT_TRUE(rig.piano.isLit(8));
    rig.release('Q');
    EXPECT_EQ(rig.words(), hit);
    EXPECT_FALSE(rig.piano.isLit(8));

    // The top C plays drum 57 and lights position 30; a white key of octave 1 drum 75.
    PianoRig top;
    top.piano.setDrums(true);
    top.press(191);
    top.press('Q', 1);
    EXPECT_EQ(top.notesOn(0x99), (std::vector<int>{57, 75}));
    EXPECT_TRUE(top.piano.isLit(30));

    // Letting go of the mouse strikes nothing either.
    PianoRig mouse;
    mouse.piano.setReverb(false);
    mouse.piano.setDrums(true);
    mouse.piano.mousePressed(7);
    mouse.piano.mouseReleased();
    EXPECT_EQ(mouse.notesOn(0x99), (std::vector<int>{35}));
}

TEST(PianoKeyboard, AKeyDownClearsTheMidiBoxAndTakesTheOutputBack) {
    PianoRig rig;
    ASSERT_TRUE(rig.piano.UseMidiOut(1));
    rig.piano.setMidiBox(true);
    EXPECT_FALSE(rig.piano.midiTaken());
    EXPECT_EQ(rig.heard.commands.back(), PianoCommand::OpenMidiSettings);
    rig.press(PianoRig::Shift, 1); // Shift alone is not a key down
    EXPECT_TRUE(rig.piano.controls().midiBox);
    rig.press('Z', 1);
    EXPECT_FALSE(rig.piano.controls().midiBox);
    EXPECT_TRUE(rig.piano.midiTaken());
    EXPECT_EQ(rig.heard.controls.back(), PianoControl::MidiBox);
}

TEST(PianoKeyboard, UseMidiOutModes) {
    PianoRig rig;
    EXPECT_FALSE(rig.piano.UseMidiOut(0));
    EXPECT_TRUE(rig.piano.UseMidiOut(1));
    EXPECT_FALSE(rig.piano.UseMidiOut(1));
    EXPECT_TRUE(rig.piano.UseMidiOut(-1));
    EXPECT_FALSE(rig.piano.midiTaken());
    EXPECT_TRUE(rig.piano.UseMidiOut(0) == false && rig.piano.UseMidiOut(5));
    EXPECT_TRUE(rig.piano.midiTaken());
}

TEST(PianoKeyboard, CommandKeysChangeTheControlsWithinTheirBounds) {
    PianoRig rig;
    rig.tap(33); // Page Up at "Grand Piano"
    EXPECT_EQ(rig.piano.controls().instrument, 0);
    rig.tap(34);
    EXPECT_EQ(rig.piano.controls().instrument, 1);
    rig.piano.setInstrument(127);
    rig.tap(34); // Page Down at "Gun Shot"
    EXPECT_EQ(rig.piano.controls().instrument, 127);
    rig.tap(34, 4); // Alt: the alternate box
    EXPECT_EQ(rig.piano.controls().altInstrument, 26);

    rig.tap(112 + 4); // F5: Violin
    EXPECT_EQ(rig.piano.controls().instrument, 40);
    rig.tap(112 + 11, 4); // Alt+F12: Synth Drum
    EXPECT_EQ(rig.piano.controls().altInstrument, 118);

    for (int i = 0; i < 4; ++i)
        rig.tap(35); // End
    EXPECT_EQ(rig.piano.controls().octaveOption, 4);
    for (int i = 0; i < 6; ++i)
        rig.tap(36); // Home
    EXPECT_EQ(rig.piano.controls().octaveOption, 0);

    rig.piano.setVolume(120);
    rig.tap(39); // Right at the top
    rig.tap(37);
    EXPECT_EQ(rig.piano.controls().volume, 119);
    rig.tap(189); // "-"
    EXPECT_TRUE(rig.piano.controls().showKeys);
    EXPECT_TRUE(rig.words().empty()); // no command key plays a note

    rig.tap(13, 1 | 4);
    rig.tap(13, 1);
    rig.tap(13, 4);
    rig.tap(17, 2);
    rig.tap(32);
    rig.tap(46);
    const std::vector<PianoCommand> expected{
        PianoCommand::FocusVolume,  PianoCommand::FocusVolume, PianoCommand::SaveSong,
        PianoCommand::ToggleRecord, PianoCommand::TogglePlay,  PianoCommand::StepReplay,
        PianoCommand::SpaceKey,     PianoCommand::DeleteLastNote};
    EXPECT_EQ(rig.heard.commands, expected);
}

TEST(PianoKeyboard, PlayTextsGoToThePlayedNotesBoxAndKeepTheLast200Characters) {
    PianoRig rig;
    for (int i = 0; i < 100; ++i)
        rig.piano.Play(QStringLiteral("O3C "), 0, 5, 64, 11);
    EXPECT_EQ(rig.heard.notes.size(), 205);
    EXPECT_TRUE(rig.heard.notes.endsWith(QStringLiteral(" O3C ")));
    rig.piano.Play(QStringLiteral("O3E "), 0, 5, 0, 11); // a release leaves the box alone
    EXPECT_TRUE(rig.heard.notes.endsWith(QStringLiteral(" O3C ")));
    EXPECT_EQ(rig.words().back(), 0x0040'8Bu);
    rig.tap(27); // Esc
    EXPECT_TRUE(rig.heard.notes.isEmpty());
    EXPECT_EQ(rig.words().back(), 0xFFFFFFFFu); // the MIDI output was reset
    EXPECT_EQ(rig.heard.commands.back(), PianoCommand::StopAll);
}

TEST(PianoKeyboard, DraggingTheMouseAcrossKeysPlaysEachKeyOnce) {
    PianoRig rig;
    rig.piano.setReverb(false);
    rig.piano.mousePressed(0);  // O1C
    rig.piano.mouseDraggedOver(0);
    rig.piano.mouseDraggedOver(1);  // O1D
    rig.piano.mouseDraggedOver(28); // O1C#
    EXPECT_EQ(rig.notesOn(), (std::vector<int>{36, 38, 37}));
    EXPECT_EQ(rig.notesOff(), (std::vector<int>{36, 38}));
    EXPECT_TRUE(rig.piano.isLit(29));
    EXPECT_EQ(rig.piano.MouseKey(), 28);
    rig.piano.mouseReleased();
    EXPECT_EQ(rig.piano.MouseKey(), NoMouseKey);
    EXPECT_FALSE(rig.piano.isLit(29));
    // The held key, then every position 1..48.
    const auto off = rig.notesOff();
    ASSERT_EQ(off.size(), 2u + 1 + 48);
    EXPECT_EQ(off[2], 37);
}

TEST(PianoKeyboard, LosingTheKeyboardReleasesHeldKeys) {
    PianoRig rig;
    rig.piano.setReverb(false);
    rig.press('Q');
    rig.press('W');
    rig.piano.releaseHeldKeys();
    EXPECT_EQ(rig.notesOff(), (std::vector<int>{48, 50}));
    EXPECT_FALSE(rig.piano.keys().anyHeld());
}
