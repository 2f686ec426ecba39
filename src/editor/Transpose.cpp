/*
 * Transposes synth notes in the engine's store. Run parses the dialog's tag into semitones, Apply
 * rewrites each set synth cell in the chosen rows and tracks, and Run then redraws the displayed
 * pattern and marks the project modified. BeforeDialog stops playback when stop is enabled.
 */
#include "editor/Transpose.h"

#include <cmath>
#include <cstdlib>

namespace steploom {

const char* Transpose::OptionCaption(TransposeScope scope) {
    switch (scope) {
    case TransposeScope::CurrentTrack:
        return "Current Track";
    case TransposeScope::CurrentPattern:
        return "Current Pattern";
    case TransposeScope::CurrentTrackAllPatterns:
        return "Current Track (All Patterns)";
    case TransposeScope::AllTracksAndPatterns:
        break;
    }
    return "All Tracks and Patterns";
}

std::string Transpose::ResultTag(int semitones, bool ok) {
    // A failed or zero transpose gives an empty tag, and SemitonesOfTag reads an empty tag as no
    // value.
    if (!ok || semitones == 0) return {};
    return std::to_string(semitones);
}

std::optional<int> Transpose::SemitonesOfTag(const std::string& tag) {
    if (tag.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(tag.c_str(), &end);
    // The whole tag must parse: "-3" gives -3, "2.6" rounds to 3, and "3x" gives no value.
    // Magnitudes above 1e6 are refused, which keeps the int conversion in range.
    if (end == tag.c_str() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 1e6)
        return std::nullopt;
    return static_cast<int>(std::nearbyint(v));
}

void Transpose::BeforeDialog(Engine& engine) {
    if (engine.transport.stopEnabled()) engine.transport.stop();
}

int Transpose::Apply(Engine& e, int d, TransposeScope scope, int t) {
    if (d == 0) return 0;
    const bool oneTrack =
        scope == TransposeScope::CurrentTrack || scope == TransposeScope::CurrentTrackAllPatterns;
    const bool onePattern =
        scope == TransposeScope::CurrentTrack || scope == TransposeScope::CurrentPattern;
    if (oneTrack && (t < 0 || t >= Tracks)) return 0;
    const int start = onePattern ? e.vars.PatternStartRow.load() : 0;
    const int end = onePattern ? start + StepsPerPattern : Rows;
    if (start < 0 || end > Rows) return 0;
    const int firstTrack = oneTrack ? t : 0, lastTrack = oneTrack ? t : Tracks - 1;
    int changed = 0;
    for (int row = start; row < end; ++row)
        for (int k = firstTrack; k <= lastTrack; ++k) {
            SynthCell& c = e.store.SynthCells[row][k];
            if (!IsSet(c)) continue;
            // The note is recovered from the off word, which is 128 plus the track plus 256 times
            // the note. Track 2, note 60 gives 15490, and (15490 - 2 - 128) / 256 = 60.
            const int n = (loadWord(c.noteOff) - k - 128) / 256;
            const int m = n + d;
            // A note that would leave 0..127 stays as it is and is not counted.
            if (m < 0 || m > 127) continue;
            // The cell is rebuilt with the track's current mixer volume.
            MakeSynthCell(c, k, m, e.mixer.synthVolume(k));
            ++changed;
        }
    return changed;
}

bool Transpose::Run(Engine& e, const std::string& tag, TransposeScope scope, int t) {
    const auto d = SemitonesOfTag(tag);
    if (!d || *d == 0) return false;
    Apply(e, *d, scope, t);
    e.showPattern(e.displayedPattern());
    // The project is marked modified even when no cell changed.
    e.markModified();
    return true;
}

} // namespace steploom
