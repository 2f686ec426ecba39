/*
 * Creates patterns on the engine by stepping the displayed pattern forward to an empty one. New
 * Pattern then fills that pattern at random through the pattern editor's track Random. Add Pattern
 * fills it with a copy made through the clipboard's whole-pattern actions. Both walks stop at the
 * last pattern or when setDisplayedPattern refuses a move.
 */
#include "editor/PatternCommands.h"

#include <chrono>

namespace steploom {

namespace {
std::uint32_t clockSeed() {
    // The clock's tick count is cut to its low 32 bits.
    return static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
}
} // namespace

PatternCommands::PatternCommands(Engine& engine, PatternClipboard& clipboard,
                                 PatternEditor& patternEditor)
    : seedSource(clockSeed), e(engine), clip(clipboard), editor(patternEditor), rng(clockSeed()) {}

bool PatternCommands::patternEmpty(int pattern) const { return e.store.patternEmpty(pattern); }

void PatternCommands::newPattern(bool rightButton, int shiftState,
                                 const std::function<bool(int)>& waveTrackHasSample) {
    e.showPattern(e.displayedPattern());
    // An empty displayed pattern is kept. Otherwise the walk goes forward until an empty pattern,
    // the last pattern, or a refused move.
    while (e.displayedPattern() != Patterns - 1 && !patternEmpty(e.displayedPattern()))
        if (!e.setDisplayedPattern(e.displayedPattern() + 1)) break;
    const std::uint32_t seed = seedSource ? seedSource() : clockSeed();
    editor.reseed(seed);
    // The editor and rng both derive from one seed, but rng's copy is XORed with a constant so the
    // two generators do not start alike.
    rng.seed(seed ^ 0x9E3779B9u);
    // The right button overrides the modifiers with Shift+Ctrl.
    if (rightButton) shiftState = 1 | 2;
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    bool filled = false;
    if (shiftState & 1)
        for (int t = 0; t < Tracks; ++t)
            if (uniform(rng) < TrackFillChance) {
                editor.runTrackCommand(TrackSection::Kit, t, TrackCommand::Random);
                filled = true;
            }
    if (shiftState & 2)
        for (int t = 0; t < Tracks; ++t)
            if (uniform(rng) < TrackFillChance) {
                editor.runTrackCommand(TrackSection::Wave, t, TrackCommand::Random,
                                       waveTrackHasSample && waveTrackHasSample(t));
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
    // This overwrites the whole-pattern clipboard and sets PatternClipFull. The note length
    // matters only for Delete and has no effect here.
    clip.runAll(ClipAction::Copy, 1.0f);
    do {
        // The do-while moves at least one pattern. If a move is refused, the walk stops and the
        // paste lands on the pattern it stopped on.
        if (!e.setDisplayedPattern(e.displayedPattern() + 1)) break;
    } while (e.displayedPattern() != Patterns - 1 && !patternEmpty(e.displayedPattern()));
    clip.runAll(ClipAction::Paste, 1.0f);
    if (wasStopped) e.transport.play();
}

} // namespace steploom
