#include "engine/Transport.h"

#include "engine/Engine.h"
#include "engine/StepRow.h"
#include "system/ThreadRole.h"

#include <cstdio>

namespace steploom {

Transport::Transport(Engine& engine) : e(engine) {}

void Transport::play() { startPlaying(e.grid.following()); }

void Transport::playFromOutside() { startPlaying(false); }

void Transport::startPlaying(bool atBoundary) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!playOn)
        return;
    e.listener().focusKitGrid();
    playOn = false;
    stopOn = true;
    // Live already: an outside start began playback on the clock thread, on its first step.
    const bool startedOnClock = e.stepTimer.live();
    if (!startedOnClock) {
        e.timebaseSteps.store(0, std::memory_order_relaxed);
        e.vars.PlayRow.store(e.vars.PatternStartRow.load());
        e.listener().processPendingEvents();
        e.vars.RangePattern.store(e.vars.DisplayedPattern.load());
        e.vars.PassEnded.store(false);
    }
    e.vars.ArmedMilliseconds.store(e.vars.StepMilliseconds.load());
    waitBoundary.store(atBoundary && !startedOnClock);
    e.grid.setSequencer(this);
    // Also under an outside grid: its steps play while it reports them, this event's ticks
    // when it goes quiet.
    e.stepTimer.start(RoundMs(e.vars.StepMilliseconds.load()), &Transport::StepTick, this);
    e.listener().transportChanged();
}

void Transport::playOnce() {
    pollOn = true;
    e.vars.PlayOnce.store(-1);
    // While a pattern plays this turns the run into a single pass that ends with the pattern.
    play();
}

void Transport::singleLoop() {
    if (playOn)
        playOnce();
}

void Transport::stop() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    const bool wasOnce = e.vars.PlayOnce.load() != 0;
    e.vars.PlayOnce.store(0);
    if (!stopOn) {
        e.MidiOut.reset(e.timers.stamp());
        return;
    }
    e.listener().focusKitGrid();
    stopOn = false;
    playOn = true;
    pollOn = false;
    e.stepTimer.stop();
    e.timebase.standingAt(e.timebaseSteps.load(std::memory_order_relaxed));
    // Stamped after everything a tick already sent (the clock's horizon, read after the tick
    // was switched off), so no note of a tick in flight sounds after the reset.
    const Nanos now = e.timers.stamp();
    e.MidiOut.reset(now);
    for (int t = 0; t < Tracks; ++t) {
        e.buffers.stop(t, now);
        e.buffers.rewind(t, now);
    }
    e.listener().transportChanged();
    if (wasOnce)
        return;
    e.setDisplayedPattern(e.vars.RangePattern.load());
    e.listener().hidePopupLists();
}

void Transport::poll() {
    if (!pollOn)
        return;
    if (e.vars.PlayOnce.load() != 0)
        return;
    pollOn = false;
    stop();
}

bool Transport::setTempo(int tempo) {
    if (tempo < TempoMin || tempo > TempoMax)
        return false;
    if (tempo == e.vars.Tempo.load())
        return true;
    e.vars.Tempo.store(static_cast<std::int16_t>(tempo));
    e.vars.StepMilliseconds.store(60000.0f / static_cast<float>(tempo) / 4.0f);
    e.timebase.setTempo(tempo);
    e.markModified();
    e.listener().transportChanged();
    return true;
}

int Transport::tempo() const { return e.vars.Tempo.load(); }

std::string Transport::tempoLabel() const {
    char s[24];
    std::snprintf(s, sizeof s, "Tempo %03d", tempo());
    return s;
}

bool Transport::setPlayRangeLength(int length) {
    if (length < 1 || length > Patterns)
        return false;
    if (length != e.vars.PlayRangeLength.load()) {
        e.vars.PlayRangeLength.store(static_cast<std::int16_t>(length));
        updatePlayRange();
    }
    return true;
}

int Transport::playRangeLength() const { return e.vars.PlayRangeLength.load(); }

void Transport::updatePlayRange() {
    const int current = e.vars.DisplayedPattern.load();
    int count = e.vars.PlayRangeLength.load();
    if (current + count > Patterns)
        count = Patterns - current;
    e.vars.RangeFirst.store(static_cast<std::int16_t>(current + 1));
    e.vars.RangeLast.store(static_cast<std::int16_t>(current + count));
    e.listener().transportChanged();
}

