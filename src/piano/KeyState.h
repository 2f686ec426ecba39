// The state of the keyboard as the piano window's key handling sees it: one entry per Windows
// virtual-key code (0..255), set by key press events and cleared by key release events, plus
// the left mouse button (code 1) while a key button is held. The window feeds it from Qt key
// events through VirtualKeyMap; auto-repeated events never reach it, so holding a key counts as
// one press. Which codes take part follows the piano's key handling: the mouse buttons, Shift,
// Alt, the Windows keys, the numeric keypad, F13 and above and the OEM keys 124..186 are not
// note or command keys, and Shift and Alt never count as a key held down. UI thread only.
#pragma once

#include <array>

namespace steploom {

class KeyState {
public:
    static constexpr int MouseButton = 1;
    static constexpr int ShiftKey = 16;
    static constexpr int CtrlKey = 17;
    static constexpr int AltKey = 18;

    // Marks `vk` down; true when it was up (a new press).
    bool press(int vk);
    // Marks `vk` up; true when it was down (a release).
    bool release(int vk);
    bool isDown(int vk) const { return valid(vk) && down[vk]; }
    // True while any key that counts as held (see above) is down.
    bool anyHeld() const { return held > 0; }
    // Marks every key up; returns the codes that were down, in code order, ending with 0.
    std::array<int, 257> releaseAll();

    // Keys whose release is looked at (the mouse buttons included) and that count as held.
    static bool countsAsHeld(int vk);
    // Keys whose press is a note or a command.
    static bool isPlayingKey(int vk);

private:
    static bool valid(int vk) { return vk >= 0 && vk < 256; }
    std::array<bool, 256> down{};
    int held = 0; // keys down that count as held
};

} // namespace steploom
