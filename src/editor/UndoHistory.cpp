/*
 * Keeps undo steps as differences between the live project and a private shadow copy of it.
 * checkpoint compares cells, descriptions, song entries, settings and sample paths against the
 * shadow, records each difference with its before and after bytes, and then brings the shadow up
 * to date. apply writes one side of a step back and then re-copies the shadow, so the next
 * checkpoint does not see the restored values as a new edit. The done deque, the undone vector and
 * the byte total all change together in checkpoint, trim, undo and redo.
 */
#include "editor/UndoHistory.h"

#include "engine/Engine.h"
#include "files/WaveSlots.h"
#include "system/ThreadRole.h"

#include <cstring>

namespace steploom {

namespace {
template <typename T> void put(std::uint8_t* to, const T& value) {
    std::memcpy(to, &value, sizeof(T));
}
// Reads a T out of a Change's byte buffer through memcpy, so the buffer needs no alignment for T.
template <typename T> T get(const std::uint8_t* from) {
    T value;
    std::memcpy(&value, from, sizeof(T));
    return value;
}
} // namespace

// The shadow lives on the heap and is filled at once, so the first checkpoint compares against the
// project as it was at construction. No wave slots are set yet, so the shadow's sample paths start
// empty.
UndoHistory::UndoHistory(Engine& engine) : e(engine), shadow(std::make_unique<PatternStore>()) {
    reset();
}

UndoHistory::~UndoHistory() = default;

// Maps a setting id back to its source. Example: with 8 tracks, id 13 gives (13 - 2) / 8 = 1,
// which is the kit volume, and (13 - 2) % 8 = 3, which is track 3. Ids from WaveFrequency up to
// SettingCount - 1 all fall to the default case.
int UndoHistory::setting(int id) const {
    const TrackMixer& m = e.mixer;
    if (id == Tempo) return e.vars.Tempo.load();
    if (id == LoopStart) return e.vars.SongLoopStart.load();
    const int t = (id - KitInstrument) % Tracks;
    switch ((id - KitInstrument) / Tracks) {
    case 0:
        return m.kitInstrument(t);
    case 1:
        return m.kitVolume(t);
    case 2:
        return m.synthProgram(t);
    case 3:
        return m.synthVolume(t);
    case 4:
        return m.waveVolume(t);
    default:
        return m.waveFrequency(t);
    }
}

// Tempo goes through the transport rather than a direct store. The loop start is narrowed to 16
// bits to fit its variable.
void UndoHistory::applySetting(int id, int value) {
    TrackMixer& m = e.mixer;
    if (id == Tempo) {
        e.transport.setTempo(value);
        return;
    }
    if (id == LoopStart) {
        e.vars.SongLoopStart.store(static_cast<std::int16_t>(value));
        return;
    }
    const int t = (id - KitInstrument) % Tracks;
    switch ((id - KitInstrument) / Tracks) {
    case 0:
        m.setKitInstrument(t, value);
        break;
    case 1:
        m.setKitVolume(t, value);
        break;
    case 2:
        m.setSynthProgram(t, value);
        break;
    case 3:
        m.setSynthVolume(t, value);
        break;
    case 4:
        m.setWaveVolume(t, value);
        break;
    default:
        m.setWaveFrequency(t, value);
        break;
    }
}

void UndoHistory::readSettings(std::array<int, SettingCount>& out) const {
    for (int id = 0; id < SettingCount; ++id)
        out[static_cast<std::size_t>(id)] = setting(id);
}

// Without a wave slot table every path reads as empty, so no sample changes are ever recorded.
void UndoHistory::readSamples(std::array<QString, Tracks>& out) const {
    for (int t = 0; t < Tracks; ++t)
        out[static_cast<std::size_t>(t)] = waveSlots ? waveSlots->slot(t).path : QString();
}

// The current paths become the shadow's paths, so samples that are already loaded do not show up
// as a change at the next checkpoint.
void UndoHistory::setWaveSlots(WaveSlots* table) {
    waveSlots = table;
    readSamples(shadowSamples);
}

// A null table makes this do nothing. The result of loading a non-empty path is not reported back;
// when the load fails, the slot's controls are simply left as they were.
void UndoHistory::applySample(int slot, const QString& path) {
    if (!waveSlots) return;
    if (path.isEmpty()) {
        // Removing a sample also clears its track's triggers; the state being restored keeps
        // them (the step's own cell changes follow), so they are put back.
        std::array<WaveCell, Rows> triggers{};
        for (int r = 0; r < Rows; ++r)
            triggers[static_cast<std::size_t>(r)] = loadWord(e.store.WaveTriggers[r][slot]);
        waveSlots->deleteSample(slot);
        CellEdit edit;
        for (int r = 0; r < Rows; ++r)
            storeWord(e.store.WaveTriggers[r][slot], triggers[static_cast<std::size_t>(r)]);
        return;
    }
    // Quietly, as a project load does; the slot's volume and rate follow as settings.
    if (waveSlots->loadForProject(path, slot)) e.mixer.setWaveControlsEnabled(slot, true);
}

void UndoHistory::reset() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    // Only this thread writes the project, so a plain copy reads it consistently.
    std::memcpy(static_cast<void*>(shadow.get()), &e.store, sizeof(PatternStore));
    readSettings(shadowSettings);
    readSamples(shadowSamples);
    done.clear();
    undone.clear();
    bytes = 0;
}

