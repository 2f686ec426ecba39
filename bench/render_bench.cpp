// Offline render speed, in multiples of real time (counters "realtime_x" per wall-clock second,
// "realtime_x_cpu" per CPU second): a busy pattern with all 24 tracks set on every step, played
// by the real sequencer on the virtual clock through the built-in synth (TimGM6mb, FluidR3)
// and the wave voices. The wave-only run is the baseline of the same build: the mixer and
// sequencer without the synth. "allocs_per_s" counts calls of the global operator new while
// rendering (the sequencer, the timers and the engine's render make none; FluidSynth's own
// C allocations are not seen here).
#include "engine/Engine.h"
#include "audio/Mixer.h"
#include "audio/FrameTime.h"
#include "audio/OfflineRenderer.h"
#include "audio/SampleClock.h"

#include "AllocationCounter.h"
#include "midi/SynthMidiOut.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>


using namespace steploom;

namespace {

PcmSound tone() {
    PcmSound s;
    s.channels = 1;
    s.bitsPerSample = 16;
    s.sampleRate = 22050;
    for (int i = 0; i < 22050 / 4; ++i) {
        const auto v = static_cast<std::int16_t>(8000 * std::sin(i * 0.05) * std::exp(-i / 2000.0));
        s.data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        s.data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return s;
}

void renderBusyPattern(benchmark::State& state, const std::string& soundFont) {
    if (!soundFont.empty() && !std::filesystem::exists(soundFont)) {
        state.SkipWithError(("no SoundFont at " + soundFont).c_str());
        return;
    }
    Mixer audio;
    SampleClock timers(audio);
    if (!soundFont.empty() && !audio.loadSoundFont(soundFont)) {
        state.SkipWithError("the SoundFont does not load");
        return;
    }
    Engine engine(timers, audio);
    engine.MidiOut.attach(openSynthOut(audio));
    const PcmSound sample = tone();
    const int notes[Tracks] = {48, 55, 60, 64, 67, 72, 76, 79};
    for (int t = 0; t < Tracks; ++t) {
        audio.load(t, sample);
        for (int row = 0; row < StepsPerPattern; ++row) {
            MakeKitCell(engine.store.KitCells[row][t], TrackMixer::DefaultKitInstruments[t], 100);
            MakeSynthCell(engine.store.SynthCells[row][t], t, notes[t], 100);
            storeWord<WaveCell>(engine.store.WaveTriggers[row][t], -1);
        }
    }
    OfflineRenderer renderer(timers, 1024);
    engine.transport.play();
    constexpr int Second = Mixer::SampleRate;
    std::vector<float> buffer(2 * Second);
    for (int warmUp = 0; warmUp < 2; ++warmUp) // reach the steady number of voices
        renderer.render(buffer.data(), Second);

    std::int64_t frames = 0;
    double wall = 0.0;
    const std::uint64_t allocatedBefore = bench::allocations.load();
    for (auto _ : state) {
        const Nanos t0 = monotonicNow();
        renderer.render(buffer.data(), Second);
        wall += static_cast<double>(monotonicNow() - t0) / NanosPerSecond;
        frames += Second;
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["allocs_per_s"] = static_cast<double>(bench::allocations.load() - allocatedBefore) /
                                     (static_cast<double>(frames) / Second);
    state.counters["realtime_x"] = static_cast<double>(frames) / Second / wall;
    // The same per second of CPU time, steadier on a busy machine.
    state.counters["realtime_x_cpu"] =
        benchmark::Counter(static_cast<double>(frames) / Second, benchmark::Counter::kIsRate);
    engine.transport.stop();
}

} // namespace

BENCHMARK_CAPTURE(renderBusyPattern, WaveOnlyBaseline, std::string())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderBusyPattern, TimGM6mb, std::string("/usr/share/sounds/sf2/TimGM6mb.sf2"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderBusyPattern, FluidR3, std::string("/usr/share/sounds/sf2/FluidR3_GM.sf2"))
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
