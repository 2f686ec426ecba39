/*
 * Tests pattern-level commands: the random pattern, the search for a new empty pattern, adding a
 * copied pattern, and the edit menu model. The random pattern test runs 60 seeds through an
 * injected seedSource and then checks average fill rates, so it gives the same result every run.
 * The add pattern tests check which pattern becomes displayed, the playback start step (pattern
 * times 16), the copied cells and the transport state.
 */
#include "EditRig.h"

#include <gtest/gtest.h>

using namespace steploom;
using namespace steploom::test;

namespace {
// Counts the tracks of a pattern that have at least one set kit step. The break counts each track
// once, so the result lies between 0 and Tracks.
int setKitTracks(EditRig& r, int pattern) {
    int n = 0;
    for (int t = 0; t < Tracks; ++t)
        for (int s = 0; s < 16; ++s)
            if (r.kit(pattern, s, t).noteOn != 0) {
                ++n;
                break;
            }
    return n;
}
} // namespace

TEST(PatternCommands, RandomPatternMovesToNextEmptyAndFillsAboutHalfTheTracks) {
    int kitTracks = 0, waveTracks = 0, runs = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed, ++runs) {
        EditRig r;
        // The injected seed makes each run's random choices reproducible.
        r.patterns.seedSource = [seed] { return seed; };
        // Patterns 2 and 3 are used, so starting from pattern 2 the next empty pattern is 4, whose
        // first step is 4 × 16 = 64.
        r.fill(2);
        r.fill(3);
        r.e.setDisplayedPattern(2);
        r.clearModified();
        // Wave tracks 0..3 have samples, 4..7 do not.
        r.menus.run(EditCommand::RandomPattern, [](int t) { return t < 4; });
        ASSERT_EQ(r.e.displayedPattern(), 4);
        ASSERT_EQ(r.start(), 64);
        kitTracks += setKitTracks(r, 4);
        for (int t = 0; t < Tracks; ++t)
            for (int s = 0; s < 16; ++s) {
                // The random pattern never writes synth notes.
                ASSERT_EQ(r.synth(4, s, t).noteOn, 0);
                if (r.wave(4, s, t) != 0) {
                    ASSERT_LT(t, 4) << "a wave track without a sample was filled";
                    ++waveTracks;
                    break;
                }
            }
        // Pattern 5 must stay empty: only the one new pattern is filled.
        for (int s = 0; s < 16; ++s)
            for (int t = 0; t < Tracks; ++t)
                ASSERT_EQ(r.kit(5, s, t).noteOn, 0);
    }
    // Each run offers eight kit tracks and four wave tracks with samples. These two ratios are
    // therefore the filled fractions, each expected near one half.
    EXPECT_NEAR(kitTracks / (8.0 * runs), 0.5, 0.12);
    EXPECT_NEAR(waveTracks / (4.0 * runs), 0.5, 0.15);
}

// NewPattern stays on the displayed pattern if it is empty and otherwise moves to the next empty
// one. It stops at index 99 even if that pattern is used. It never marks the project modified.
TEST(PatternCommands, NewPatternSearch) {
    struct Case {
        int from;
        std::vector<int> used;
        int expected;
    } cases[] = {
        {0, {}, 0},             // an empty displayed pattern stays
        {0, {0, 1, 2}, 3},      // next empty
        {97, {97, 98, 99}, 99}, // stops on Pattern 100 even when it is used
        {99, {99}, 99},
    };
    for (const Case& c : cases) {
        EditRig r;
        for (int p : c.used)
            r.fill(p);
        r.e.setDisplayedPattern(c.from);
        r.clearModified();
        r.menus.run(EditCommand::NewPattern);
        EXPECT_EQ(r.e.displayedPattern(), c.expected) << c.from;
        EXPECT_FALSE(r.e.modified());
    }
}

// Pattern 4 is used, pattern 5 holds one kit cell and pattern 6 holds one synth note, so the copy
// lands in index 7 and playback starts at 7 × 16 = 112. Going through the clipboard leaves
// PatternClipFull set.
TEST(PatternCommands, AddPatternCopiesIntoTheNextEmptyPatternAndPlays) {
    EditRig r;
    r.fill(4);
    // A cell on the last step and last track makes the copy check reach the final cell.
    MakeKitCell(r.kit(4, 15, 7), 69, 90);
    MakeKitCell(r.kit(5, 3, 1), 37, 100); // patterns 6 and 7 used
    r.note(6, 2, 3, 48);
    r.e.setDisplayedPattern(4);
    // Play must be enabled, or the restart after the internal Stop could not happen.
    ASSERT_TRUE(r.e.transport.playEnabled());
    r.patterns.addPattern();
    EXPECT_EQ(r.e.displayedPattern(), 7); // Pattern 008
    EXPECT_EQ(r.start(), 112);
    for (int s = 0; s < 16; ++s)
        for (int t = 0; t < Tracks; ++t) {
            EXPECT_EQ(r.kit(7, s, t).noteOn, r.kit(4, s, t).noteOn);
            EXPECT_EQ(r.synth(7, s, t).noteOn, r.synth(4, s, t).noteOn);
            EXPECT_EQ(r.wave(7, s, t), r.wave(4, s, t));
        }
    EXPECT_TRUE(r.clip.PatternClipFull);
    EXPECT_TRUE(r.e.transport.playing()); // started after the Stop it ran
    r.e.transport.stop();
}

// Index 99 has no next pattern, so the pattern is pasted onto itself and its contents are
// unchanged.
TEST(PatternCommands, AddPatternOnPattern100PastesOntoItselfAndKeepsPlaybackRunning) {
    EditRig r;
    r.fill(99);
    r.e.setDisplayedPattern(99);
    r.e.transport.play();
    r.patterns.addPattern();
    EXPECT_EQ(r.e.displayedPattern(), 99);
    EXPECT_NE(r.kit(99, 0, 0).noteOn, 0);
    EXPECT_TRUE(r.e.transport.playing());
    r.e.transport.stop();
}

TEST(EditMenuModel, MenusCheckMarksAndOpening) {
    EditRig r;
    const auto& menus = EditMenuModel::Menus();
    ASSERT_EQ(menus.size(), 4u);
    EXPECT_EQ(menus[0].caption, "Pattern &Edit");
    EXPECT_EQ(menus[0].items[1].caption, "&Random Pattern");
    EXPECT_EQ(menus[0].items[1].shortcut, "Ctrl+U");
    EXPECT_EQ(menus[2].items[3].shortcut, "Shift+Del");
    EXPECT_TRUE(r.menus.checked(EditCommand::CursorFollowBeats));
    EXPECT_TRUE(r.e.vars.CursorFollowBeats.load());
    EXPECT_TRUE(r.menus.checked(EditCommand::SortedList));
    EXPECT_FALSE(r.menus.checked(EditCommand::WriteSynth));
    // run does not act on the window. It returns an EditMenuAction telling the caller what to redo
    // or open.
    EXPECT_EQ(r.menus.run(EditCommand::WriteSynth), EditMenuAction::WriteModeChanged);
    EXPECT_TRUE(r.e.vars.WriteSynth.load());
    EXPECT_EQ(r.menus.run(EditCommand::SortedList), EditMenuAction::RebuildInstrumentLists);
    EXPECT_FALSE(r.menus.sortedList());
    EXPECT_EQ(r.menus.run(EditCommand::EditDescription), EditMenuAction::OpenDescription);

    r.e.transport.play();
    // Opening the Wave Edit menu stops playback.
    r.menus.menuOpening(EditMenuId::WaveEdit);
    EXPECT_FALSE(r.e.transport.playing());
}
