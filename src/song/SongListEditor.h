// The song window's list and its editing rules, without drawing: the items of the song list
// (part number, loop mark, pattern), the pattern chooser, Add, Add+, Insert Before, Insert
// After, Replace, Delete, Clear All, the loop start and the list's keys. The window shows the
// items and passes clicks and keys on; every command that changes the list ends by writing the
// pattern numbers back to the project's song list (all 500 entries, zeros after the song) and
// marking the project modified.
//
// An item keeps its own part number: Delete moves the later patterns up into the places that
// remain, so the numbers on screen stay where they were, and a song loaded with a gap shows the
// numbers of the entries it came from until the next edit closes the gap.
//
// UI thread only. The song player reads the project's song list on the audio thread; editing
// is disabled while a song plays.
#pragma once

#include "system/KeyBinding.h"
#include "system/VirtualKey.h"

#include <span>
#include <string>
#include <vector>

namespace steploom {

class Engine;

// The commands of the song window's key tables.
enum class SongKey {
    Nothing,
    Close, // leave song mode
    Undo,
    Redo,
    ChooserUp,   // the pattern chooser one pattern on
    ChooserDown, // one pattern back
    ChooserFirst,
    ChooserLast,
    ListMove, // the list's own selection moves; the key goes on to the list
    Remove,
    ClearAll,
    Add,
    InsertBefore,
    InsertAfter,
};

class SongListEditor {
public:
    static constexpr int MaxEntries = 500;
    static constexpr const char* FullText = "Sorry, A maximum of 500 entries has been reached.";

    struct Item {
        int number;    // part number shown, 1-based
        bool loopMark; // " > " instead of " = "
        int pattern;   // 1..100
    };

    enum class Outcome {
        Done,    // the list changed and was written back
        Nothing, // nothing to do (Clear All of an empty list)
        Full,    // the list holds 500 entries: show FullText with the warning icon
        Beep,    // nothing selected or an empty list
    };

    // What a key asked for; the keys are Windows virtual-key codes (system/VirtualKey.h).
    using enum VirtualKey; // the key codes, as SongListEditor::VkDelete and so on
    struct KeyResult {
        bool consumed = false; // the list must not move its selection
        bool edited = false;   // an editing command ran; `outcome` tells how it went
        Outcome outcome = Outcome::Nothing;
    };

    explicit SongListEditor(Engine& engine);

    // Fills the list from the project's song list: every entry holding a pattern 1..100, in
    // order, numbered by its entry, the loop start's entry marked (entry 0 when it is 0).
    void load();

    int count() const { return static_cast<int>(items.size()); }
    const Item& item(int index) const { return items[static_cast<std::size_t>(index)]; }
    // "Part 001 = " + the pattern's 12-character description; " > " marks the loop start.
    std::string itemText(int index) const;
    static std::string ItemText(int number, bool loopMark, const std::string& description);

    // Selected item, -1 for none.
    int selected() const { return selection; }
    void select(int index) { selection = index >= 0 && index < count() ? index : -1; }

    // The pattern chooser (1..100). setChooser refuses other values and returns false.
    int chooser() const { return chosen; }
    bool setChooser(int pattern);

    // Editing commands; the shifting ones (Insert Before, Insert After, Delete, Clear All)
    // first clear the loop start.
    Outcome add();
    Outcome addNext(); // Add, then the chooser moves on one pattern (not past 100)
    Outcome insertBefore();
    Outcome insertAfter();
    Outcome replace();
    Outcome remove();
    Outcome clearAll(); // also puts the chooser back to pattern 1

    // Marks item `index` as the loop start, or clears the mark when it already is (or for 0).
    void setLoopStart(int index);

    // A key while the window shows. `listFocused`: the song list has the focus; `playing`: a
    // song plays (the list's keys are ignored then).
    KeyResult keyDown(int keyCode, int shiftState, bool listFocused, bool playing);

    // The song window's key tables, tried in order: keys the window takes wherever the focus
    // is (Undo and Redo only while no song plays), keys while the list does not have the
    // focus, and the list's keys (ignored while a song plays).
    static std::span<const KeyBinding<SongKey>> WindowKeyTable();
    static std::span<const KeyBinding<SongKey>> ChooserKeyTable();
    static std::span<const KeyBinding<SongKey>> ListKeyTable();
    // The song window's lines of the keyboard shortcut sheet, from the three tables.
    static std::vector<KeySheetRow>
    SheetRows(std::span<const KeyBinding<SongKey>> window = WindowKeyTable(),
              std::span<const KeyBinding<SongKey>> chooser = ChooserKeyTable(),
              std::span<const KeyBinding<SongKey>> list = ListKeyTable());

private:
    KeyResult runKey(SongKey command);
    std::string description(int pattern) const;
    void append(int pattern);
    void writeBack();
    // Removes items pos.. and returns their patterns.
    std::vector<int> cutFrom(int pos);
    // Add, then the remembered patterns again, numbered on from the new entry.
    Outcome insertAt(int pos);

    Engine& e;
    std::vector<Item> items;
    int selection = -1;
    int chosen = 1;
};

} // namespace steploom
