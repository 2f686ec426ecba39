/*
 * Keeps an in-memory copy of the project's song list for the song window and applies its editing
 * commands, writing the pattern numbers back after each change. `load` builds `items` from the
 * stored arrangement. Add, insert, replace, remove and clear edit `items`, then `writeBack` stores
 * them by list position, which closes any gap. The loop start lives in the engine's vars, and
 * `setLoopStart` keeps each item's `loopMark` in step with it. `keyDown` looks up the chooser or
 * list key table, depending on focus, and `runKey` turns the command into one of these edits.
 */
#include "song/SongListEditor.h"

#include "engine/Cells.h"
#include "engine/Engine.h"

#include <cstdio>

namespace steploom {

SongListEditor::SongListEditor(Engine& engine) : e(engine) {}

// `%03d` pads to three digits, so part 7 reads "Part 007 = " plus the description; `part` has room
// for any int.
std::string SongListEditor::ItemText(int number, bool loopMark, const std::string& description) {
    char part[16];
    std::snprintf(part, sizeof part, "Part %03d", number);
    return std::string(part) + (loopMark ? " > " : " = ") + description;
}

// Patterns are 1-based here, but the store's descriptions are indexed from 0.
std::string SongListEditor::description(int pattern) const {
    return e.store.description(pattern - 1);
}

std::string SongListEditor::itemText(int index) const {
    const Item& it = item(index);
    return ItemText(it.number, it.loopMark, description(it.pattern));
}

void SongListEditor::load() {
    items.clear();
    selection = -1;
    const int loop = e.vars.SongLoopStart.load();
    for (int i = 0; i < SongEntries; ++i) {
        const int p = loadWord(e.store.SongArrangement[i]);
        // Each kept item takes its entry's part number, so a song with a zero at entry 3 shows
        // parts 1, 2, 4 and so on.
        if (p < 1 || p > Patterns) continue; // zeros and damaged entries are left out
        items.push_back({i + 1, i == loop, p});
    }
}

bool SongListEditor::setChooser(int pattern) {
    if (pattern < 1 || pattern > Patterns) return false;
    chosen = pattern;
    return true;
}

// Item i goes to entry i whatever its part number, and entries from count() on are zeroed, so any
// gap left by `load` is closed here.
void SongListEditor::writeBack() {
    for (int i = 0; i < SongEntries; ++i)
        storeWord(e.store.SongArrangement[i],
                  static_cast<std::uint8_t>(i < count() ? item(i).pattern : 0));
    e.markModified();
}

// Numbers the new item after the current count, not after the last item's number.
void SongListEditor::append(int pattern) {
    items.push_back({count() + 1, false, pattern});
}

// The new item goes at the end, becomes the selection and is written back at once.
SongListEditor::Outcome SongListEditor::add() {
    if (count() >= MaxEntries) return Outcome::Full;
    append(chosen);
    selection = count() - 1;
    writeBack();
    return Outcome::Done;
}

// Moves the chooser only after a successful add; `setChooser` refuses 101, so the chooser stays at
// 100.
SongListEditor::Outcome SongListEditor::addNext() {
    const Outcome o = add();
    if (o == Outcome::Done) setChooser(chosen + 1);
    return o;
}

// `pos` must lie in 0..count(). Later items lose their part numbers; only their patterns survive.
std::vector<int> SongListEditor::cutFrom(int pos) {
    std::vector<int> patterns;
    for (int i = pos; i < count(); ++i)
        patterns.push_back(item(i).pattern);
    items.resize(static_cast<std::size_t>(pos));
    return patterns;
}

// Capacity is checked by the callers, not here. With five items and pos 2, items 2..4 are cut, the
// chosen pattern lands at index 2 as part 3, and the three saved patterns return as parts 4, 5 and
// 6. It writes back twice: once inside `add`, once with the rest restored.
SongListEditor::Outcome SongListEditor::insertAt(int pos) {
    const std::vector<int> later = cutFrom(pos);
    const Outcome o = add(); // lands at pos and is selected
    for (int p : later)
        append(p);
    writeBack();
    return o;
}

SongListEditor::Outcome SongListEditor::insertAfter() {
    if (count() >= MaxEntries) return Outcome::Full;
    setLoopStart(0);
    // With no selection, selection + 1 is 0, so the new item goes first. A single item, or a
    // selected last item, makes the command a plain add at the end.
    if (count() <= 1 || selection == count() - 1) return add();
    return insertAt(selection + 1); // no selection: at the top
}

// The commands that shift positions clear the loop start, once they are sure to edit: a
// refused command changes nothing.
SongListEditor::Outcome SongListEditor::insertBefore() {
    if (count() >= MaxEntries) return Outcome::Full;
    setLoopStart(0);
    if (count() == 0) return add();
    // With one item the new pattern goes before it, whether or not that item is selected.
    if (count() == 1) return insertAt(0);
    return insertAt(selection < 0 ? 0 : selection); // no selection: at the top
}

SongListEditor::Outcome SongListEditor::replace() {
    if (count() == 0 || selection < 0) return Outcome::Beep;
    Item& it = items[static_cast<std::size_t>(selection)];
    // The item is renumbered from its position and re-marked from the stored loop start. The loop
    // start itself is left as it is.
    it = {selection + 1, selection == e.vars.SongLoopStart.load(), chosen};
    writeBack();
    return Outcome::Done;
}

// The loop start is cleared before the Beep check can no longer refuse the command.
SongListEditor::Outcome SongListEditor::remove() {
    if (count() == 0 || selection < 0) return Outcome::Beep;
    setLoopStart(0);
    // The later patterns move up; every place keeps its part number and mark.
    for (int i = selection; i < count() - 1; ++i)
        items[static_cast<std::size_t>(i)].pattern = item(i + 1).pattern;
    items.pop_back();
    // The selection keeps its index, so it falls on the item that moved up. When the last item was
    // removed there is none left there, and the selection becomes -1.
    if (selection >= count()) selection = -1;
    writeBack();
    return Outcome::Done;
}

SongListEditor::Outcome SongListEditor::clearAll() {
    // An empty list changes nothing, so the chooser and loop start stay as they were.
    if (count() == 0) return Outcome::Nothing;
    setLoopStart(0);
    items.clear();
    selection = -1;
    chosen = 1;
    writeBack();
    return Outcome::Done;
}

void SongListEditor::setLoopStart(int index) {
    const int current = e.vars.SongLoopStart.load();
    if (current >= 0 && current < count()) items[static_cast<std::size_t>(current)].loopMark = false;
    // Asking for the current start, or for 0, clears it. With current 3: setLoopStart(3) gives 0,
    // and setLoopStart(5) gives 5.
    const int next = current == index || index == 0 ? 0 : index;
    // The loop start is saved with the project: a change is an edit like any other.
    if (next != current) e.markModified();
    e.vars.SongLoopStart.store(static_cast<std::int16_t>(next));
    // A start of 0 never marks an item here, and an index past the list is stored without a mark.
    if (next != 0 && next < count()) items[static_cast<std::size_t>(next)].loopMark = true;
}

namespace {

using SongRow = KeyBinding<SongKey>;

// `Escape` and `Alt+F4` both close the window; `Ctrl+Shift+Z` is listed ahead of `Ctrl+Z`.
constexpr SongRow WindowKeys[] = {
    {VkEscape, VkEscape, AnyShift, SongKey::Close, "Leave song mode"},
    {VkF4, VkF4, AltOnly, SongKey::Close, "Leave song mode"},
    {'Z', 'Z', KeyShift{3, 3}, SongKey::Redo, "Redo (while no song plays)"},
    {'Z', 'Z', WithCtrl, SongKey::Undo, "Undo (while no song plays)"},
};

constexpr SongRow ChooserKeys[] = {
    {VkPrior, VkPrior, AnyShift, SongKey::ChooserUp, "Outside the list: pattern chooser one on"},
    {VkNext, VkNext, AnyShift, SongKey::ChooserDown, "Outside the list: pattern chooser one back"},
    {VkEnd, VkEnd, AnyShift, SongKey::ChooserLast, "Outside the list: pattern chooser to 100"},
    {VkHome, VkHome, AnyShift, SongKey::ChooserFirst, "Outside the list: pattern chooser to 1"},
};

// Rows with Shift or Ctrl stand before the AnyShift row for the same key, and the NoShift arrow
// rows before the modified ones.
constexpr SongRow ListKeys[] = {
    {VkDelete, VkDelete, WithShift, SongKey::ClearAll, "In the list: clear the whole song"},
    {VkDelete, VkDelete, AnyShift, SongKey::Remove, "In the list: delete the selected entry"},
    {VkInsert, VkInsert, WithShift, SongKey::InsertBefore,
     "In the list: insert the chosen pattern before the selected entry"},
    {VkInsert, VkInsert, WithCtrl, SongKey::InsertAfter,
     "In the list: insert the chosen pattern after the selected entry"},
    {VkInsert, VkInsert, AnyShift, SongKey::Add, "In the list: add the chosen pattern at the end"},
    // Without a modifier the arrows and pages move the list's selection.
    {VkUp, VkUp, NoShift, SongKey::ListMove, "In the list: select the entry above"},
    {VkDown, VkDown, NoShift, SongKey::ListMove, "In the list: select the entry below"},
    {VkPrior, VkPrior, NoShift, SongKey::ListMove, "In the list: a page up"},
    {VkNext, VkNext, NoShift, SongKey::ListMove, "In the list: a page down"},
    {VkUp, VkUp, AnyShift, SongKey::ChooserUp,
     "In the list, with Shift, Ctrl or Alt: pattern chooser one on"},
    {VkPrior, VkPrior, AnyShift, SongKey::ChooserUp,
     "In the list, with Shift, Ctrl or Alt: pattern chooser one on"},
    {VkDown, VkDown, AnyShift, SongKey::ChooserDown,
     "In the list, with Shift, Ctrl or Alt: pattern chooser one back"},
    {VkNext, VkNext, AnyShift, SongKey::ChooserDown,
     "In the list, with Shift, Ctrl or Alt: pattern chooser one back"},
};

} // namespace

std::span<const KeyBinding<SongKey>> SongListEditor::WindowKeyTable() {
    return WindowKeys;
}

std::span<const KeyBinding<SongKey>> SongListEditor::ChooserKeyTable() {
    return ChooserKeys;
}

std::span<const KeyBinding<SongKey>> SongListEditor::ListKeyTable() {
    return ListKeys;
}

// The rows follow table order: window keys, then chooser keys, then list keys.
std::vector<KeySheetRow> SongListEditor::SheetRows(std::span<const KeyBinding<SongKey>> window,
                                                   std::span<const KeyBinding<SongKey>> chooser,
                                                   std::span<const KeyBinding<SongKey>> list) {
    std::vector<KeySheetRow> rows;
    AppendKeySheetRows(rows, window);
    AppendKeySheetRows(rows, chooser);
    AppendKeySheetRows(rows, list);
    return rows;
}

SongListEditor::KeyResult SongListEditor::keyDown(int key, int shift, bool listFocused,
                                                  bool playing) {
    // `WindowKeyTable` is not searched here. The chooser still moves, but an empty result leaves
    // the key unconsumed, so the focused control also gets it.
    if (!listFocused) {
        const SongRow* row = FindKeyBinding(ChooserKeyTable(), key, shift);
        // The chooser follows, but the key stays with the focused control.
        if (row) runKey(row->command);
        return {};
    }
    // While a song plays, list keys are dropped, so nothing can edit the song list.
    if (playing) return {};
    const SongRow* row = FindKeyBinding(ListKeyTable(), key, shift);
    return row ? runKey(row->command) : KeyResult{};
}

// Only ChooserUp and ChooserDown mark the key consumed, which keeps the list from also moving its
// selection. ListMove and the window commands return an empty result.
SongListEditor::KeyResult SongListEditor::runKey(SongKey command) {
    KeyResult r;
    switch (command) {
    case SongKey::ChooserUp:
        setChooser(chosen + 1);
        r.consumed = true;
        break;
    case SongKey::ChooserDown:
        setChooser(chosen - 1);
        r.consumed = true;
        break;
    case SongKey::ChooserFirst:
        setChooser(1);
        break;
    case SongKey::ChooserLast:
        setChooser(Patterns);
        break;
    case SongKey::Remove:
        r.edited = true;
        r.outcome = remove();
        break;
    case SongKey::ClearAll:
        r.edited = true;
        r.outcome = clearAll();
        break;
    case SongKey::Add:
        r.edited = true;
        r.outcome = add();
        break;
    case SongKey::InsertBefore:
        r.edited = true;
        r.outcome = insertBefore();
        break;
    case SongKey::InsertAfter:
        r.edited = true;
        r.outcome = insertAfter();
        break;
    case SongKey::Nothing:
    case SongKey::ListMove:
    case SongKey::Close:
    case SongKey::Undo:
    case SongKey::Redo:
        break;
    }
    return r;
}

} // namespace steploom
