// Commands that create patterns: New Pattern (move to the next empty pattern, optionally fill
// kit and wave tracks at random) and Add Pattern (duplicate the displayed pattern into the next
// empty one). They move the displayed pattern through Engine::setDisplayedPattern, so the
// window redraws through its listener. UI thread only.
#pragma once

#include "editor/PatternClipboard.h"
#include "engine/Engine.h"

#include <cstdint>
#include <functional>
#include <random>

namespace steploom {

class PatternCommands {
public:
    static constexpr float RandomDensity = 0.3f;   // chance of a note per step
    static constexpr double TrackFillChance = 0.5; // chance that a track is filled

    PatternCommands(Engine& engine, PatternClipboard& clipboard);

    // Whether pattern 0..99 has no kit, synth or wave cell set (all 16 steps).
    bool patternEmpty(int pattern) const;

    // New Pattern (toolbar button released with `rightButton` and shift state 1 Shift, 2 Ctrl,
    // 4 Alt): moves on to the next empty pattern (staying on an empty one, stopping at
    // Pattern 100), reseeds the generator and, with Shift, fills each kit track with chance
    // 0.5 at random; with Ctrl the same for the wave tracks that have a sample. The right
    // button counts as Shift+Ctrl. Menu "&New Pattern" = (false, 0), "&Random Pattern" =
    // (true, 0). `waveTrackHasSample(t)`: whether wave track t has a stored sample path.
    void newPattern(bool rightButton, int shiftState,
                    const std::function<bool(int)>& waveTrackHasSample);

    // Add Pattern: copies the displayed pattern into the next empty one (or Pattern 100) and
    // shows it. When the transport was stopped it runs Stop first and starts Play at the end.
    void addPattern();

    // The track menu's Random on the displayed pattern (clear, then each step with chance 0.3).
    void randomKitTrack(int track);
    void randomWaveTrack(int track, bool hasSample);

    // Where the reseed takes its seed; the time of day unless a test sets another source.
    std::function<std::uint32_t()> seedSource;

private:
    Engine& e;
    PatternClipboard& clip;
    std::mt19937 rng;
};

} // namespace steploom
