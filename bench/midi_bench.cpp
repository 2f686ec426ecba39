// Song MIDI export of a full song: 500 entries over busy patterns (every kit and synth cell
// set, synth lengths 0.5..4 steps, programs changing between tracks).
// Baseline: the bare walk over the same cells, reading every word the export reads.
#include "engine/Engine.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"
#include "song/ModMIDI.h"
#include "song/SongPlayer.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

using namespace steploom;

namespace {

// engine is built from timers and buffers, and player from engine and midi, so the members must
// stay in this order.
struct BusySong {
    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    Engine engine{timers, buffers};
    ModMIDI midi;
    SongPlayer player{engine, midi};

    BusySong() {
        for (int row = 0; row < Rows; ++row)
            for (int t = 0; t < Tracks; ++t) {
                MakeKitCell(engine.store.KitCells[row][t], engine.mixer.kitInstrument(t), 100);
                SynthCell& c = engine.store.SynthCells[row][t];
                // Synth notes stay within 36..83; for example, row 10, track 3 gives (10 + 15) %
                // 48 = 25, which is note 61.
                MakeSynthCell(c, t, 36 + (row + t * 5) % 48, 100);
                // Lengths run 0.5, 1.0 … 4.0 as (row + t) % 8 goes from 0 to 7.
                c.length = 0.5f * static_cast<float>(1 + (row + t) % 8);
            }
        for (int i = 0; i < SongEntries; ++i)
            engine.store.SongArrangement[i] = static_cast<std::uint8_t>(1 + (i * 7) % Patterns);
    }
};

BusySong& song() {
    static BusySong s;
    return s;
}

void BM_WalkCellsBaseline(benchmark::State& state) {
    BusySong& s = song();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (int e = 0; e < SongEntries; ++e) {
            // Arrangement values are 1-based, so an entry of 3 starts at row 2 * StepsPerPattern.
            const int base = (s.engine.store.SongArrangement[e] - 1) * StepsPerPattern;
            for (int step = 0; step < StepsPerPattern; ++step)
                for (int t = 0; t < Tracks; ++t) {
                    sum += loadWord(s.engine.store.KitCells[base + step][t].noteOn);
                    sum += loadWord(s.engine.store.SynthCells[base + step][t].noteOff);
                }
        }
        // Adding every loaded word into sum and passing it here keeps the walk from being elided.
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_WalkCellsBaseline)->Unit(benchmark::kMillisecond);

void BM_BuildSongTrack(benchmark::State& state) {
    BusySong& s = song();
    // bytes lives outside the loop, so the counter reports the size of the last file built.
    std::size_t bytes = 0;
    for (auto _ : state) {
        const MidiTrackBytes file = s.player.midiFileBytes();
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildSongTrack)->Unit(benchmark::kMillisecond);

void BM_SaveMIDI(benchmark::State& state) {
    BusySong& s = song();
    QTemporaryDir dir;
    // All iterations write the same song.mid inside a temporary directory that is created for each
    // benchmark run.
    const std::string path = QDir(dir.path()).filePath("song.mid").toStdString();
    for (auto _ : state)
        if (!s.player.SaveMIDI(path)) state.SkipWithError("SaveMIDI failed");
}
BENCHMARK(BM_SaveMIDI)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
