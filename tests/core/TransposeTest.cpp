/*
 * Checks the editor's transposition and two dialog helpers against an EditRig. Transpose::Run
 * applies a dialog's result tag, and Transpose::Apply shifts notes within a scope and returns how
 * many cells changed. PatternDescription fits typed pattern names into fixed-width storage, and
 * SortedList with InstrumentPicker builds the program and drum lists. Each test builds its own
 * rig, places notes with r.note, acts, and reads cells back through r.synth, comparing whole
 * note-on and note-off words. Several tests clear the modified flag first so that a change, or the
 * lack of one, can be seen.
 */
#include "editor/Transpose.h"
#include "EditRig.h"
#include "editor/InstrumentPicker.h"
#include "editor/PatternDescription.h"
#include "editor/SortedList.h"

#include <gtest/gtest.h>

using namespace steploom;
using namespace steploom::test;

TEST(Transpose, CurrentTrackByAnOctaveTakesTheTrackVolume) {
    EditRig r;
    r.e.setDisplayedPattern(3);
    r.e.mixer.setSynthVolume(2, 77);
    // Velocity 40 differs from the track volume 77 set above, and length 2.5 is set so the test
    // can show that only pitch and velocity are rewritten.
    r.note(3, 5, 2, 60, 40, 2.5f); // C4 with another velocity, e.g. pasted from another track
    r.clearModified();
    EXPECT_TRUE(
        Transpose::Run(r.e, Transpose::ResultTag(12, true), TransposeScope::CurrentTrack, 2));
    const SynthCell& c = r.synth(3, 5, 2);
    // 60 plus 12 semitones gives 72 in the second byte, and the status byte matches track 2.
    EXPECT_EQ(c.noteOff, 0x82 + 72 * 256);             // bytes 0x82, 72, 0
    // The third byte is 77, the mixer volume of track 2, not the note's own 40: transposing also
    // rewrites the velocity.
    EXPECT_EQ(c.noteOn, 0x92 + 72 * 256 + 77 * 65536); // the velocity of track 2 now
    EXPECT_FLOAT_EQ(c.length, 2.5f);
    EXPECT_TRUE(r.e.modified());
}

// One note for each mix of displayed pattern or not and cursor track or not, so each scope must
// move exactly its subset. For example, CurrentTrackAllPatterns touches track 4 in patterns 10 and
// 99, giving 2.
TEST(Transpose, Scopes) {
    struct Case {
        TransposeScope scope;
        int changed;
    } cases[] = {
        {TransposeScope::CurrentTrack, 1},
        {TransposeScope::CurrentPattern, 2},
        {TransposeScope::CurrentTrackAllPatterns, 2},
        {TransposeScope::AllTracksAndPatterns, 4},
    };
    for (const Case& c : cases) {
        EditRig r;
        r.e.setDisplayedPattern(10);
        r.note(10, 0, 4, 50);  // displayed pattern, cursor track
        r.note(10, 15, 1, 50); // displayed pattern, other track
        r.note(99, 7, 4, 50);  // other pattern, cursor track
        r.note(0, 0, 0, 50);   // other pattern, other track
        EXPECT_EQ(Transpose::Apply(r.e, -3, c.scope, 4), c.changed);
        const bool oneTrack = c.scope == TransposeScope::CurrentTrack ||
                              c.scope == TransposeScope::CurrentTrackAllPatterns;
        const bool onePattern =
            c.scope == TransposeScope::CurrentTrack || c.scope == TransposeScope::CurrentPattern;
        auto moved = [&](int p, int s, int t) {
            // A moved note reads 50 - 3 = 47 in its note-off word.
            return r.synth(p, s, t).noteOff == SynthNoteOffWord(t, 47);
        };
        EXPECT_TRUE(moved(10, 0, 4));
        EXPECT_EQ(moved(10, 15, 1), !oneTrack);
        EXPECT_EQ(moved(99, 7, 4), !onePattern);
        EXPECT_EQ(moved(0, 0, 0), !oneTrack && !onePattern);
        EXPECT_EQ(r.synth(10, 1, 4).noteOn, 0); // empty cells stay empty
    }
}

TEST(Transpose, NotesPushedOutOfRangeStay) {
    EditRig r;
    r.e.setDisplayedPattern(0);
    r.note(0, 0, 0, 120);
    r.note(0, 1, 0, 100);
    r.note(0, 2, 0, 5);
    // Of three notes raised 12 semitones, 120 would land on 132, which is refused, so that note
    // stays whole and only two count.
    EXPECT_EQ(Transpose::Apply(r.e, 12, TransposeScope::CurrentTrack, 0), 2);
    EXPECT_EQ(r.synth(0, 0, 0).noteOff, SynthNoteOffWord(0, 120)); // 132 stays 120
    EXPECT_EQ(r.synth(0, 1, 0).noteOff, SynthNoteOffWord(0, 112));
    EXPECT_EQ(r.synth(0, 2, 0).noteOff, SynthNoteOffWord(0, 17));
    // Going down 24, 120 becomes 96 and 112 becomes 88, while 17 would reach -7 and is refused, so
    // again two change.
    EXPECT_EQ(Transpose::Apply(r.e, -24, TransposeScope::CurrentTrack, 0), 2);
    EXPECT_EQ(r.synth(0, 2, 0).noteOff, SynthNoteOffWord(0, 17)); // -7 stays 17
    EXPECT_EQ(r.synth(0, 1, 0).noteOff, SynthNoteOffWord(0, 88));
}