std::string Transport::playRangeLabel() const {
    char s[32];
    std::snprintf(s, sizeof s, "Play %03d-%03d", e.vars.RangeFirst.load(),
                  e.vars.RangeLast.load());
    return s;
}

void Transport::enableMainMode(bool enabled) {
    mainMode.store(enabled);
    playOn = enabled;
    stopOn = false;
    e.listener().transportChanged();
}

void Transport::shutdown() { e.stepTimer.stop(); }

void Transport::StepTick(void* context, TimerId id, std::uint64_t) {
    static_cast<Transport*>(context)->tick(id);
}

void Transport::tick(TimerId id) {
    STEPLOOM_ASSERT_AUDIO_THREAD();
    EngineVars& v = e.vars;
    // Stopped, or replaced by a newer step event, while this one was already due.
    if (!e.stepTimer.admits(id))
        return;
    // The outside grid's steps play instead (outsideStep).
    if (e.grid.following())
        return;
    playStep(e.timers.stamp());

    // Tempo follow: the next step uses the new period. Should the clock refuse the new event,
    // the old period goes on and the next tick tries again.
    const float stepMs = v.StepMilliseconds.load();
    if (stepMs != v.ArmedMilliseconds.load() &&
        e.stepTimer.rearm(id, RoundMs(stepMs), &Transport::StepTick, this))
        v.ArmedMilliseconds.store(stepMs);
}

bool Transport::outsideStep(const OutsideStep& step, bool, bool outsideStart) {
    STEPLOOM_ASSERT_AUDIO_THREAD();
    EngineVars& v = e.vars;
    if (outsideStart && mainMode.load() && !e.stepTimer.live()) {
        // The outside transport started while the main mode was idle: play from this step on,
        // before the window has even heard of it.
        v.RangePattern.store(v.DisplayedPattern.load());
        v.PassEnded.store(false);
        waitBoundary.store(false);
        e.stepTimer.goLive();
    }
    if (!e.stepTimer.live())
        return false;
    const std::int64_t steps = v.PatternLastStep.load() + 1;
    const int phase = static_cast<int>((step.sixteenth % steps + steps) % steps);
    if (waitBoundary.load()) {
        if (phase != 0)
            return false;
        waitBoundary.store(false);
    }
    // The grid's position decides the step, so a relocation plays the matching step.
    if (!v.PassEnded.load())
        v.PlayRow.store(static_cast<std::int16_t>(v.PatternStartRow.load() + phase));
    playStep(e.timers.stamp());
    return true;
}

void Transport::playStep(Nanos when) {
    EngineVars& v = e.vars;
    // After a single pass the cursor rests: nothing sounds until Stop.
    const bool sounding = !v.PassEnded.load();
    int row = v.PlayRow.load();
    if (sounding) {
        PlayStepRow(e, row, true, when);
        e.playhead.record(when, row);
        ++row;
        // Also when the user moved to an earlier pattern or a shorter beat while the cursor
        // was further on: the pass is over and the cursor wraps into the pattern now shown.
        if (row > v.PatternEndRow.load()) {
            if (v.PlayOnce.load() != 0) {
                // End of the single pass: park the cursor; the poll stops playback.
                v.PassEnded.store(true);
                v.PlayOnce.store(0);
            } else {
                if (v.PlayRangeLength.load() > 1) {
                    int range = v.RangePattern.load() + 1;
                    if (range >= v.RangeLast.load())
                        range = v.RangeFirst.load() - 1;
                    v.RangePattern.store(static_cast<std::int16_t>(range));
                    const int start = range * StepsPerPattern;
                    v.PatternStartRow.store(static_cast<std::int16_t>(start));
                    v.PatternEndRow.store(
                        static_cast<std::int16_t>(start + v.PatternLastStep.load()));
                    e.mailbox.post(EngineRequest::Kind::RangePattern, range);
                }
                row = v.PatternStartRow.load();
            }
        }
        v.PlayRow.store(static_cast<std::int16_t>(row));
    }
    if (sounding && v.WriteSynth.load() && v.CursorFollowBeats.load() && !v.PianoOpen.load())
        e.mailbox.post(EngineRequest::Kind::StepCursor, row % StepsPerPattern);
}

} // namespace steploom
