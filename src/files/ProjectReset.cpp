#include "files/ProjectReset.h"

#include "engine/Engine.h"
#include "files/ProjectIdentity.h"
#include "files/ProjectListener.h"

namespace steploom {

void ResetProject(Engine& engine, ProjectIdentity& identity, ProjectListener* listener) {
    EngineVars& v = engine.vars;

    v.SongLoopStart.store(0);
    identity.makeUntitled();

    engine.setDisplayedPattern(0);
    engine.transport.setTempo(Transport::TempoDefault);
    v.ArmedMilliseconds.store(60000.0f / Transport::TempoDefault / 4.0f);

    engine.mixer.resetDefaults();
    for (int t = 0; t < Tracks; ++t)
        engine.mixer.setWaveControlsEnabled(t, false);

    // The note-release scheduler keeps no state: notes already scheduled still end.
    engine.store.clear();

    v.PatternStartRow.store(0);
    v.PlayRow.store(0);
    v.PatternEndRow.store(v.PatternLastStep.load());
    identity.SaveSucceeded = false;
    v.LoopSong.store(-1);

    if (listener) {
        listener->projectReset();
        listener->descriptionsChanged();
    }
    // Last: the window's own reset (note length 1.00 and the like) goes through the editing
    // setters, which mark the project modified; a new project must not ask to be saved.
    v.Modified.store(0);
}

} // namespace steploom
