/*
 * Drives MainKeyCommands through an EditRig that holds the key handler, an engine, the editor
 * cursor and a MIDI log, checking what each key does to the displayed pattern, the cursor, the
 * stored cells and the MIDI sent. Keys arrive as virtual-key codes with a shift-state bit mask and
 * a KeyContext, and the returned KeyOutcome tells the window which action to take and whether to
 * swallow the key.
 */
#include "EditRig.h"
#include "system/VirtualKeyMap.h"

#include <gtest/gtest.h>

using namespace steploom;
using namespace steploom::test;

namespace {
using K = MainKeyCommands;
// Bits of the shift state passed to keyDown; VirtualKeyMap::ShiftState combines them, Shift plus
// Alt giving 5.
constexpr int Shift = 1, Ctrl = 2, Alt = 4;

// Flattens the MIDI log into one word per entry; a reset entry carries no word and becomes
// 0xFFFFFFFF so it still shows in the sequence.
std::vector<std::uint32_t> words(EditRig& r) {
    std::vector<std::uint32_t> out;
    for (const auto& en : r.midi())
        out.push_back(en.reset ? 0xFFFFFFFFu : en.word);
    return out;
}
} // namespace

TEST(MainKeyCommands, Navigation) {
    // Left on step 0 goes to the previous pattern's last step (lastStep, 11 or 7 for 3/4 or 2/4)
    // and wraps inside pattern 0; Right past lastStep goes to step 0 of the next pattern, staying
    // on 99 at the end. Alt+arrows and Page keys change the pattern within 0..99 but keep the
    // step, except that Page Down in write mode returns to step 0.
    struct Case {
        const char* name;
        int pattern, step, lastStep, key, shift;
        bool write;
        int expPattern, expStep;
    } cases[] = {
        {"Left on Pattern 001 step 1", 0, 0, 15, K::VkLeft, 0, false, 0, 15},
        {"Left wraps to previous", 5, 0, 15, K::VkLeft, 0, false, 4, 15},
        {"Left within", 5, 7, 15, K::VkLeft, 0, false, 5, 6},
        {"3/4 Right on step 12", 5, 11, 11, K::VkRight, 0, false, 6, 0},
        {"2/4 Left wraps to step 8", 5, 0, 7, K::VkLeft, 0, false, 4, 7},
        {"Right on Pattern 100 last step", 99, 15, 15, K::VkRight, 0, false, 99, 0},
        {"Alt+Left", 5, 3, 15, K::VkLeft, Alt, false, 4, 3},
        {"Alt+Right", 5, 3, 15, K::VkRight, Alt, false, 6, 3},
        {"Page Up", 5, 3, 15, K::VkPrior, 0, false, 4, 3},
        {"Page Up on Pattern 001", 0, 3, 15, K::VkPrior, 0, false, 0, 3},
        {"Page Down", 5, 3, 15, K::VkNext, 0, false, 6, 3},
        {"Page Down in write mode", 5, 3, 15, K::VkNext, 0, true, 6, 0},
        {"Home", 5, 3, 15, K::VkHome, 0, false, 0, 3},
        {"End", 5, 3, 15, K::VkEnd, 0, false, 99, 3},
        {"Backspace", 5, 0, 15, K::VkBack, 0, false, 4, 15},
    };
    for (const Case& c : cases) {
        EditRig r;
        r.e.setPatternLastStep(c.lastStep);
        r.e.setDisplayedPattern(c.pattern);
        r.editor.setCursorStep(c.step);
        r.e.vars.WriteSynth.store(c.write);
        const KeyOutcome out = r.keys.keyDown(c.key, c.shift, {});
        EXPECT_EQ(r.e.displayedPattern(), c.expPattern) << c.name;
        EXPECT_EQ(r.start(), c.expPattern * 16) << c.name;
        EXPECT_EQ(r.editor.cursorStep(), c.expStep) << c.name;
        EXPECT_EQ(out.action, KeyAction::None) << c.name;
    }
}

TEST(MainKeyCommands, CursorTrackKeysStayInRange) {
    EditRig r;
    r.keys.keyDown(K::VkUp, 0, {});
    EXPECT_EQ(r.editor.cursorTrack(), 0);
    r.keys.keyDown(K::VkDown, 0, {});
    EXPECT_EQ(r.editor.cursorTrack(), 1);
    EXPECT_EQ(words(r).back(), ProgramChangeWord(1, 17)); // the track's program at once
    // Track 7 is the last the cursor reaches; Down there leaves it in place, as Up did on track 0.
    r.editor.setCursorTrack(7);
    r.keys.keyDown(K::VkDown, 0, {});
    EXPECT_EQ(r.editor.cursorTrack(), 7);
}

