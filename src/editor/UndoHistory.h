// Undo and redo for every edit of the project: cells, track settings, tempo, descriptions,
// the song list and its loop start, and the samples of the wave slots, whatever command made
// them (keys, clicks, clipboards, pattern commands, dialogs, the song window, sample imports).
//
// The history keeps a shadow copy of the project as it stood at the last checkpoint. The
// windows call checkpoint() after each user command has run; the differences between the
// project and the shadow become one step: a compact list of the cells, descriptions, song
// entries and settings that changed, each with its value before and after. Undo writes the
// "before" values back (cells through the atomic word stores the sequencer reads, so a playing
// pattern picks them up at its next step; a slot's sample is loaded again from its file, or
// removed), redo the "after" values; both mark the project
// modified and tell the windows to redraw. The history holds at most MaxSteps steps and
// MaxBytes of records; the oldest steps go first. New, Open and the start of the program (once
// the last run's samples are back) start a fresh history (reset).
//
// UI thread only.
#pragma once

#include "engine/Cells.h"
#include "engine/PatternStore.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

namespace steploom {

class Engine;
class WaveSlots;

class UndoHistory {
public:
    static constexpr int MaxSteps = 500;
    static constexpr std::size_t MaxBytes = 8u << 20;

    explicit UndoHistory(Engine& engine);
    ~UndoHistory();

    // The wave slots whose samples the history follows (none until set).
    void setWaveSlots(WaveSlots* table);
    // Forgets every step; the project as it is now is the new starting point.
    void reset();
    // Records what changed since the last checkpoint as one step (clearing what could be
    // redone). False when nothing changed.
    bool checkpoint();

    bool canUndo() const { return !done.empty(); }
    bool canRedo() const { return !undone.empty(); }
    // False when there is nothing to undo / redo.
    bool undo();
    bool redo();

    int steps() const { return static_cast<int>(done.size()); }
    std::size_t bytesUsed() const { return bytes; }

    // After undo or redo: the windows show the project again (cells, settings, song list).
    std::function<void()> restored;

private:
    // The settings that travel with the project: tempo, loop start and the 48 track settings.
    enum Setting : std::uint16_t {
        Tempo,
        LoopStart,
        KitInstrument,
        KitVolume = KitInstrument + Tracks,
        SynthProgram = KitVolume + Tracks,
        SynthVolume = SynthProgram + Tracks,
        WaveVolume = SynthVolume + Tracks,
        WaveFrequency = WaveVolume + Tracks,
        SettingCount = WaveFrequency + Tracks,
    };
    enum class Kind : std::uint8_t { Kit, Synth, Wave, Description, Song, Setting };
    struct Change {
        Kind kind;
        std::uint32_t index;
        std::uint8_t before[DescriptionLength];
        std::uint8_t after[DescriptionLength];
    };
    struct SampleChange {
        int slot;
        QString before, after; // sample paths; empty = no sample
    };
    struct Step {
        std::vector<Change> changes;
        std::vector<SampleChange> samples;
        std::size_t size() const {
            return sizeof(Step) + changes.size() * sizeof(Change) +
                   samples.size() * (sizeof(SampleChange) + 512);
        }
    };

    int setting(int id) const;
    void applySetting(int id, int value);
    void readSettings(std::array<int, SettingCount>& out) const;
    void readSamples(std::array<QString, Tracks>& out) const;
    void applySample(int slot, const QString& path);
    void apply(const Step& step, bool forward);
    void trim();

    Engine& e;
    // The project at the last checkpoint (a private copy, never read by the sequencer).
    std::unique_ptr<PatternStore> shadow;
    std::array<int, SettingCount> shadowSettings{};
    std::array<QString, Tracks> shadowSamples{};
    WaveSlots* waveSlots = nullptr;
    std::deque<Step> done;
    std::vector<Step> undone;
    std::size_t bytes = 0;
};

} // namespace steploom
