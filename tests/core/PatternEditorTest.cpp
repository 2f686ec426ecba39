/*
 * Tests PatternEditor on a real Engine built over virtual timers and recording sound buffers, with
 * MIDI captured in a shared log. The fixture's accessors index the engine's store at row 16 ×
 * displayedPattern + step and column track, so they always read the displayed pattern. Other tests
 * cover the piano-roll hit test and PatternEditor's static list and drag helpers, which need no
 * engine.
 */
#include "editor/PatternEditor.h"
#include "editor/PianoRoll.h"
#include "midi/RecordingMidiOut.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"

#include <gtest/gtest.h>

using namespace steploom;

namespace {

struct EditorFixture : ::testing::Test {
    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    Engine engine{timers, buffers};
    PatternEditor editor{engine};
    // The fixture keeps its own shared pointer to the log, so it can still read what was sent
    // after the output object passes to the engine.
    std::shared_ptr<RecordingMidiOut::Log> log = std::make_shared<RecordingMidiOut::Log>();

    EditorFixture() { engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(log)); }
    // Each pattern takes 16 rows; for example pattern 3, step 4 is row 52.
    KitCell& kit(int step, int t) {
        return engine.store.KitCells[16 * engine.displayedPattern() + step][t];
    }
    WaveCell& wave(int step, int t) {
        return engine.store.WaveTriggers[16 * engine.displayedPattern() + step][t];
    }
    SynthCell& synth(int step, int t) {
        return engine.store.SynthCells[16 * engine.displayedPattern() + step][t];
    }
    std::vector<int> kitSteps(int t) {
        std::vector<int> steps;
        for (int s = 0; s < 16; ++s)
            if (IsSet(kit(s, t))) steps.push_back(s);
        return steps;
    }
};

} // namespace

// PianoRollNote maps a pixel position to a note number and returns -1 where no key is hit.
TEST(PianoRoll, PressesStrikeTheKeyAnOctaveUp) {
    struct Case {
        int x, y, note;
    } cases[] = {
        {228, 50, 60},                 // white key, one octave above the key drawn
        {0, 50, 12},                   // leftmost key plays C0
        {6, 20, 13},                   // black bar right of the first C
        {22, 20, 16},                  // no black key between E and F: the white E
        {543, 50, 127}, {544, 50, -1}, // far right plays nothing
        {100, 0, -1},                  // top border of a white key
    };
    for (const Case& c : cases)
        EXPECT_EQ(PianoRollNote(c.x, c.y), c.note) << c.x << "," << c.y;
}

TEST_F(EditorFixture, KitCellToggleWritesTrackWords) {
    engine.setDisplayedPattern(3);
    // toggleKitCell returns true when it sets a cell. It returns false when it clears one or when
    // the step lies outside 0..15.
    EXPECT_TRUE(editor.toggleKitCell(4, 2));
    EXPECT_EQ(kit(4, 2).noteOn, 6563481);
    EXPECT_EQ(kit(4, 2).noteOff, 9865);
    EXPECT_TRUE(engine.modified());
    EXPECT_FALSE(editor.toggleKitCell(4, 2));
    EXPECT_EQ(kit(4, 2).noteOn, 0);
    EXPECT_EQ(kit(4, 2).noteOff, 0);
    EXPECT_FALSE(editor.toggleKitCell(16, 2)); // outside the grid
}

TEST_F(EditorFixture, AlternateRandomClearAndRotate) {
    // Alternate on an empty track fills every even step. On a track that has notes it only clears.
    editor.runTrackCommand(TrackSection::Kit, 1, TrackCommand::Alternate);
    EXPECT_EQ(kitSteps(1), (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14}));
    EXPECT_TRUE(engine.modified()); // a refilled track must reach the save question
    editor.runTrackCommand(TrackSection::Kit, 1, TrackCommand::Alternate);
    EXPECT_TRUE(kitSteps(1).empty()); // a track with notes is only cleared

    editor.toggleKitCell(15, 0);
    // The switches rotate the track by one step with wrap-around, so step 15 moves to step 0 and
    // back.
    editor.runTrackCommand(TrackSection::Kit, 0, TrackCommand::SwitchRight);
    EXPECT_EQ(kitSteps(0), std::vector<int>{0});
    editor.runTrackCommand(TrackSection::Kit, 0, TrackCommand::SwitchLeft);
    EXPECT_EQ(kitSteps(0), std::vector<int>{15});

    // A fixed seed makes Random repeatable. Every note it writes on kit track 4 has note 46 and
    // velocity 100.
    editor.reseed(7);
    editor.runTrackCommand(TrackSection::Kit, 4, TrackCommand::Random);
    for (int s : kitSteps(4))
        EXPECT_EQ(kit(s, 4).noteOn, KitNoteOnWord(46, 100));

    // A wave track without a sample: Random and Alternate only clear.
    storeWord<WaveCell>(wave(3, 5), -1);
    editor.runTrackCommand(TrackSection::Wave, 5, TrackCommand::Alternate, false);
    editor.runTrackCommand(TrackSection::Wave, 5, TrackCommand::Random, false);
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(wave(s, 5), 0);
    // The last argument says whether the wave track has a sample. Only with true does Alternate
    // write -1 on the even steps.
    editor.runTrackCommand(TrackSection::Wave, 5, TrackCommand::Alternate, true);
    EXPECT_EQ(wave(0, 5), -1);
    EXPECT_EQ(wave(1, 5), 0);
}

