/*
 * Plays one step row from the shared pattern store on the audio thread. ReadStepRow takes a
 * snapshot of the row's words under the global CellEditSequence counter. PlayStepRow then uses
 * that snapshot to send the kit and synth MIDI words, schedule synth releases and restart wave
 * buffers. Each step is counted in the engine's timebase before anything else happens.
 */
#include "engine/StepRow.h"

#include "engine/Engine.h"

namespace steploom {

bool ReadStepRow(const PatternStore& s, int row, StepRowWords& out) {
    constexpr int Attempts = 16;
    // Seqlock read: an odd sequence means an edit is in progress, and a changed sequence means an
    // edit happened during the copy. Either case retries the copy, at most 16 times.
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const std::uint32_t before = CellEditSequence.load(std::memory_order_acquire);
        for (int t = 0; t < Tracks; ++t) {
            out.kitOn[t] = loadWord(s.KitCells[row][t].noteOn);
            out.kitOff[t] = loadWord(s.KitCells[row][t].noteOff);
            out.synthOn[t] = loadWord(s.SynthCells[row][t].noteOn);
            out.synthOff[t] = loadWord(s.SynthCells[row][t].noteOff);
            out.synthLength[t] = loadWord(s.SynthCells[row][t].length);
            out.wave[t] = loadWord(s.WaveTriggers[row][t]);
        }
        if ((before & 1u) == 0 && CellEditSequence.load(std::memory_order_relaxed) == before)
            return true;
    }
    // On failure, out still holds the last attempt's words, which the caller may use only for the
    // wave triggers.
    return false;
}

void PlayStepRow(Engine& e, int row, bool applyMutes, Nanos when) {
    if (row < 0 || row >= Rows)
        return;
    // fetch_add hands out the step counter's previous value, so each step gets its own index even
    // if the row is out of range later.
    e.timebase.playingAt(e.timebaseSteps.fetch_add(1, std::memory_order_relaxed), when);
    StepRowWords w;
    const bool pairs = ReadStepRow(e.store, row, w);
    if (!pairs) {
        // The row's notes are left out: each one counts as a dropped event.
        for (int t = 0; t < Tracks; ++t) {
            if (w.kitOn[t] != 0) e.timers.countDroppedEvent();
            if (w.synthOn[t] != 0) e.timers.countDroppedEvent();
        }
    }
    TrackMixer& m = e.mixer;
    // A synth note lasts its steps: under an outside grid the grid's steps, on the outside
    // tempo, so that a note held for two steps ends where the grid's second step begins.
    const double outsideBpm = e.grid.following() ? e.grid.tempo() : 0.0;
    // A step is a sixteenth note, 15000 / bpm ms; at an outside tempo of 120, a step is 125 ms, so
    // a synth length of 2.0 releases after 250 ms.
    const float stepMs = outsideBpm > 0 ? static_cast<float>(15000.0 / outsideBpm)
                                        : e.vars.StepMilliseconds.load();
    const auto muted = [&](MuteKind kind, int t) { return applyMutes && m.muteFlag(kind, t) != 0; };
    for (int t = 0; t < Tracks; ++t) {
        if (pairs && w.kitOn[t] != 0 && !muted(MuteKind::Kit, t)) {
            e.MidiOut.send(static_cast<std::uint32_t>(w.kitOn[t]), when);
            e.MidiOut.send(static_cast<std::uint32_t>(w.kitOff[t]), when);
        }
        if (pairs && w.synthOn[t] != 0 && !muted(MuteKind::Synth, t)) {
            // The program change goes out before every synth note-on, so the note uses the mixer's
            // current program for that track.
            e.MidiOut.send(ProgramChangeWord(t, m.synthProgram(t)), when);
            e.MidiOut.send(static_cast<std::uint32_t>(w.synthOn[t]), when);
            e.releases.ReleaseNote(t, w.synthLength[t] * stepMs,
                                   static_cast<std::uint32_t>(w.synthOff[t]));
        }
        // Wave restarts don't depend on pairs. Stop, rewind and play at the same moment restart
        // the buffer from its beginning.
        if (w.wave[t] != 0 && !muted(MuteKind::Wave, t)) {
            e.buffers.stop(t, when);
            e.buffers.rewind(t, when);
            e.buffers.play(t, when);
        }
    }
}

} // namespace steploom
