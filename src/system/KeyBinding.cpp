/*
 * Turns key-table rows into the text the shortcut sheet shows. KeyName names one virtual-key code,
 * and KeyText joins a row's modifier prefix to the names of its first and last keys.
 */
#include "system/KeyBinding.h"

#include "system/VirtualKey.h"

namespace steploom {

std::string KeyName(int key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return std::string(1, static_cast<char>(key));
    // There are twenty-four function keys counting up from VkF1: code 116 gives 116 - 112 + 1,
    // which is "F5".
    if (key >= VkF1 && key <= VkF1 + 23) return "F" + std::to_string(key - VkF1 + 1);
    switch (key) {
    case VkBack:
        return "Backspace";
    case 9:
        return "Tab";
    case VkReturn:
        return "Enter";
    case VkShift:
        return "Shift";
    case VkControl:
        return "Ctrl";
    case VkMenu:
        return "Alt";
    case 20:
        return "Caps Lock";
    case VkEscape:
        return "Esc";
    case VkSpace:
        return "Space";
    case VkPrior:
        return "Page Up";
    case VkNext:
        return "Page Down";
    case VkEnd:
        return "End";
    case VkHome:
        return "Home";
    case VkLeft:
        return "Left";
    case VkUp:
        return "Up";
    case VkRight:
        return "Right";
    case VkDown:
        return "Down";
    case VkInsert:
        return "Insert";
    case VkDelete:
        return "Delete";
    // These punctuation codes have no VirtualKey name; they are the same numbers
    // VirtualKeyMap::FromQtKey returns for these keys.
    case 186:
        return ";";
    case 187:
        return "=";
    case 188:
        return ",";
    case 189:
        return "-";
    case 190:
        return ".";
    case 191:
        return "/";
    case 192:
        return "`";
    case 219:
        return "[";
    case 220:
        return "\\";
    case 221:
        return "]";
    case 222:
        return "'";
    default:
        return {};
    }
}

std::string KeyText(int firstKey, int lastKey, KeyShift shift) {
    std::string prefix;
    // Only the modifiers a row needs are named; a row for any shift state names none.
    if (shift.value & 2) prefix += "Ctrl+";
    if (shift.value & 4) prefix += "Alt+";
    if (shift.value & 1) prefix += "Shift+";
    // A row that spans codes 0 to 255 covers every key, so it reads as a catch-all instead of
    // naming both ends.
    if (firstKey <= 0 && lastKey >= 255) return prefix + "any other key";
    std::string text = prefix + KeyName(firstKey);
    // The prefix comes from value alone, so WithCtrl and CtrlOnly both read "Ctrl+"; a range
    // repeats the prefix before its last key.
    if (lastKey > firstKey) text += " ... " + prefix + KeyName(lastKey);
    return text;
}

} // namespace steploom
