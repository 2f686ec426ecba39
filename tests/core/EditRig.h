// A headless editor for tests: an engine rig plus the editor's core objects.
#pragma once

#include "EngineRig.h"
#include "editor/EditMenuModel.h"
#include "editor/MainKeyCommands.h"
#include "editor/PatternClipboard.h"
#include "editor/PatternCommands.h"

namespace steploom::test {

// Fields initialise in declaration order after the `EngineRig` base has built the engine. Each
// object takes references to the ones above it, so reordering the fields would hand it objects
// that are not yet constructed.
struct EditRig : EngineRig {
    Engine& e = *engine;
    PatternEditor editor{e};
    PatternClipboard clip{e};
    PatternCommands patterns{e, clip, editor};
    MainKeyCommands keys{e, editor};
    // The lambdas capture `this`, so the menus read the editor's current cursor track and note
    // length at each call.
    EditMenuModel menus{e, clip, patterns, [this] { return editor.cursorTrack(); },
                        [this] { return editor.CurrentNoteLength; }};

    int start() const { return e.vars.PatternStartRow.load(); }
    SynthCell& synth(int pattern, int step, int track) {
        // Cells are stored flat by row. For example, pattern 2, step 3 is row `2 * StepsPerPattern
        // + 3`, and the second index is the track.
        return e.store.SynthCells[pattern * StepsPerPattern + step][track];
    }
    KitCell& kit(int pattern, int step, int track) {
        return e.store.KitCells[pattern * StepsPerPattern + step][track];
    }
    WaveCell& wave(int pattern, int step, int track) {
        return e.store.WaveTriggers[pattern * StepsPerPattern + step][track];
    }
    void note(int pattern, int step, int track, int n, int velocity = 100, float length = 1.0f) {
        SynthCell& c = synth(pattern, step, track);
        MakeSynthCell(c, track, n, velocity);
        c.length = length;
    }
    // Puts something in every section of a pattern.
    void fill(int pattern) {
        MakeKitCell(kit(pattern, 0, 0), 36, 100);
        note(pattern, 4, 1, 60);
        wave(pattern, 8, 2) = -1;
    }
    // Resetting the flag lets a test check that a later edit sets it again.
    void clearModified() { e.vars.Modified.store(0); }
};

} // namespace steploom::test