TEST(MainKeyCommands, WriteModeTypingFillsStepsFifteenAndSixteen) {
    EditRig r;
    r.e.setDisplayedPattern(2);
    r.e.vars.WriteSynth.store(true);
    r.editor.setCursorTrack(3);
    r.editor.setCursorStep(14);
    r.editor.CurrentNoteLength = 2.0f;
    // The track's volume becomes the velocity of notes typed on it, so C4 below is stored and sent
    // with 90.
    r.e.mixer.setSynthVolume(3, 90);
    r.clearModified();

    r.keys.keyDown('C', 0, {});
    EXPECT_EQ(r.synth(2, 14, 3).noteOn, SynthNoteOnWord(3, 60, 90)); // C4
    EXPECT_EQ(r.synth(2, 14, 3).noteOff, SynthNoteOffWord(3, 60));
    EXPECT_FLOAT_EQ(r.synth(2, 14, 3).length, 2.0f);
    EXPECT_EQ(r.editor.cursorStep(), 15);
    EXPECT_TRUE(r.e.modified());

    r.keys.keyDown('V', 0, {}); // D4
    EXPECT_EQ(r.synth(2, 15, 3).noteOff, SynthNoteOffWord(3, 62));
    // On the pattern's last step the note is still written, but neither the cursor nor the
    // displayed pattern moves on.
    EXPECT_EQ(r.editor.cursorStep(), 15);
    EXPECT_EQ(r.e.displayedPattern(), 2);
    EXPECT_EQ(words(r).back(), static_cast<std::uint32_t>(SynthNoteOnWord(3, 62, 90)));

    r.keys.keyUp(K::VkShift, Shift); // any key, also Shift, sends the note-off
    EXPECT_EQ(words(r).back(), static_cast<std::uint32_t>(SynthNoteOffWord(3, 62)));
}

// A held note key sounds and writes once; the keyboard's repeats of it do nothing, while a held
// arrow key goes on moving the cursor.
TEST(MainKeyCommands, AHeldNoteKeyRepeatsNothing) {
    EditRig r;
    r.e.setDisplayedPattern(0);
    r.e.vars.WriteSynth.store(true);
    r.editor.setCursorTrack(1);
    r.editor.setCursorStep(2);
    r.log->clear();
    r.keys.keyDown('C', 0, {});
    // The fourth argument marks a keyboard autorepeat; for a note key it neither sends, writes nor
    // moves again, so the cursor stops at 3 after the first press.
    for (int i = 0; i < 5; ++i)
        r.keys.keyDown('C', 0, {}, true);
    EXPECT_EQ(words(r), (std::vector<std::uint32_t>{
                            static_cast<std::uint32_t>(SynthNoteOnWord(1, 60, 100))}));
    EXPECT_EQ(r.synth(0, 2, 1).noteOn, SynthNoteOnWord(1, 60, 100));
    EXPECT_EQ(r.synth(0, 3, 1).noteOn, 0);
    EXPECT_EQ(r.editor.cursorStep(), 3);
    r.keys.keyDown(K::VkRight, 0, {});
    r.keys.keyDown(K::VkRight, 0, {}, true);
    EXPECT_EQ(r.editor.cursorStep(), 5);
}

TEST(MainKeyCommands, NoteKeysOutsideWriteModeOnlyPlay) {
    // Without write mode a note key only sounds, on track 0's channel at velocity 100: no cell is
    // written and the cursor stays. Unshifted letters play only when KeyContext's second flag is
    // set; otherwise they summon the piano, as the next test shows. A and 1 are no note keys even
    // with Shift.
    struct Case {
        int key, shift;
        bool lock;
        int note; // -1: nothing sounds
    } cases[] = {
        {'Q', Shift, false, 36}, // C2
        {'2', Shift, false, 37}, // C#2
        {'C', 0, true, 60},      // "Disable" set: plays in the main window
        {192, Shift, false, 34}, // the key left of 1: A#1
        {'L', Shift, false, 70}, // A#4
        {191, Shift, false, 72}, // slash: C5
        {'A', Shift, false, -1}, {'1', Shift, false, -1},
    };
    for (const Case& c : cases) {
        EditRig r;
        r.e.setDisplayedPattern(0);
        const KeyOutcome out = r.keys.keyDown(c.key, c.shift, {false, c.lock});
        EXPECT_EQ(out.action, KeyAction::None) << c.key;
        const auto w = words(r);
        if (c.note < 0) {
            EXPECT_TRUE(w.empty()) << c.key;
            continue;
        }
        ASSERT_EQ(w.size(), 1u) << c.key;
        EXPECT_EQ(w[0], static_cast<std::uint32_t>(SynthNoteOnWord(0, c.note, 100))) << c.key;
        EXPECT_EQ(r.synth(0, 0, 0).noteOn, 0);
        EXPECT_EQ(r.editor.cursorStep(), 0);
    }
}

