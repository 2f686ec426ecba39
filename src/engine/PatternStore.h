// All music data of a project: 100 patterns x 16 steps of kit, synth and wave cells, the
// pattern descriptions and the song list, laid out exactly as the project file dumps them
// (row-major, row then track). One instance per engine, never reallocated, only cleared.
// Cells are shared with the timer thread (see Cells.h); descriptions and the song list are
// UI-thread data, except SongArrangement which the song player reads through load().
#pragma once

#include "engine/Cells.h"

#include <array>
#include <string>

namespace steploom {

constexpr int DescriptionLength = 12;
constexpr int SongEntries = 500;

struct PatternStore {
    KitCell KitCells[Rows][Tracks];
    SynthCell SynthCells[Rows][Tracks];
    WaveCell WaveTriggers[Rows][WaveColumns];
    char PatternDescriptions[Patterns][DescriptionLength];
    std::uint8_t SongArrangement[SongEntries];

    // New: every cell and the song list zero, lengths 1.0, default descriptions.
    void clear();

    // "Pattern 001" padded to 12 characters.
    static std::string DefaultDescription(int patternIndex);
    std::string description(int patternIndex) const; // 12 characters, blanks kept
    // True when no kit, synth or wave cell of the pattern is set (hidden 3/4 and 2/4 steps
    // count too); an index outside 0..99 counts as empty.
    bool patternEmpty(int patternIndex) const;
    // Stores text cut or padded with blanks to 12 characters.
    void setDescription(int patternIndex, const std::string& text);

    // Bounds-checked access: nullptr outside row 0..1599 / track 0..7 (column 0..15), so that
    // a faulty address makes the operation do nothing.
    KitCell* kit(int row, int track);
    SynthCell* synth(int row, int track);
    WaveCell* wave(int row, int column);
};

} // namespace steploom
