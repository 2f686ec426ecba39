// Pattern cells: ready-made MIDI words that the sequencers send unchanged.
//
// A kit cell is a note-on/note-off pair on channel 10, a synth cell a note-on/note-off pair on
// the track's channel plus a length in steps, a wave cell a trigger flag (-1 = trigger). A cell
// is set when its note-on word (wave: its value) is non-zero. The UI thread writes cells while
// the audio thread reads them; every word is accessed through atomic_ref, so a reader sees
// whole words. A note-on/note-off pair must also be read as a pair (a note released with
// another edit's note-off word would hang): every edit of cell words runs inside a CellEdit,
// which makes CellEditSequence odd while it lasts, and the sequencer reads a row between two
// equal, even values of it (a sequence lock; see ReadStepRow). Words are stored with release
// and loaded with acquire order, which is what orders them against the sequence without
// fences (free on x86, and understood by ThreadSanitizer).
#pragma once

#include "system/ThreadRole.h"

#include <atomic>
#include <cstdint>

namespace steploom {

constexpr int Patterns = 100;
constexpr int StepsPerPattern = 16;
constexpr int Rows = Patterns * StepsPerPattern; // StepRow 0..1599
constexpr int Tracks = 8;
constexpr int WaveColumns = 16; // columns 8..15 are kept but never set

struct KitCell {
    std::int32_t noteOn;
    std::int32_t noteOff;
};

struct SynthCell {
    std::int32_t noteOn;
    std::int32_t noteOff;
    float length; // steps, 0.01..15.95; kept in empty cells too
};

using WaveCell = std::int16_t;

static_assert(sizeof(KitCell) == 8);
static_assert(sizeof(SynthCell) == 12);
static_assert(sizeof(WaveCell) == 2);

// Bumped twice by every cell edit (odd while one is under way). Written by the UI thread only.
inline std::atomic<std::uint32_t> CellEditSequence{0};

// Brackets an edit of cell words (UI thread; the sequence has one writer, and a reader on the
// audio thread would wait for its own edit). Edits may nest; only the outermost one counts.
class CellEdit {
public:
    CellEdit() {
        STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
        if (depth()++ == 0)
            CellEditSequence.store(CellEditSequence.load(std::memory_order_relaxed) + 1,
                                   std::memory_order_relaxed);
    }
    ~CellEdit() {
        if (--depth() == 0)
            CellEditSequence.store(CellEditSequence.load(std::memory_order_relaxed) + 1,
                                   std::memory_order_release);
    }
    CellEdit(const CellEdit&) = delete;
    CellEdit& operator=(const CellEdit&) = delete;

private:
    static int& depth() {
        static thread_local int d = 0;
        return d;
    }
};

template <typename T> inline T loadWord(const T& word) {
    return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_acquire);
}
template <typename T> inline void storeWord(T& word, T value) {
    std::atomic_ref<T>(word).store(value, std::memory_order_release);
}

constexpr std::int32_t KitNoteOnWord(int instrument, int volume) {
    return 0x99 + static_cast<std::int16_t>(instrument * 0x100) + volume * 0x10000;
}
constexpr std::int32_t KitNoteOffWord(int instrument) {
    return 0x89 + static_cast<std::int16_t>(instrument * 0x100);
}
constexpr std::int32_t SynthNoteOnWord(int track, int note, int volume) {
    return 0x90 + track + note * 0x100 + volume * 0x10000;
}
constexpr std::int32_t SynthNoteOffWord(int track, int note) { return 0x80 + track + note * 0x100; }
constexpr std::uint32_t ProgramChangeWord(int channel, int program) {
    return static_cast<std::uint32_t>(0xC0 + channel + program * 0x100);
}

// Stores a cell's note-on/note-off pair as one edit.
template <typename Cell> inline void StoreCellWords(Cell& cell, std::int32_t on, std::int32_t off) {
    CellEdit edit;
    storeWord(cell.noteOn, on);
    storeWord(cell.noteOff, off);
}

// Make kit cell (instrument, volume).
inline void MakeKitCell(KitCell& cell, int instrument, int volume) {
    StoreCellWords(cell, KitNoteOnWord(instrument, volume), KitNoteOffWord(instrument));
}
// Make synth cell (track, note, volume); the length is written separately.
inline void MakeSynthCell(SynthCell& cell, int track, int note, int volume) {
    StoreCellWords(cell, SynthNoteOnWord(track, note, volume), SynthNoteOffWord(track, note));
}
inline void ClearKitCell(KitCell& cell) { StoreCellWords(cell, 0, 0); }
inline void ClearSynthCell(SynthCell& cell) { StoreCellWords(cell, 0, 0); }
inline bool IsSet(const KitCell& cell) { return loadWord(cell.noteOn) != 0; }
inline bool IsSet(const SynthCell& cell) { return loadWord(cell.noteOn) != 0; }
inline bool IsSet(const WaveCell& cell) { return loadWord(cell) != 0; }

// Note of synth cell: (noteOff - track - 128) / 256 as an unsigned byte.
inline std::uint8_t NoteOfSynthCell(int track, const SynthCell& cell) {
    return static_cast<std::uint8_t>((loadWord(cell.noteOff) - track - 128) / 256);
}

} // namespace steploom
