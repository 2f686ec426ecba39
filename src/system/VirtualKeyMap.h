// The one mapping from Qt key events to the Windows virtual-key codes that the key tables and
// the keyboard commands use (US layout), and from Qt modifiers to the shift state 1 Shift +
// 2 Ctrl + 4 Alt. Shifted symbols map to the key that produces them ("!" -> the 1 key).
// Pure functions on Qt Core types: any thread.
#pragma once

#include <Qt>

namespace steploom {

class VirtualKeyMap {
public:
    // Virtual-key code of a Qt key (QKeyEvent::key()); `keypad` when the event carries
    // Qt::KeypadModifier. 0 for keys without a code.
    static int FromQtKey(int qtKey, bool keypad = false);
    // Shift state of the modifiers: 1 Shift, 2 Ctrl, 4 Alt, summed.
    static int ShiftState(Qt::KeyboardModifiers modifiers);
};

} // namespace steploom
