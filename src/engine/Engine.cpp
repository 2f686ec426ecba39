/*
 * Builds the engine's parts and runs their UI-thread side. It turns mailbox requests posted by the
 * sequencers into listener calls. It also keeps the pattern row range in step with the displayed
 * pattern and the beat length. The destructor detaches the grid, stops the transport and cancels
 * its timer events.
 */
#include "engine/Engine.h"

#include "system/ThreadRole.h"

namespace steploom {

// Members initialise in header order: storage precedes store, so *storage exists when store binds,
// and vars precedes stepTimer and mixer, which take its fields.
Engine::Engine(TimerService& timers, SoundBuffers& buffers)
    : timers(timers), buffers(buffers), storage(std::make_unique<PatternStore>()),
      store(*storage), stepTimer(timers, vars.StepTimerId, vars.StepTimerLive),
      mixer(store, MidiOut, buffers, timers, vars.Modified), releases(timers, MidiOut),
      transport(*this), grid(timers, mailbox) {
    store.clear();
    // Outside grid steps go to the transport from the start.
    grid.setSequencer(&transport);
}

// The grid is detached first, so no new steps are armed while the transport shuts down and pending
// events are cancelled.
Engine::~Engine() {
    grid.follow(nullptr);
    transport.shutdown();
    // Releases still pending would fire into this engine after it has gone.
    timers.cancelEvents(&releases);
    timers.cancelEvents(&transport);
}

void Engine::drainMailbox() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    EngineRequest r;
    // Empties the queue on each call; with no listener set, the default one ignores every request.
    while (mailbox.take(r)) {
        switch (r.kind) {
        case EngineRequest::Kind::RangePattern:
            currentListener->rangePatternReached(r.value);
            break;
        case EngineRequest::Kind::StepCursor:
            currentListener->stepCursorRequested(r.value);
            break;
        case EngineRequest::Kind::SongEntry:
            currentListener->songEntryReached(r.value);
            break;
        case EngineRequest::Kind::SongStop:
            currentListener->songStopRequested();
            break;
        case EngineRequest::Kind::OutsideRolling:
            currentListener->outsideTransportChanged(true);
            break;
        case EngineRequest::Kind::OutsideStopped:
            currentListener->outsideTransportChanged(false);
            break;
        }
    }
}

void Engine::setListener(EngineListener* l) {
    // Null restores the default listener, so currentListener is never null; the mixer reports to
    // the same one.
    currentListener = l ? l : &defaultListener;
    mixer.setListener(currentListener);
}

void Engine::showPattern(int pattern, bool recomputeRange) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (pattern < 0 || pattern >= Patterns)
        return;
    const int start = pattern * StepsPerPattern;
    vars.PatternStartRow.store(static_cast<std::int16_t>(start));
    // Example: pattern 3 with last step 11 gives rows 48..59.
    vars.PatternEndRow.store(
        static_cast<std::int16_t>(start + vars.PatternLastStep.load()));
    if (recomputeRange)
        transport.updatePlayRange();
    currentListener->patternShown(pattern);
}

bool Engine::setDisplayedPattern(int pattern) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (pattern < 0 || pattern >= Patterns)
        return false;
    vars.DisplayedPattern.store(static_cast<std::int16_t>(pattern));
    showPattern(pattern, true);
    return true;
}

void Engine::setPatternLastStep(int lastStep) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    // Any other value falls back to 15.
    if (lastStep != 15 && lastStep != 11 && lastStep != 7)
        lastStep = 15;
    vars.PatternLastStep.store(static_cast<std::int16_t>(lastStep));
    // 15, 11 and 7 give 4, 3 and 2 beats per bar.
    timebase.setBeatsPerBar((lastStep + 1) / 4);
    // Keeps the current start row and moves only the end.
    vars.PatternEndRow.store(
        static_cast<std::int16_t>(vars.PatternStartRow.load() + lastStep));
}

} // namespace steploom
