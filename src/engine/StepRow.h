// One step row as the sequencers play it: the pattern tick (StepTick) and the song tick
// (SongStepTick) share this, the only difference being that the pattern tick honours the mute
// flags. Audio thread (inside a timer callback); no allocation, no lock.
#pragma once

#include "engine/Cells.h"
#include "audio/TimerService.h"

namespace steploom {

class Engine;
struct PatternStore;

// The words of one row, read as one consistent snapshot.
struct StepRowWords {
    std::int32_t kitOn[Tracks];
    std::int32_t kitOff[Tracks];
    std::int32_t synthOn[Tracks];
    std::int32_t synthOff[Tracks];
    float synthLength[Tracks];
    WaveCell wave[Tracks];
};

// Reads row `row` between two equal, even values of CellEditSequence, so that every pair
// belongs to one edit. False when edits kept overlapping the read (the UI thread was stopped
// inside an edit): the note pairs in `out` may then be mixed and must not be played.
bool ReadStepRow(const PatternStore& store, int row, StepRowWords& out);

// Plays row `row` at `when`: per track the kit note-on and note-off back to back, the synth
// track's program change, note-on and scheduled release, and the wave restart. A row outside
// the store plays nothing; a row whose pairs could not be read consistently plays only its
// wave triggers, and each note it leaves out counts as a dropped event of the timer service.
void PlayStepRow(Engine& e, int row, bool applyMutes, Nanos when);

} // namespace steploom
