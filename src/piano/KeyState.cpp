/*
 * Keeps a down flag for each code and a count of held keys. A press of a key already down, or a
 * release of a key already up, changes nothing and returns false, so the count never drifts.
 */
#include "piano/KeyState.h"

namespace steploom {

namespace {

bool Skipped(int vk) {
    return (vk >= 10 && vk <= 12) || (vk >= 91 && vk <= 111) || (vk >= 124 && vk <= 186);
}

} // namespace

bool KeyState::countsAsHeld(int vk) {
    // Unlike isPlayingKey, codes 1 to 7 (the mouse buttons) count as held.
    return vk >= 1 && vk <= 222 && !Skipped(vk) && vk != ShiftKey && vk != AltKey;
}

bool KeyState::isPlayingKey(int vk) {
    return vk >= 8 && vk <= 222 && !Skipped(vk) && vk != ShiftKey && vk != AltKey;
}

bool KeyState::press(int vk) {
    if (!valid(vk) || down[vk])
        return false;
    down[vk] = true;
    if (countsAsHeld(vk)) ++held;
    return true;
}

bool KeyState::release(int vk) {
    if (!valid(vk) || !down[vk])
        return false;
    down[vk] = false;
    if (countsAsHeld(vk)) --held;
    return true;
}

std::array<int, 257> KeyState::releaseAll() {
    std::array<int, 257> released{};
    int n = 0;
    for (int vk = 0; vk < 256; ++vk)
        if (down[vk]) {
            down[vk] = false;
            released[n++] = vk;
        }
    held = 0;
    return released;
}

} // namespace steploom
