/*
 * Reads and writes the project's pattern data: the cell grids, the fixed-width descriptions and
 * the song list. Every method that changes data asserts it is off the audio thread. Readers and
 * cell accessors return blanks, "empty" or nullptr for indices out of range, so they never touch
 * memory outside the arrays.
 */
#include "engine/PatternStore.h"

#include "system/ThreadRole.h"

#include <cstdio>
#include <cstring>

namespace steploom {

void PatternStore::clear() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    for (auto& row : KitCells)
        for (auto& c : row)
            ClearKitCell(c);
    for (auto& row : SynthCells)
        for (auto& c : row) {
            ClearSynthCell(c);
            // A cleared synth cell gets length 1.0 rather than zero.
            storeWord(c.length, 1.0f);
        }
    for (auto& row : WaveTriggers)
        for (auto& c : row)
            storeWord(c, WaveCell{0});
    for (int p = 0; p < Patterns; ++p)
        setDescription(p, DefaultDescription(p));
    for (auto& e : SongArrangement)
        storeWord(e, std::uint8_t{0});
}

std::string PatternStore::DefaultDescription(int patternIndex) {
    char text[32];
    // For example, index 0 prints "Pattern 001" (11 characters) and the resize pads it with one
    // blank to 12. The 32-byte buffer holds any int the format can print.
    std::snprintf(text, sizeof text, "Pattern %03d", patternIndex + 1);
    std::string s(text);
    s.resize(DescriptionLength, ' ');
    return s;
}

std::string PatternStore::description(int patternIndex) const {
    if (patternIndex < 0 || patternIndex >= Patterns)
        return std::string(DescriptionLength, ' ');
    // Descriptions are stored without a terminating NUL, so the string is built from exactly
    // DescriptionLength bytes.
    return std::string(PatternDescriptions[patternIndex], DescriptionLength);
}

void PatternStore::setDescription(int patternIndex, const std::string& text) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (patternIndex < 0 || patternIndex >= Patterns)
        return;
    std::string s = text.substr(0, DescriptionLength);
    s.resize(DescriptionLength, ' ');
    // Text is cut to 12 characters, then padded with blanks, so exactly 12 bytes are copied and no
    // terminator is written.
    std::memcpy(PatternDescriptions[patternIndex], s.data(), DescriptionLength);
}

bool PatternStore::patternEmpty(int patternIndex) const {
    if (patternIndex < 0 || patternIndex >= Patterns)
        return true;
    // Pattern p owns the StepsPerPattern consecutive rows starting at p * StepsPerPattern. The
    // first set cell of any kind ends the scan.
    const int start = patternIndex * StepsPerPattern;
    for (int s = start; s < start + StepsPerPattern; ++s)
        for (int t = 0; t < Tracks; ++t)
            if (IsSet(KitCells[s][t]) || IsSet(SynthCells[s][t]) || IsSet(WaveTriggers[s][t]))
                return false;
    return true;
}

KitCell* PatternStore::kit(int row, int track) {
    if (row < 0 || row >= Rows || track < 0 || track >= Tracks)
        return nullptr;
    return &KitCells[row][track];
}

SynthCell* PatternStore::synth(int row, int track) {
    if (row < 0 || row >= Rows || track < 0 || track >= Tracks)
        return nullptr;
    return &SynthCells[row][track];
}

WaveCell* PatternStore::wave(int row, int column) {
    if (row < 0 || row >= Rows || column < 0 || column >= WaveColumns)
        return nullptr;
    return &WaveTriggers[row][column];
}

} // namespace steploom
