// Commands that create patterns: New Pattern (move to the next empty pattern, optionally fill
// kit and wave tracks at random) and Add Pattern (duplicate the displayed pattern into the next
// empty one). They move the displayed pattern through Engine::setDisplayedPattern, so the
// window redraws through its listener. UI thread only.
#pragma once

#include "editor/PatternClipboard.h"
#include "editor/PatternEditor.h"
#include "engine/Engine.h"

#include <cstdint>
#include <functional>
#include <random>

namespace steploom {

class PatternCommands {
public:
    static constexpr double TrackFillChance = 0.5; // chance that a track is filled

    // The random fill is the track menu's Random of `editor`, whose generator New Pattern
    // reseeds.
    PatternCommands(Engine& engine, PatternClipboard& clipboard, PatternEditor& editor);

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

    // Where the reseed takes its seed; the time of day unless a test sets another source.
    std::function<std::uint32_t()> seedSource;

private:
    Engine& e;
    PatternClipboard& clip;
    PatternEditor& editor;
    std::mt19937 rng; // which tracks are filled
};

} // namespace steploom
