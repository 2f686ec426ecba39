// One row of a window's key table: the key (or a range of keys) as a Windows virtual-key code,
// the shift state it needs, the command it runs and what that does in words. The windows'
// key handling looks the command up in the table, and the keyboard shortcut sheet lists the
// same rows, so a key added to a table is both handled and shown. Constant data and pure
// functions: any thread.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace steploom {

// The shift state a row needs: (shift & mask) == value, where shift is 1 Shift + 2 Ctrl + 4 Alt.
struct KeyShift {
    int mask = 0;
    int value = 0;
    bool matches(int shift) const { return (shift & mask) == value; }
};
inline constexpr KeyShift AnyShift{0, 0};
inline constexpr KeyShift NoShift{7, 0};
inline constexpr KeyShift ShiftOnly{7, 1};
inline constexpr KeyShift CtrlOnly{7, 2};
inline constexpr KeyShift AltOnly{7, 4};
inline constexpr KeyShift ShiftAlt{7, 5};
inline constexpr KeyShift WithShift{1, 1}; // Shift held, whatever else
inline constexpr KeyShift WithCtrl{2, 2};  // Ctrl held, whatever else

template <typename Command> struct KeyBinding {
    int firstKey;
    int lastKey; // the same as firstKey for a single key
    KeyShift shift;
    Command command;
    // What the key does, as the shortcut sheet shows it; null for a row that only stops a
    // later row from matching (a key that does nothing in that shift state).
    const char* description;
};

// The first row of `table` that `key` in `shift` matches, or null. Rows are tried in order, so
// a row with a narrower shift state comes before a row for the same key with AnyShift.
template <typename Command>
const KeyBinding<Command>* FindKeyBinding(std::span<const KeyBinding<Command>> table, int key,
                                          int shift) {
    for (const KeyBinding<Command>& row : table)
        if (key >= row.firstKey && key <= row.lastKey && row.shift.matches(shift)) return &row;
    return nullptr;
}

// The name of a key on the keyboard ("A", "F5", "Page Up", "[", "Space"); "" for a code
// without a name.
std::string KeyName(int keyCode);
// The keys of a row as a person types them: "Ctrl+F1 ... Ctrl+F12", "Alt+Left", "Shift+Enter";
// a row for any key in a shift state reads "Ctrl+any other key".
std::string KeyText(int firstKey, int lastKey, KeyShift shift);

template <typename Command> std::string KeyText(const KeyBinding<Command>& row) {
    return KeyText(row.firstKey, row.lastKey, row.shift);
}

// One line of the keyboard shortcut sheet.
struct KeySheetRow {
    std::string keys;
    std::string description;
    bool operator==(const KeySheetRow&) const = default;
};

// The rows of `table` that do something, in table order, each prefixed with `context` ("Song
// mode: "), which may be empty.
template <typename Command>
void AppendKeySheetRows(std::vector<KeySheetRow>& rows, std::span<const KeyBinding<Command>> table,
                        const std::string& context = {}) {
    for (const KeyBinding<Command>& row : table)
        if (row.description) rows.push_back({KeyText(row), context + row.description});
}

} // namespace steploom
