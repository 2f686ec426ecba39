// Transposition of synth notes by -24..24 semitones over one of four scopes, as the main
// window's "Transpose" button runs it after FrmTranspose returns. A transposed note takes the
// track's current volume as its velocity; the length stays; empty cells are not touched.
// A note that would leave 0..127 cannot be encoded as a MIDI note byte and is left unchanged.
// UI thread only.
#pragma once

#include "engine/Engine.h"

#include <optional>
#include <string>

namespace steploom {

// The dialog's option buttons Opt(0..3), in order.
enum class TransposeScope {
    CurrentTrack = 0,
    CurrentPattern = 1,
    CurrentTrackAllPatterns = 2,
    AllTracksAndPatterns = 3,
};

class Transpose {
public:
    static constexpr int SemitonesMin = -24, SemitonesMax = 24; // VsbSemi

    // The option captions, in the order of Opt(0..3).
    static const char* OptionCaption(TransposeScope scope);

    // The dialog's result (its tag): "" after Cancel or for 0 semitones, otherwise the number
    // as plain decimal text.
    static std::string ResultTag(int semitones, bool ok);
    // The semitones of a result tag, rounded to a whole number; nothing for an empty tag or
    // one that is not a number.
    static std::optional<int> SemitonesOfTag(const std::string& tag);

    // Before the dialog shows: a running playback is stopped.
    static void BeforeDialog(Engine& engine);

    // Transposes the cells of the scope (the displayed pattern's 16 rows, or all 1600 rows;
    // track `cursorTrack` or all eight) and returns the number of cells changed. Changes
    // nothing for 0 semitones or a track outside 0..7 where one track is meant.
    static int Apply(Engine& engine, int semitones, TransposeScope scope, int cursorTrack);

    // The whole operation after the dialog returned `tag`: nothing for an empty tag or 0;
    // otherwise Apply, RefreshPattern and Modified. Returns whether it ran.
    static bool Run(Engine& engine, const std::string& tag, TransposeScope scope, int cursorTrack);
};

} // namespace steploom
