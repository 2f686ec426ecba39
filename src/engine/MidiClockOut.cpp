#include "engine/MidiClockOut.h"

#include "engine/EngineVars.h"
#include "engine/cTimer.h"
#include "system/ThreadRole.h"

#include <algorithm>
#include <cmath>

namespace steploom {

MidiClockOut::MidiClockOut(TimerService& t, EngineVars& v, MidiOutHandle& o)
    : timers(t), vars(v), out(o) {}

MidiClockOut::~MidiClockOut() {
    // A grid step that read this target runs in the buffer being rendered; the cancel below
    // waits past that buffer.
    if (grid != nullptr) grid->setClockOut(nullptr);
    steps.stop();
    timers.cancelEvents(this);
}

void MidiClockOut::followGrid(GridFollower* g) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (grid != nullptr) grid->setClockOut(nullptr);
    grid = g;
    if (grid != nullptr) grid->setClockOut(this);
}

bool MidiClockOut::outsideStep(const OutsideStep& step, bool, bool) {
    STEPLOOM_ASSERT_AUDIO_THREAD();
    if (!steps.live() || step.bpm <= 0) return false;
    const Nanos start = timers.stamp();
    send(ClockWord, start);
    const double stepNanos = 15e9 / step.bpm;
    const std::uint64_t gen = generation.load();
    for (int k = 1; k < ClocksPerStep; ++k) {
        const Nanos at = start + static_cast<Nanos>(std::llround(stepNanos * k / ClocksPerStep));
        timers.setEventAt(at, &MidiClockOut::OutsideClockDue, this,
                          (gen << 8) | static_cast<std::uint64_t>(k));
    }
    return true;
}

void MidiClockOut::OutsideClockDue(void* context, TimerId, std::uint64_t user) {
    STEPLOOM_ASSERT_AUDIO_THREAD();
    auto* self = static_cast<MidiClockOut*>(context);
    if (!self->steps.live() || (user >> 8) != self->generation.load()) return;
    self->send(ClockWord, self->timers.stamp());
}

void MidiClockOut::setEnabled(bool on) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (on == isEnabled) return;
    if (!on) stop();
    isEnabled = on;
    follow();
}

void MidiClockOut::setExternal(bool on) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (on == isExternal) return;
    if (!on) stop();
    isExternal = on;
}

void MidiClockOut::follow() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    const bool playing = vars.StepTimerLive.load();
    if (playing && !running() && isEnabled && isExternal)
        start();
    else if (!playing && running())
        stop();
}

void MidiClockOut::send(std::uint32_t word, Nanos when) {
    // A word never goes out before one already sent: Stop after the last clock.
    Nanos last = lastStamp.load(std::memory_order_relaxed);
    while (when > last && !lastStamp.compare_exchange_weak(last, when, std::memory_order_relaxed))
        ;
    out.send(word, std::max(when, last));
}

void MidiClockOut::start() {
    const int ms = RoundMs(vars.StepMilliseconds.load());
    generation.fetch_add(1);
    armedMs.store(ms);
    send(StartWord, timers.stamp());
    // In phase with the step timer, whenever this runs: the step timer was armed a moment ago
    // and its first deadline counts from the horizon of that moment, which a buffer rendered
    // in between has moved on. Counting from now would put every clock one buffer after its
    // step; in phase, the first clock comes with the next step and each later one with its own.
    steps.startInPhase(vars.StepTimerId.load(), ms, &MidiClockOut::StepDue, this,
                       generation.load());
}

void MidiClockOut::stop() {
    if (!steps.stop()) return;
    // The horizon is after every clock already fired; a clock stamped a little later than its
    // event keeps Stop behind it (send()).
    send(StopWord, timers.stamp());
}

void MidiClockOut::StepDue(void* context, TimerId id, std::uint64_t user) {
    STEPLOOM_ASSERT_AUDIO_THREAD();
    auto* self = static_cast<MidiClockOut*>(context);
    TimerService& timers = self->timers;
    // A step of an earlier start (its Stop's kill had not reached the clock), or of a step timer
    // that was stopped or replaced.
    if (user != self->generation.load()) {
        timers.killEvent(id);
        return;
    }
    if (!self->steps.admits(id)) return;
    // The outside grid's steps carry the clock instead (outsideStep).
    if (self->grid != nullptr && self->grid->following()) return;
    const Nanos start = timers.stamp();
    // Tempo follow, as the sequencer's tick does: the step starting now takes the new period.
    int ms = self->armedMs.load();
    const int wanted = RoundMs(self->vars.StepMilliseconds.load());
    if (wanted != ms && self->steps.rearm(id, wanted, &MidiClockOut::StepDue, self, user)) {
        self->armedMs.store(wanted);
        ms = wanted;
    }
    self->stepStart.store(start);
    self->send(ClockWord, start);
    // The other five clocks of the step: events on the whole milliseconds nearest their
    // moments, each word stamped with its exact moment.
    for (int k = 1; k < ClocksPerStep; ++k) {
        const int at = static_cast<int>(std::lround(static_cast<double>(ms) * k / ClocksPerStep));
        timers.setEvent(std::max(at, 1), &MidiClockOut::ClockDue, self,
                        (user << 8) | static_cast<std::uint64_t>(k), false);
    }
}

void MidiClockOut::ClockDue(void* context, TimerId id, std::uint64_t user) {
    STEPLOOM_ASSERT_AUDIO_THREAD();
    auto* self = static_cast<MidiClockOut*>(context);
    self->timers.killEvent(id);
    if (!self->steps.live() || (user >> 8) != self->generation.load()) return;
    const int k = static_cast<int>(user & 0xFF);
    const Nanos step = static_cast<Nanos>(self->armedMs.load()) * NanosPerMs;
    self->send(ClockWord, self->stepStart.load() + step * k / ClocksPerStep);
}

} // namespace steploom
