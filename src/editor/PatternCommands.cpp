#include "editor/PatternCommands.h"

#include <chrono>

namespace steploom {

namespace {
constexpr auto R = std::memory_order_relaxed;

std::uint32_t clockSeed() {
    return static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
}
} // namespace

PatternCommands::PatternCommands(Engine& engine, PatternClipboard& clipboard)
    : seedSource(clockSeed), e(engine), clip(clipboard), rng(clockSeed()) {}

bool PatternCommands::patternEmpty(int pattern) const {
    if (pattern < 0 || pattern >= Patterns) return true;
    const int start = pattern * StepsPerPattern;
    for (int s = 0; s < StepsPerPattern; ++s)
        for (int t = 0; t < Tracks; ++t)
            if (IsSet(e.store.KitCells[start + s][t]) || IsSet(e.store.SynthCells[start + s][t]) ||
                IsSet(e.store.WaveTriggers[start + s][t]))
                return false;
    return true;
}

void PatternCommands::randomKitTrack(int t) {
    if (t < 0 || t >= Tracks) return;
    const int start = e.vars.PatternStartRow.load(R);
    const int inst = e.mixer.kitInstrument(t), vol = e.mixer.kitVolume(t);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (int s = 0; s < StepsPerPattern; ++s)
        ClearKitCell(e.store.KitCells[start + s][t]);
    for (int s = 0; s < StepsPerPattern; ++s)
        if (uniform(rng) < RandomDensity) MakeKitCell(e.store.KitCells[start + s][t], inst, vol);
}

void PatternCommands::randomWaveTrack(int t, bool hasSample) {
    if (t < 0 || t >= Tracks) return;
    const int start = e.vars.PatternStartRow.load(R);
    for (int s = 0; s < StepsPerPattern; ++s)
        storeWord(e.store.WaveTriggers[start + s][t], WaveCell{0});
    if (!hasSample) return;
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (int s = 0; s < StepsPerPattern; ++s)
        if (uniform(rng) < RandomDensity)
            storeWord(e.store.WaveTriggers[start + s][t], WaveCell{-1});
}

void PatternCommands::newPattern(bool rightButton, int shiftState,
                                 const std::function<bool(int)>& waveTrackHasSample) {
    e.showPattern(e.displayedPattern());
    while (e.displayedPattern() != Patterns - 1 && !patternEmpty(e.displayedPattern()))
        if (!e.setDisplayedPattern(e.displayedPattern() + 1)) break;
    rng.seed(seedSource ? seedSource() : clockSeed());
    if (rightButton) shiftState = 1 | 2;
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    bool filled = false;
    if (shiftState & 1)
        for (int t = 0; t < Tracks; ++t)
            if (uniform(rng) < TrackFillChance) {
                randomKitTrack(t);
                filled = true;
            }
    if (shiftState & 2)
        for (int t = 0; t < Tracks; ++t)
            if (uniform(rng) < TrackFillChance) {
                randomWaveTrack(t, waveTrackHasSample && waveTrackHasSample(t));
                filled = true;
            }
    if (filled) {
        // A random fill is new music: the save question at exit must see it.
        e.showPattern(e.displayedPattern());
        e.markModified();
    }
}

void PatternCommands::addPattern() {
    const bool wasStopped = e.transport.playEnabled();
    if (wasStopped) e.transport.stop();
    clip.runAll(ClipAction::Copy, 1.0f);
    do {
        if (!e.setDisplayedPattern(e.displayedPattern() + 1)) break;
    } while (e.displayedPattern() != Patterns - 1 && !patternEmpty(e.displayedPattern()));
    clip.runAll(ClipAction::Paste, 1.0f);
    if (wasStopped) e.transport.play();
}

} // namespace steploom