bool UndoHistory::checkpoint() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    const PatternStore& s = e.store;
    PatternStore& old = *shadow;
    Step step;
    // The zero-initialised Change keeps its unused tail bytes at zero when size is smaller than
    // DescriptionLength. The index packs the row and column as r * Tracks + t; for example, row 5
    // of track 2 gives 42.
    auto record = [&](Kind kind, std::uint32_t index, const void* before, const void* after,
                      std::size_t size) {
        Change c{kind, index, {}, {}};
        std::memcpy(c.before, before, size);
        std::memcpy(c.after, after, size);
        step.changes.push_back(c);
    };
    // Whole blocks first: most checkpoints find nothing, and most edits touch few rows.
    if (std::memcmp(&old.KitCells, &s.KitCells, sizeof s.KitCells) != 0)
        for (int r = 0; r < Rows; ++r)
            for (int t = 0; t < Tracks; ++t)
                if (std::memcmp(&old.KitCells[r][t], &s.KitCells[r][t], sizeof(KitCell)) != 0)
                    record(Kind::Kit, static_cast<std::uint32_t>(r * Tracks + t),
                           &old.KitCells[r][t], &s.KitCells[r][t], sizeof(KitCell));
    if (std::memcmp(&old.SynthCells, &s.SynthCells, sizeof s.SynthCells) != 0)
        for (int r = 0; r < Rows; ++r)
            for (int t = 0; t < Tracks; ++t)
                if (std::memcmp(&old.SynthCells[r][t], &s.SynthCells[r][t], sizeof(SynthCell)) !=
                    0)
                    record(Kind::Synth, static_cast<std::uint32_t>(r * Tracks + t),
                           &old.SynthCells[r][t], &s.SynthCells[r][t], sizeof(SynthCell));
    if (std::memcmp(&old.WaveTriggers, &s.WaveTriggers, sizeof s.WaveTriggers) != 0)
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < WaveColumns; ++c)
                if (old.WaveTriggers[r][c] != s.WaveTriggers[r][c])
                    record(Kind::Wave, static_cast<std::uint32_t>(r * WaveColumns + c),
                           &old.WaveTriggers[r][c], &s.WaveTriggers[r][c], sizeof(WaveCell));
    // Descriptions are compared pattern by pattern on every checkpoint, without a whole-block test
    // first.
    for (int p = 0; p < Patterns; ++p)
        if (std::memcmp(old.PatternDescriptions[p], s.PatternDescriptions[p], DescriptionLength))
            record(Kind::Description, static_cast<std::uint32_t>(p), old.PatternDescriptions[p],
                   s.PatternDescriptions[p], DescriptionLength);
    // Each song entry is recorded as a single byte.
    for (int i = 0; i < SongEntries; ++i)
        if (old.SongArrangement[i] != s.SongArrangement[i])
            record(Kind::Song, static_cast<std::uint32_t>(i), &old.SongArrangement[i],
                   &s.SongArrangement[i], 1);
    std::array<int, SettingCount> now{};
    readSettings(now);
    for (int id = 0; id < SettingCount; ++id) {
        const int before = shadowSettings[static_cast<std::size_t>(id)];
        const int after = now[static_cast<std::size_t>(id)];
        if (before != after)
            record(Kind::Setting, static_cast<std::uint32_t>(id), &before, &after, sizeof(int));
    }
    std::array<QString, Tracks> samplesNow;
    readSamples(samplesNow);
    for (int t = 0; t < Tracks; ++t)
        if (samplesNow[static_cast<std::size_t>(t)] != shadowSamples[static_cast<std::size_t>(t)])
            step.samples.push_back({t, shadowSamples[static_cast<std::size_t>(t)],
                                    samplesNow[static_cast<std::size_t>(t)]});
    // When nothing changed, the shadow and the redo list stay untouched.
    if (step.changes.empty() && step.samples.empty()) return false;

    // The shadow moves forward only after a step has been recorded, so every difference belongs to
    // exactly one step.
    std::memcpy(static_cast<void*>(shadow.get()), &s, sizeof(PatternStore));
    shadowSettings = now;
    shadowSamples = samplesNow;
    undone.clear();
    bytes += step.size();
    done.push_back(std::move(step));
    // A single step larger than MaxBytes is dropped here along with the older ones.
    trim();
    return true;
}

