// The Windows virtual-key codes the program's key tables and keyboard commands speak
// (VirtualKeyMap turns Qt's keys into them). One list for every window's key handling.
#pragma once

namespace steploom {

enum VirtualKey : int {
    VkBack = 8,
    VkReturn = 13,
    VkShift = 16,
    VkControl = 17,
    VkMenu = 18,
    VkEscape = 27,
    VkSpace = 32,
    VkPrior = 33,
    VkNext = 34,
    VkEnd = 35,
    VkHome = 36,
    VkLeft = 37,
    VkUp = 38,
    VkRight = 39,
    VkDown = 40,
    VkInsert = 45,
    VkDelete = 46,
    VkF1 = 112,
    VkF4 = 115,
    VkF5 = 116,
    VkF12 = 123,
};

} // namespace steploom
