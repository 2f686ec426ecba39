// The smaller values kept between runs: the samples of the eight wave slots, the folder the
// user worked in, the chosen MIDI output device and a Val-style number reader for the stored
// texts. The window loads and saves them at the moments of its life cycle (load, first
// activation, exit). UI thread only.
#pragma once

#include <QString>

#include <array>

namespace steploom {

class SettingsStore;
class WaveSlots;

inline constexpr int SampleSlotCount = 8;

// The stored sample paths of slots 0..7 (values "0." .. "7." of "Recent Samples"); an empty
// text where none is stored. The window opens each non-empty one into its slot, with the
// messages of sample import.
std::array<QString, SampleSlotCount> LoadRecentSamples(const SettingsStore& store);
// Writes the paths of slots 0.. up to the first free slot; values of later slots already
// stored stay, so they come back at the next start.
void SaveRecentSamples(SettingsStore& store, const std::array<QString, SampleSlotCount>& slotPaths);

static_assert(SampleSlotCount == 8);

// The same on the wave slots: each stored sample is opened into its slot with OpenWaveFile
// (and its messages; the window clears Modified afterwards), and the slots holding a sample
// are saved. A stored sample whose file cannot be opened is removed from the list after its
// message.
void LoadRecentSamples(SettingsStore& store, WaveSlots& waveSlots);
void SaveRecentSamples(SettingsStore& store, const WaveSlots& waveSlots);

// Makes `fallback` (the program passes DialogFolder()) the file dialogs' current folder
// (CurrentFolder), then the stored "Folder" of "Last Folder" when it names an existing folder.
void LoadLastFolder(const SettingsStore& store, const QString& fallback);
// Stores the file dialogs' current folder as "Folder".
void SaveLastFolder(SettingsStore& store);

// The device menu index stored as "LastUsedDevice" (0 = Midi Mapper, i = device i - 1),
// 0 when none is stored.
int LoadLastUsedDevice(const SettingsStore& store);
// Stores the index of the first checked device menu entry; a negative index (none checked)
// stores nothing.
void SaveLastUsedDevice(SettingsStore& store, int menuIndex);

// The leading decimal number of a stored text ("123abc" -> 123, "abc" -> 0, " -5" -> -5).
long long LeadingNumber(const QString& text);

} // namespace steploom