TEST(MainKeyCommands, LetterKeysSummonThePiano) {
    EditRig r;
    // With the piano closed a note letter or the left Windows key asks to show it, while keys that
    // are no note keys, like A, do not; once it is open the letter only focuses it.
    EXPECT_EQ(r.keys.keyDown('Q', 0, {}).action, KeyAction::ShowPiano);
    EXPECT_EQ(r.keys.keyDown(91, 0, {}).action, KeyAction::ShowPiano); // left Windows key
    EXPECT_EQ(r.keys.keyDown('A', 0, {}).action, KeyAction::None);
    EXPECT_EQ(r.keys.keyDown(113, 0, {}).action, KeyAction::None); // F2 is Write Synth
    r.e.vars.PianoOpen.store(true);
    EXPECT_EQ(r.keys.keyDown('Q', 0, {}).action, KeyAction::FocusPiano);
    EXPECT_TRUE(words(r).empty());
    EXPECT_EQ(r.keys.keyDown(K::VkSpace, 0, {}).action, KeyAction::TogglePiano);
    EXPECT_EQ(r.keys.keyDown(K::VkF5, 0, {}).action, KeyAction::ToggleSongMode);
}

TEST(MainKeyCommands, CtrlDigitsSetTheLengthAlsoOfAnEmptyCell) {
    EditRig r;
    r.e.setDisplayedPattern(1);
    r.editor.setCursorTrack(2);
    r.editor.setCursorStep(5);
    r.clearModified();
    // Ctrl plus a digit sets the current note length and stores it into the cursor's cell even
    // when that cell holds no note; noteLength() reports it in hundredths, 3.0 giving 300.
    r.keys.keyDown('3', Ctrl, {});
    EXPECT_FLOAT_EQ(r.editor.CurrentNoteLength, 3.0f);
    EXPECT_FLOAT_EQ(r.synth(1, 5, 2).length, 3.0f);
    EXPECT_EQ(r.synth(1, 5, 2).noteOn, 0);
    EXPECT_EQ(r.editor.noteLength(), 300);
    EXPECT_TRUE(r.e.modified());

    r.synth(1, 5, 2).length = 1.5f; // another Ctrl key writes CurrentNoteLength again
    r.keys.keyDown('Q', Ctrl, {});
    EXPECT_FLOAT_EQ(r.synth(1, 5, 2).length, 3.0f);

    r.synth(1, 5, 2).length = 1.5f; // Ctrl pressed on its own (a shortcut starts) keeps it
    r.keys.keyDown(K::VkControl, Ctrl, {});
    EXPECT_FLOAT_EQ(r.synth(1, 5, 2).length, 1.5f);
}

TEST(MainKeyCommands, CtrlFunctionKeysSelectPatterns) {
    struct Case {
        // Ctrl+Fn selects pattern n-1, or n-1+12 when that one is already shown, so repeated
        // presses alternate: F3 from 0 gives 2, from 2 gives 14, from 14 gives 2. The key is
        // swallowed and, unlike other Ctrl keys, leaves the cell's length alone.
        int from, key, expected;
    } cases[] = {
        {11, K::VkF12, 23},
        {0, K::VkF1 + 2, 2},
        {2, K::VkF1 + 2, 14},
        {14, K::VkF1 + 2, 2},
    };
    for (const Case& c : cases) {
        EditRig r;
        r.e.setDisplayedPattern(c.from);
        r.editor.setCursorStep(4);
        r.synth(c.from, 4, 0).length = 1.5f;
        const KeyOutcome out = r.keys.keyDown(c.key, Ctrl, {});
        EXPECT_TRUE(out.swallow);
        EXPECT_EQ(r.e.displayedPattern(), c.expected);
        EXPECT_FLOAT_EQ(r.synth(c.from, 4, 0).length, 1.5f); // nothing else happens
    }
}

