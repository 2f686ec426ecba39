// The song list's editing rules without a window: sequences of commands against the project's
// song list, the part numbers and marks the list shows, and the keys.
#include "song/SongListEditor.h"

#include "EngineRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace steploom;

namespace {

// Each test gets an engine rig, a reference to its engine, and a SongListEditor working on that
// engine's song arrangement. song() writes the entries and then calls load(), so the list shows
// entries that were written straight into the store.
struct SongList : ::testing::Test {
    test::EngineRig rig;
    Engine& e = *rig.engine;
    SongListEditor list{e};

    void song(std::initializer_list<int> patterns) {
        int i = 0;
        for (int p : patterns)
            e.store.SongArrangement[i++] = static_cast<std::uint8_t>(p);
        list.load();
    }
    // Returns the first n raw entries of the project's song, so a case can also check the 0 after
    // the last entry.
    std::vector<int> stored(int n) const {
        return {e.store.SongArrangement, e.store.SongArrangement + n};
    }
    // The part number each list item shows, in list order.
    std::vector<int> numbers() const {
        std::vector<int> out;
        for (int i = 0; i < list.count(); ++i)
            out.push_back(list.item(i).number);
        return out;
    }
};

} // namespace

TEST_F(SongList, CommandsRewriteTheProjectsSong) {
    using O = SongListEditor::Outcome;
    struct Case {
        const char* name;
        std::vector<int> song;
        int selected;
        int chooser;
        std::function<O(SongListEditor&)> command;
        O outcome;
        std::vector<int> after; // the first entries of the project's song afterwards
        std::vector<int> numbers;
    };
    // A selection of -1 means none; the chooser holds the pattern number that the command adds,
    // inserts or puts in place.
    const Case cases[] = {
        {"add to an empty list", {}, -1, 4, &SongListEditor::add, O::Done, {4, 0}, {1}},
        {"insert after the last entry appends", {2, 3}, 1, 9, &SongListEditor::insertAfter,
         O::Done, {2, 3, 9, 0}, {1, 2, 3}},
        {"insert after without a selection goes to the top", {2, 3}, -1, 9,
         &SongListEditor::insertAfter, O::Done, {9, 2, 3, 0}, {1, 2, 3}},
        {"insert after in the middle", {2, 3, 4}, 0, 9, &SongListEditor::insertAfter, O::Done,
         {2, 9, 3, 4, 0}, {1, 2, 3, 4}},
        {"insert before on a one-entry song", {2}, 0, 9, &SongListEditor::insertBefore, O::Done,
         {9, 2, 0}, {1, 2}},
        {"insert before the selected entry", {2, 3, 4}, 2, 9, &SongListEditor::insertBefore,
         O::Done, {2, 3, 9, 4, 0}, {1, 2, 3, 4}},
        {"delete part 2 of 3", {2, 3, 4}, 1, 1, &SongListEditor::remove, O::Done, {2, 4, 0},
         {1, 2}},
        {"delete without a selection beeps", {2, 3}, -1, 1, &SongListEditor::remove, O::Beep,
         {2, 3, 0}, {1, 2}},
        {"replace without a selection beeps", {2, 3}, -1, 1, &SongListEditor::replace, O::Beep,
         {2, 3, 0}, {1, 2}},
        {"replace keeps the place", {2, 3}, 1, 7, &SongListEditor::replace, O::Done, {2, 7, 0},
         {1, 2}},
        {"clear all of an empty list does nothing", {}, -1, 5, &SongListEditor::clearAll,
         O::Nothing, {0}, {}},
        // A gap: the items keep the numbers of their entries until an edit renumbers them.
        {"a gap closes with the next edit", {2, 0, 5}, 1, 7, &SongListEditor::add, O::Done,
         {2, 5, 7, 0}, {1, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One engine and one list serve every case, so the whole arrangement and the Modified flag
        // are cleared first.
        std::fill(std::begin(e.store.SongArrangement), std::end(e.store.SongArrangement), 0);
        e.vars.Modified.store(0);
        int i = 0;
        for (int p : c.song)
            e.store.SongArrangement[i++] = static_cast<std::uint8_t>(p);
        list.load();
        list.select(c.selected);
        list.setChooser(c.chooser);
        EXPECT_EQ(c.command(list), c.outcome);
        EXPECT_EQ(stored(static_cast<int>(c.after.size())), c.after);
        EXPECT_EQ(numbers(), c.numbers);
        // Only a Done outcome marks the project modified; Beep and Nothing leave Modified at 0.
        EXPECT_EQ(e.vars.Modified.load() != 0, c.outcome == O::Done);
    }
}

TEST_F(SongList, FullListRefusesAndLoopMarkFollowsTheRules) {
    // Fills every entry but the last with pattern 3, so the one add that follows brings the list
    // to 500 entries, its limit.
    std::fill(std::begin(e.store.SongArrangement), std::end(e.store.SongArrangement) - 1, 3);
    list.load();
    EXPECT_EQ(list.add(), SongListEditor::Outcome::Done);
    EXPECT_EQ(list.count(), 500);
    // The loop start is an entry index: 7 is shown on the eighth item, Part 008.
    list.setLoopStart(7);
    for (auto command :
         {&SongListEditor::add, &SongListEditor::insertAfter, &SongListEditor::insertBefore}) {
        // Each adding command is called through its member pointer and refused as Full, without
        // touching the count or the loop start.
        EXPECT_EQ((list.*command)(), SongListEditor::Outcome::Full);
        EXPECT_EQ(list.count(), 500);
        EXPECT_EQ(e.vars.SongLoopStart.load(), 7) << "a refused command changes nothing";
    }
    list.select(-1);
    EXPECT_EQ(list.remove(), SongListEditor::Outcome::Beep);
    EXPECT_EQ(e.vars.SongLoopStart.load(), 7) << "a refused Delete keeps the loop start";
    // An item's text begins with the three-digit part number and then " > " on the loop-start
    // entry or " = " on the others.
    EXPECT_EQ(list.itemText(7).substr(0, 11), "Part 008 > ");
    list.setLoopStart(0);

    std::fill(std::begin(e.store.SongArrangement), std::end(e.store.SongArrangement), 0);
    song({2, 3, 4});
    EXPECT_EQ(list.itemText(0), "Part 001 > " + e.store.description(1)); // loop start 0
    list.setLoopStart(2);
    EXPECT_EQ(list.itemText(0).substr(0, 11), "Part 001 = ");
    EXPECT_EQ(list.itemText(2).substr(0, 11), "Part 003 > ");
    // Setting the loop start on the entry that already holds it removes the mark and stores 0.
    list.setLoopStart(2); // twice: the mark goes
    EXPECT_EQ(e.vars.SongLoopStart.load(), 0);
    EXPECT_EQ(list.itemText(2).substr(0, 11), "Part 003 = ");
    list.setLoopStart(1);
    list.select(0);
    // Replace changes the pattern at the selection without moving entries, so the mark on item 1
    // stays.
    list.replace();
    EXPECT_EQ(list.itemText(1).substr(0, 11), "Part 002 > "); // Replace keeps the mark
    list.select(0);
    list.insertAfter(); // shifting commands clear it
    EXPECT_EQ(e.vars.SongLoopStart.load(), 0);
    // Characters 8 to 10 hold the mark after "Part nnn"; no item keeps " > ".
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.itemText(i).substr(8, 3), " = ");
}

TEST_F(SongList, Keys) {
    using L = SongListEditor;
    song({2, 3});
    list.select(0);
    list.setChooser(50);
    // The list focused: modified arrows and page keys move the chooser and are consumed.
    EXPECT_TRUE(list.keyDown(L::VkUp, 1, true, false).consumed);
    EXPECT_TRUE(list.keyDown(L::VkPrior, 2, true, false).consumed);
    EXPECT_TRUE(list.keyDown(L::VkDown, 4, true, false).consumed);
    // Up, Page Up and Down with the modifier values 1, 2 and 4 together leave the chooser one
    // above its 50.
    EXPECT_EQ(list.chooser(), 51);
    // An unmodified Down is left to the list's own selection handling and reported as not
    // consumed.
    EXPECT_FALSE(list.keyDown(L::VkDown, 0, true, false).consumed); // the selection moves
    // While a song plays the list's keys do nothing.
    EXPECT_FALSE(list.keyDown(L::VkDelete, 0, true, true).edited);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.keyDown(L::VkInsert, 0, true, false).outcome, SongListEditor::Outcome::Done);
    // Insert puts the chooser's 51 after the two existing entries.
    EXPECT_EQ(stored(4), (std::vector<int>{2, 3, 51, 0}));
    list.keyDown(L::VkDelete, 1, true, false); // Shift+Delete clears all
    EXPECT_EQ(list.count(), 0);
    // Away from the list: page keys, Home and End; out-of-range values are ignored.
    list.keyDown(L::VkEnd, 0, false, false);
    // End sets the chooser to 100, and Page Up from there would leave 1..100, so the chooser stays
    // at 100.
    list.keyDown(L::VkPrior, 0, false, false);
    EXPECT_EQ(list.chooser(), 100);
    list.keyDown(L::VkHome, 0, false, false);
    // Home sets 1, and Page Down from 1 would also leave the range, so it is ignored.
    list.keyDown(L::VkNext, 0, false, false);
    EXPECT_EQ(list.chooser(), 1);
}
