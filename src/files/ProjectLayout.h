// The fixed layout of the plain project file (.slf): every section starts with a 4-byte tag
// and has a fixed size, so every field has a fixed offset. Little-endian numbers, 16-bit values
// signed, floats IEEE 754. Plain constants, any thread.
#pragma once

#include "engine/Cells.h"
#include "engine/PatternStore.h"

#include <cstdint>

namespace steploom {

struct ProjectLayout {
    static constexpr int PathField = 260; // bytes per sample path, NUL padded

    static constexpr std::int64_t Signature = 0; // "SLF "
    static constexpr std::int64_t TempoTag = 4;  // "Tmpo"
    static constexpr std::int64_t Tempo = 8;
    static constexpr std::int64_t KitInstrumentsTag = 9; // "Kins"
    static constexpr std::int64_t KitInstruments = 13;
    static constexpr std::int64_t KitVolumesTag = 21; // "Kvol"
    static constexpr std::int64_t KitVolumes = 25;
    static constexpr std::int64_t SynthProgramsTag = 33; // "Sins"
    static constexpr std::int64_t SynthPrograms = 37;
    static constexpr std::int64_t SynthVolumesTag = 45; // "Svol"
    static constexpr std::int64_t SynthVolumes = 49;
    static constexpr std::int64_t KitCellsTag = 57; // "Kdat"
    static constexpr std::int64_t KitCells = 61;
    static constexpr std::int64_t SynthCellsTag = KitCells + Rows * Tracks * 8; // "Sdat"
    static constexpr std::int64_t SynthCells = SynthCellsTag + 4;
    static constexpr std::int64_t WaveCellsTag = SynthCells + Rows * Tracks * 12; // "Tdat"
    static constexpr std::int64_t WaveCells = WaveCellsTag + 4;
    static constexpr std::int64_t PathsTag = WaveCells + Rows * WaveColumns * 2; // "File"
    static constexpr std::int64_t Paths = PathsTag + 4;
    static constexpr std::int64_t WaveVolumesTag = Paths + Tracks * PathField; // "Wvol"
    static constexpr std::int64_t WaveVolumes = WaveVolumesTag + 4;
    static constexpr std::int64_t FrequenciesTag = WaveVolumes + Tracks * 2; // "Frqs"
    static constexpr std::int64_t Frequencies = FrequenciesTag + 4;
    static constexpr std::int64_t SongTag = Frequencies + Tracks * 2; // "Song"
    static constexpr std::int64_t Song = SongTag + 4;
    // A file may end here: the three sections below are optional on reading.
    static constexpr std::int64_t RequiredSize = Song + SongEntries;
    static constexpr std::int64_t LastStepTag = RequiredSize; // "Smpo"
    static constexpr std::int64_t LastStep = LastStepTag + 4;
    static constexpr std::int64_t DescriptionsTag = LastStep + 2; // "Rmpo"
    static constexpr std::int64_t Descriptions = DescriptionsTag + 4;
    static constexpr std::int64_t LoopStartTag =
        Descriptions + Patterns * DescriptionLength; // "Qmpo"
    static constexpr std::int64_t LoopStart = LoopStartTag + 4;
    static constexpr std::int64_t FileSize = LoopStart + 2;
};

static_assert(ProjectLayout::SynthCellsTag == 102461);
static_assert(ProjectLayout::WaveCellsTag == 256065);
static_assert(ProjectLayout::PathsTag == 307269);
static_assert(ProjectLayout::WaveVolumesTag == 309353);
static_assert(ProjectLayout::FrequenciesTag == 309373);
static_assert(ProjectLayout::SongTag == 309393);
static_assert(ProjectLayout::LastStepTag == 309897);
static_assert(ProjectLayout::DescriptionsTag == 309903);
static_assert(ProjectLayout::LoopStartTag == 311107);
static_assert(ProjectLayout::FileSize == 311113);

} // namespace steploom