TEST(MainKeyCommands, SongModeSwallowsEveryKey) {
    EditRig r;
    r.e.setDisplayedPattern(4);
    r.e.vars.WriteSynth.store(true);
    const KeyContext song{true, false};
    // In song mode each editing key is swallowed with no action: nothing sounds, moves or is
    // written, even in write mode.
    for (int key : {int('Q'), int('C'), int(K::VkLeft), int(K::VkNext), int(K::VkDelete)}) {
        const KeyOutcome out = r.keys.keyDown(key, 0, song);
        EXPECT_TRUE(out.swallow);
        EXPECT_EQ(out.action, KeyAction::None);
    }
    EXPECT_TRUE(words(r).empty());
    EXPECT_EQ(r.e.displayedPattern(), 4);
    EXPECT_EQ(r.editor.cursorStep(), 0);
    EXPECT_TRUE(r.patterns.patternEmpty(4));
    EXPECT_EQ(r.keys.keyDown(K::VkSpace, 0, song).action, KeyAction::TogglePiano);
    EXPECT_EQ(r.keys.keyDown(K::VkEscape, 0, song).action, KeyAction::SongStop);
    EXPECT_EQ(r.keys.keyDown(K::VkReturn, 0, song).action, KeyAction::SongPlay);
    EXPECT_EQ(r.keys.keyDown(K::VkF4, Alt, song).action, KeyAction::EndSongMode);
    EXPECT_EQ(r.keys.keyDown(K::VkF4, 0, song).action, KeyAction::None);
}

TEST(MainKeyCommands, DeleteSpaceAndEscape) {
    EditRig r;
    r.e.setDisplayedPattern(0);
    r.note(0, 3, 0, 60, 100, 2.0f);
    r.note(0, 4, 0, 62, 100, 2.0f);
    r.editor.setCursorStep(3);
    r.editor.CurrentNoteLength = 1.0f;
    r.keys.keyDown(K::VkDelete, Shift, {}); // Shift+Del belongs to the menu
    EXPECT_NE(r.synth(0, 3, 0).noteOn, 0);
    // Plain Delete clears the note and resets the cell's length to the current note length, 1.0
    // here.
    r.keys.keyDown(K::VkDelete, 0, {});
    EXPECT_EQ(r.synth(0, 3, 0).noteOn, 0);
    EXPECT_FLOAT_EQ(r.synth(0, 3, 0).length, 1.0f);

    r.e.vars.WriteSynth.store(true);
    r.editor.setCursorStep(4);
    r.keys.keyDown(K::VkSpace, 0, {}); // delete, then on to the next step
    EXPECT_EQ(r.synth(0, 4, 0).noteOn, 0);
    EXPECT_EQ(r.editor.cursorStep(), 5);

    r.e.transport.play();
    // The first Escape only stops playback; the log is cleared before the second so the reset seen
    // afterwards comes from that press.
    r.keys.keyDown(K::VkEscape, 0, {});
    EXPECT_FALSE(r.e.transport.playing());
    r.log->clear();
    r.keys.keyDown(K::VkEscape, 0, {}); // stopped: all notes off
    ASSERT_FALSE(r.midi().empty());
    EXPECT_TRUE(r.midi().back().reset);
}

TEST(VirtualKeyMap, QtKeysBecomeUsLayoutCodes) {
    // Qt keys become US-layout virtual-key codes: a shifted symbol maps to the key that carries it
    // (& to 7, ? to 191), keypad digits and slash get their own codes, and unknown keys give 0.
    struct Case {
        int qt;
        bool keypad;
        int vk;
    } cases[] = {
        {Qt::Key_Q, false, 'Q'},         {Qt::Key_7, false, '7'},
        {Qt::Key_Ampersand, false, '7'}, {Qt::Key_QuoteLeft, false, 192},
        {Qt::Key_Slash, false, 191},     {Qt::Key_Question, false, 191},
        {Qt::Key_F12, false, 123},       {Qt::Key_PageDown, false, 34},
        {Qt::Key_Left, false, 37},       {Qt::Key_Backspace, false, 8},
        {Qt::Key_5, true, 101},          {Qt::Key_Slash, true, 111},
        {Qt::Key_Control, false, 17},    {Qt::Key_Super_L, false, 91},
        {Qt::Key_unknown, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyMap::FromQtKey(c.qt, c.keypad), c.vk) << c.qt;
    EXPECT_EQ(VirtualKeyMap::ShiftState(Qt::ShiftModifier | Qt::AltModifier), 5);
    EXPECT_EQ(VirtualKeyMap::ShiftState(Qt::ControlModifier | Qt::KeypadModifier), 2);
    // Shift+7 arrives as "&" and still plays the 7 key's note.
    EXPECT_EQ(MainKeyCommands::NoteOfKey(VirtualKeyMap::FromQtKey(Qt::Key_Ampersand)), 46);
}
