// Open and save of a full project (every cell set) as .slf and .slz, against a baseline of
// writing and reading the same number of bytes with no project work.
#include "engine/Engine.h"
#include "files/PathHelpers.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/ProjectLayout.h"
#include "files/WaveSlots.h"
#include "system/Prompts.h"
#include "audio/VirtualTimerService.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace steploom;

namespace {

// The members are declared in the order they depend on each other: engine takes timers and
// buffers, samples takes engine and prompts, and file takes engine, samples and identity, so
// reordering them would hand a reference to a member not yet constructed.
struct Rig {
    QTemporaryDir dir;
    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    Engine engine{timers, buffers};
    ScriptedPrompts prompts;
    WaveSlots samples{engine, prompts};
    ProjectIdentity identity;
    ProjectFile file{engine, samples, identity};

    Rig() {
        // The app folder is put inside the temporary directory, so nothing the project code writes
        // there outlives dir.
        SetAppFolder(dir.filePath(QStringLiteral("app")));
        for (int row = 0; row < Rows; ++row)
            for (int t = 0; t < Tracks; ++t) {
                // Kit notes run 36 + t per track and the second value cycles through 0..127; for
                // example, row 3, track 2 gives note 38 and value 23.
                MakeKitCell(engine.store.KitCells[row][t], 36 + t, (row * 7 + t) % 128);
                MakeSynthCell(engine.store.SynthCells[row][t], t, (row + t) % 128, 100);
                // Synth lengths cycle through 0.25, 0.5 … 2.0 as row % 8 goes from 0 to 7.
                storeWord(engine.store.SynthCells[row][t].length, 0.25f * (1 + row % 8));
                storeWord(engine.store.WaveTriggers[row][t], WaveCell{-1});
            }
        // Arrangement entries are 1-based and wrap: entry 0 gets pattern 1, and entry Patterns
        // gets 1 again.
        for (int i = 0; i < SongEntries; ++i)
            engine.store.SongArrangement[i] = static_cast<std::uint8_t>(1 + i % Patterns);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// A function-local static is built once, on first use, and shared by every benchmark, so filling
// all the cells is never part of a timed loop.
Rig& rig() {
    static Rig r;
    return r;
}

void BM_Save(benchmark::State& state, const char* name) {
    Rig& r = rig();
    const QString path = r.path(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(r.file.WriteProject(path));
    // The byte figure counts ProjectLayout::FileSize per iteration for both .slf and .slz, so it
    // is not the size written to disk.
    state.SetBytesProcessed(state.iterations() * ProjectLayout::FileSize);
}

void BM_Open(benchmark::State& state, const char* name) {
    Rig& r = rig();
    const QString path = r.path(name);
    // Reading needs a saved file, so one is written once before the timed loop.
    if (!r.file.WriteProject(path)) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(r.file.ReadProject(path, static_cast<int>(state.range(0))));
    state.SetBytesProcessed(state.iterations() * ProjectLayout::FileSize);
}

// Baseline: the same bytes written atomically and read back, with no project work around them.
void BM_BaselineWrite(benchmark::State& state) {
    Rig& r = rig();
    const QByteArray bytes(ProjectLayout::FileSize, 'x');
    const QString path = r.path("baseline.bin");
    for (auto _ : state) {
        // A new QSaveFile in each iteration makes every pass a full open, write and commit, and
        // commit replaces the file in one step.
        QSaveFile f(path);
        benchmark::DoNotOptimize(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() &&
                                 f.commit());
    }
    state.SetBytesProcessed(state.iterations() * ProjectLayout::FileSize);
}

void BM_BaselineRead(benchmark::State& state) {
    Rig& r = rig();
    const QString path = r.path("baseline.bin");
    {
        // The file is written once, outside the loop, so the timed reads measure only open and
        // readAll.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) state.SkipWithError("cannot write");
        f.write(QByteArray(ProjectLayout::FileSize, 'x'));
    }
    for (auto _ : state) {
        QFile f(path);
        // Checking the size uses the data that was read, so the read cannot be optimized away.
        benchmark::DoNotOptimize(f.open(QIODevice::ReadOnly) && f.readAll().size() > 0);
    }
    state.SetBytesProcessed(state.iterations() * ProjectLayout::FileSize);
}

} // namespace

BENCHMARK(BM_BaselineWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineRead)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Save, slf, "full.slf")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Save, slz, "full.slz")->Unit(benchmark::kMicrosecond);
// Argument: 0 = full load (Open), 1 = Load Patterns into pattern 2.
BENCHMARK_CAPTURE(BM_Open, slf, "open.slf")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Open, slz, "open.slz")->Arg(0)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