TEST_F(EditorFixture, SoloSequence) {
    // Eight tracks in each of three sections make 24 mute states, so 23 means every track but one
    // is muted.
    auto mutedCount = [&] {
        int n = 0;
        for (int t = 0; t < 8; ++t)
            for (MuteKind k : {MuteKind::Kit, MuteKind::Synth, MuteKind::Wave})
                n += engine.mixer.muted(k, t);
        return n;
    };
    // First Solo only arms: everything unmuted.
    editor.solo(TrackSection::Synth, 2);
    EXPECT_EQ(mutedCount(), 0);
    EXPECT_EQ(editor.soloArmed(TrackSection::Kit, 0), 1);
    // Second: all muted but the target.
    editor.solo(TrackSection::Synth, 2);
    EXPECT_EQ(mutedCount(), 23);
    EXPECT_FALSE(engine.mixer.muted(MuteKind::Synth, 2));
    // soloArmed reports 1 while a track is armed and 0 on the soloed target, which decides what
    // the next Solo does.
    EXPECT_EQ(editor.soloArmed(TrackSection::Synth, 2), 0);
    // Again on the target (armed 0): everything back on and armed.
    editor.solo(TrackSection::Synth, 2);
    EXPECT_EQ(mutedCount(), 0);
    // Solo on a muted track unmutes everything.
    editor.solo(TrackSection::Kit, 1);
    EXPECT_EQ(mutedCount(), 23);
    editor.solo(TrackSection::Wave, 7);
    EXPECT_EQ(mutedCount(), 0);
}

TEST_F(EditorFixture, MuteRightActions) {
    // The static mapping returns the command a right click on a mute button runs, or nullopt where
    // it runs nothing.
    EXPECT_EQ(PatternEditor::MuteRightAction(TrackSection::Kit, 1), TrackCommand::Random);
    EXPECT_EQ(PatternEditor::MuteRightAction(TrackSection::Synth, 1), TrackCommand::Clear);
    EXPECT_EQ(PatternEditor::MuteRightAction(TrackSection::Wave, 4), TrackCommand::SwitchRight);
    EXPECT_EQ(PatternEditor::MuteRightAction(TrackSection::Kit, 3), std::nullopt);
}

TEST_F(EditorFixture, PianoRollWritesAtCursorInWriteMode) {
    editor.setCursorTrack(3);
    editor.setCursorStep(5);
    editor.setWriteMode(true);
    log->clear();
    // In write mode the press returns the note, writes it at the cursor and leaves the cursor
    // where it is.
    EXPECT_EQ(editor.pressPianoRoll(228, 50), 60);
    EXPECT_EQ(synth(5, 3).noteOn, 6569107);
    EXPECT_EQ(synth(5, 3).noteOff, 15491);
    EXPECT_EQ(editor.cursorStep(), 5);
    editor.releaseNote();
    const auto sent = log->snapshot();
    // The press sends the stored note-on and the release sends the stored note-off, and nothing
    // else.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].word, 6569107u);
    EXPECT_EQ(sent[1].word, 15491u);

    // Write mode off: sounds, writes nothing.
    editor.setWriteMode(false);
    editor.setCursorStep(6);
    editor.pressPianoRoll(228, 50);
    EXPECT_EQ(synth(6, 3).noteOn, 0);
}

TEST_F(EditorFixture, CursorLengthAndDeleteNote) {
    // Moving the cursor reads the cell's length into noteLength, in hundredths.
    storeWord(synth(2, 0).length, 2.5f);
    editor.setCursorStep(2);
    EXPECT_EQ(editor.noteLength(), 250);
    storeWord(synth(3, 0).length, 0.0f);
    editor.setCursorStep(3); // length 0 is refused: the shown length stays
    EXPECT_EQ(editor.noteLength(), 250);

    // Delete Note on an empty caption does nothing even with a note-off word.
    storeWord(synth(3, 0).noteOff, 15488);
    EXPECT_FALSE(editor.deleteNote());
    EXPECT_EQ(synth(3, 0).noteOff, 15488);

    editor.setWriteMode(true);
    editor.playNote(64);
    // After a note was played in write mode, deleteNote clears the cell and resets its length to
    // 1.0.
    EXPECT_TRUE(editor.deleteNote());
    EXPECT_EQ(synth(3, 0).noteOn, 0);
    EXPECT_EQ(editor.noteLength(), 100);
    EXPECT_FLOAT_EQ(synth(3, 0).length, 1.0f);
}

TEST(PatternEditorLists, PreselectionAndDrags) {
    // The index helpers choose which list item to preselect for a raw value. DragValue turns a
    // drag offset into a value for each target.
    EXPECT_EQ(PatternEditor::VolumeItems()[PatternEditor::VolumeListIndex(85)], "080");
    EXPECT_EQ(PatternEditor::VolumeListIndex(5), 1);
    EXPECT_EQ(PatternEditor::TempoItems()[PatternEditor::TempoListIndex(130)], "Tempo 120");
    EXPECT_EQ(PatternEditor::NoteLengthItems()[PatternEditor::NoteLengthListIndex(120)],
              "Length 1.50");
    EXPECT_EQ(PatternEditor::NoteLengthListIndex(1595), 11);
    EXPECT_EQ(PatternEditor::NoteLengthLabel(50), "Length 00.50");
    using D = PatternEditor::DragTarget;
    EXPECT_EQ(PatternEditor::DragValue(D::KitInstrument, 45), 34); // refused by the setter
    EXPECT_EQ(PatternEditor::DragValue(D::KitInstrument, -120), 36);
    EXPECT_EQ(PatternEditor::DragValue(D::Tempo, 150), 50);
    EXPECT_EQ(PatternEditor::DragValue(D::Frequency, -60.5), 120);
}