// Steps are removed from the front of the deque, which holds the oldest, until both limits hold.
// The byte total shrinks by the same size() that was added when the step was recorded.
void UndoHistory::trim() {
    while (!done.empty() && (static_cast<int>(done.size()) > MaxSteps || bytes > MaxBytes)) {
        bytes -= done.front().size();
        done.pop_front();
    }
}

// forward picks each record's after bytes (redo) or its before bytes (undo).
void UndoHistory::apply(const Step& step, bool forward) {
    PatternStore& s = e.store;
    // Samples first: removing one also clears its track's triggers, which the cells below
    // then put back as they were.
    for (const SampleChange& c : step.samples)
        applySample(c.slot, forward ? c.after : c.before);
    {
        CellEdit edit; // the sequencer reads every row of this step whole
        for (const Change& c : step.changes) {
            const std::uint8_t* v = forward ? c.after : c.before;
            switch (c.kind) {
            case Kind::Kit: {
                // Decodes the index that checkpoint packed, as row = index / Tracks and column =
                // index % Tracks.
                KitCell& k = s.KitCells[c.index / Tracks][c.index % Tracks];
                const KitCell value = get<KitCell>(v);
                storeWord(k.noteOn, value.noteOn);
                storeWord(k.noteOff, value.noteOff);
                break;
            }
            case Kind::Synth: {
                SynthCell& k = s.SynthCells[c.index / Tracks][c.index % Tracks];
                const SynthCell value = get<SynthCell>(v);
                storeWord(k.noteOn, value.noteOn);
                storeWord(k.noteOff, value.noteOff);
                storeWord(k.length, value.length);
                break;
            }
            // Wave indices use WaveColumns as the stride, not Tracks.
            case Kind::Wave:
                storeWord(s.WaveTriggers[c.index / WaveColumns][c.index % WaveColumns],
                          get<WaveCell>(v));
                break;
            case Kind::Description:
                std::memcpy(s.PatternDescriptions[c.index], v, DescriptionLength);
                break;
            case Kind::Song:
                storeWord(s.SongArrangement[c.index], v[0]);
                break;
            // Settings are skipped in this loop and applied below, once the cell edit scope has
            // closed.
            case Kind::Setting:
                break;
            }
        }
    }
    // Settings are set through the mixer and the transport after all the cell words are written.
    for (const Change& c : step.changes)
        if (c.kind == Kind::Setting)
            applySetting(static_cast<int>(c.index), get<int>(forward ? c.after : c.before));
    // What was written back is the new starting point, not an edit of its own.
    std::memcpy(static_cast<void*>(shadow.get()), &s, sizeof(PatternStore));
    readSettings(shadowSettings);
    readSamples(shadowSamples);
    // Both undo and redo count as modifications. The restored callback may be unset.
    e.markModified();
    if (restored) restored();
}

// The checkpoint first turns any unrecorded edit into a step, so that edit is the one undone. The
// byte total is reduced before apply runs.
bool UndoHistory::undo() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    checkpoint(); // an edit not yet recorded is undone first
    if (done.empty()) return false;
    Step step = std::move(done.back());
    done.pop_back();
    bytes -= step.size();
    apply(step, false);
    undone.push_back(std::move(step));
    return true;
}

bool UndoHistory::redo() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    // When checkpoint records a new edit, it also clears the undone list, so redo refuses.
    // Otherwise the step is reapplied and its size is counted again.
    if (checkpoint() || undone.empty()) return false; // a new edit ends what could be redone
    Step step = std::move(undone.back());
    undone.pop_back();
    apply(step, true);
    bytes += step.size();
    done.push_back(std::move(step));
    return true;
}

} // namespace steploom
