// The outside beat grids the sequencers can follow (the "Sync" submenu of the Midi Devices
// menu, the "Sync" setting and --sync=): their command-line and setting words and their menu
// texts. Pure data; any thread.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace steploom {

enum class SyncSource { None, Link, Jack, MidiClock };

inline constexpr std::array<SyncSource, 4> AllSyncSources{SyncSource::None, SyncSource::Link,
                                                          SyncSource::Jack, SyncSource::MidiClock};

// "none", "link", "jack", "midi": the words of --sync= and of the setting.
constexpr std::string_view syncWord(SyncSource s) {
    switch (s) {
    case SyncSource::Link: return "link";
    case SyncSource::Jack: return "jack";
    case SyncSource::MidiClock: return "midi";
    case SyncSource::None: break;
    }
    return "none";
}

constexpr std::optional<SyncSource> syncFromWord(std::string_view word) {
    for (SyncSource s : AllSyncSources)
        if (syncWord(s) == word) return s;
    return std::nullopt;
}

// The menu item's text.
constexpr std::string_view syncMenuText(SyncSource s) {
    switch (s) {
    case SyncSource::Link: return "Ableton Link";
    case SyncSource::Jack: return "JACK Transport";
    case SyncSource::MidiClock: return "MIDI Clock In";
    case SyncSource::None: break;
    }
    return "None";
}

} // namespace steploom