TEST(Transpose, CancelAndZeroChangeNothing) {
    EditRig r;
    r.e.setDisplayedPattern(0);
    r.note(0, 0, 0, 60, 40);
    r.clearModified();
    // Each tag must be refused: a zero shift, a result built with false (the cancel of the test
    // name), and text that is no number.
    for (const std::string& tag :
         {Transpose::ResultTag(0, true), Transpose::ResultTag(7, false), std::string("x")}) {
        EXPECT_FALSE(Transpose::Run(r.e, tag, TransposeScope::AllTracksAndPatterns, 0)) << tag;
    }
    // A confirmed tag is the plain signed number, and SemitonesOfTag reads it back.
    EXPECT_EQ(Transpose::ResultTag(-5, true), "-5");
    EXPECT_EQ(Transpose::SemitonesOfTag("-5"), -5);
    EXPECT_EQ(r.synth(0, 0, 0).noteOn, SynthNoteOnWord(0, 60, 40));
    EXPECT_FALSE(r.e.modified());
}

TEST(PatternDescription, EmptyTextIsRefusedAndRefilledWithTheCaption) {
    EditRig r;
    // Pattern index 11 is captioned 012, so captions count from one in three digits. The store
    // gets the caption padded to twelve characters, while the refill text has no padding.
    const auto out = PatternDescription::Accept(r.e, 11, "");
    EXPECT_FALSE(out.accepted);
    EXPECT_EQ(out.refill, "Pattern 012");
    EXPECT_EQ(r.e.store.description(11), "Pattern 012 ");
    EXPECT_EQ(PatternDescription::Caption(4), "Pattern 005");
}

// Storage is exactly twelve characters. Shorter text is padded with spaces, longer text is cut
// ("Chorus part 13" keeps "Chorus part "), and leading spaces are kept. InitialText trims both
// ends. Text of spaces only is accepted, unlike the empty string.
TEST(PatternDescription, StoredPaddedShownTrimmed) {
    struct Case {
        std::string typed, stored, shown;
    } cases[] = {
        {"Intro", "Intro       ", "Intro"},
        {"  Verse 2 ", "  Verse 2   ", "Verse 2"},
        {"Chorus part 13", "Chorus part ", "Chorus part"},
        {"   ", "            ", ""},
    };
    for (const Case& c : cases) {
        EditRig r;
        r.clearModified();
        EXPECT_TRUE(PatternDescription::Accept(r.e, 4, c.typed).accepted);
        EXPECT_EQ(r.e.store.description(4), c.stored);
        EXPECT_EQ(PatternDescription::InitialText(r.e.store, 4), c.shown);
        EXPECT_TRUE(r.e.modified());
    }
}

TEST(SortedList, CaseInsensitiveOrderKeepsNumbers) {
    const auto plain = SortedList::ProgramItems(false);
    // Unsorted, the 128 programs sit at their own numbers, so item 17 carries data 17.
    ASSERT_EQ(plain.size(), 128u);
    EXPECT_EQ(plain[17].text, "Percussive Organ");
    EXPECT_EQ(plain[17].data, 17);
    const auto sorted = SortedList::ProgramItems(true);
    ASSERT_EQ(sorted.size(), 128u);
    // Order is checked with the same Less the list is sorted by, so equal neighbours pass.
    for (std::size_t i = 1; i < sorted.size(); ++i)
        EXPECT_FALSE(SortedList::Less(sorted[i].text, sorted[i - 1].text)) << sorted[i].text;
    // "Fiddle" before "FX 1 (rain)", which byte order would reverse.
    EXPECT_LT(SortedList::IndexOfData(sorted, 110), SortedList::IndexOfData(sorted, 96));
    // data keeps the program number through sorting, so lookups go by data, not by position.
    EXPECT_EQ(sorted[SortedList::IndexOfData(sorted, 81)].text, "Lead 2 (sawtooth)");
    const auto drums = SortedList::DrumItems(true);
    // The drum list holds 47 entries, and after sorting the first carries data 35.
    ASSERT_EQ(drums.size(), 47u);
    EXPECT_EQ(drums.front().text, "Acoustic Bass Drum");
    EXPECT_EQ(drums.front().data, 35);

    InstrumentPicker picker;
    picker.fill(true);
    picker.fill(false); // filled only when empty
    EXPECT_EQ(picker.list()[0].text, sorted[0].text);
    EXPECT_EQ(picker.programAt(0), sorted[0].data);
    // Index 128 lies past the 128 items, so programAt answers -1.
    EXPECT_EQ(picker.programAt(128), -1);
}
