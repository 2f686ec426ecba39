// The step sequencer's tick with all 24 tracks set on the step: 8 kit pairs, 8 program changes
// and synth notes with their releases, 8 sample restarts. One iteration is one step of virtual
// time: the tick plus the 8 note releases that fall due. MIDI goes to a null output and the
// sample commands to null buffers, so the figures are the sequencer's own. "allocs_per_step"
// counts calls of the global operator new inside the timed loop (it must stay 0).
// The same on the sample clock: one iteration is one step's frames through
// SampleClock::process() (the tick fired on its frame, then the engine renders, no SoundFont),
// against the same rendering with nothing playing as the baseline in the same run.
#include "engine/Engine.h"
#include "midi/MidiOut.h"
#include "audio/SoundBuffers.h"
#include "audio/Mixer.h"
#include "audio/SampleClock.h"
#include "audio/VirtualTimerService.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>


using namespace steploom;

namespace {

class NullMidiOut final : public MidiOut {
public:
    void shortMsg(std::uint32_t word, Nanos when) override {
        benchmark::DoNotOptimize(word);
        benchmark::DoNotOptimize(when);
    }
    void reset(Nanos) override {}
};

class NullSoundBuffers final : public SoundBuffers {
public:
    bool load(int, const PcmSound&) override { return true; }
    void release(int) override {}
    bool hasBuffer(int) const override { return true; }
    void stop(int slot, Nanos) override { benchmark::DoNotOptimize(slot); }
    void rewind(int slot, Nanos) override { benchmark::DoNotOptimize(slot); }
    void play(int slot, Nanos) override { benchmark::DoNotOptimize(slot); }
    void setVolume(int, int) override {}
    void setFrequency(int, int) override {}
};

void stepTickAllTracks(benchmark::State& state) {
    VirtualTimerService timers;
    NullSoundBuffers buffers;
    Engine engine(timers, buffers);
    engine.MidiOut.attach(std::make_unique<NullMidiOut>());
    for (int row = 0; row < StepsPerPattern; ++row) {
        for (int t = 0; t < Tracks; ++t) {
            MakeKitCell(engine.store.KitCells[row][t], TrackMixer::DefaultKitInstruments[t], 100);
            MakeSynthCell(engine.store.SynthCells[row][t], t, 60 + t, 100);
            storeWord<WaveCell>(engine.store.WaveTriggers[row][t], -1);
        }
    }
    engine.transport.play();
    const int stepMs = RoundMs(engine.vars.StepMilliseconds.load());
    timers.advance(4 * stepMs); // releases in flight from the first steps

    const std::uint64_t before = bench::allocations.load();
    for (auto _ : state)
        timers.advance(stepMs);
    const std::uint64_t allocated = bench::allocations.load() - before;
    state.counters["allocs_per_step"] =
        static_cast<double>(allocated) / static_cast<double>(state.iterations());
    engine.transport.stop();
}

void fillAllTracks(Engine& engine) {
    for (int row = 0; row < StepsPerPattern; ++row) {
        for (int t = 0; t < Tracks; ++t) {
            MakeKitCell(engine.store.KitCells[row][t], TrackMixer::DefaultKitInstruments[t], 100);
            MakeSynthCell(engine.store.SynthCells[row][t], t, 60 + t, 100);
            storeWord<WaveCell>(engine.store.WaveTriggers[row][t], -1);
        }
    }
}

// state.range(0): 1 = the pattern plays, 0 = the clock renders silence only (baseline).
void sampleClockStep(benchmark::State& state) {
    Mixer audio;
    SampleClock clock(audio);
    NullSoundBuffers buffers;
    Engine engine(clock, buffers);
    engine.MidiOut.attach(std::make_unique<NullMidiOut>());
    fillAllTracks(engine);
    if (state.range(0) != 0)
        engine.transport.play();
    const int stepFrames = 2734; // 62 ms, tempo 240
    std::vector<float> out(2 * stepFrames);
    for (int i = 0; i < 4; ++i) // releases in flight from the first steps
        clock.process(out.data(), stepFrames);
    const std::uint64_t before = bench::allocations.load();
    for (auto _ : state)
        clock.process(out.data(), stepFrames);
    state.counters["allocs_per_step"] =
        static_cast<double>(bench::allocations.load() - before) /
        static_cast<double>(state.iterations());
    engine.transport.stop();
}

} // namespace

BENCHMARK(stepTickAllTracks);
BENCHMARK(sampleClockStep)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
