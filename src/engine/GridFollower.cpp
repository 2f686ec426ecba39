#include "engine/GridFollower.h"

#include "system/ThreadRole.h"

#include <thread>

namespace steploom {

GridFollower::GridFollower(TimerService& t, EngineMailbox& m) : timers(t), mailbox(m) {}

GridFollower::~GridFollower() {
    if (current.load() != nullptr) follow(nullptr);
}

void GridFollower::follow(OutsideGrid* grid) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (grid != nullptr) timers.setClockHook(this);
    // As SampleClock::detachTap: the clock thread either reads the new grid, or this sees it
    // inside a call that may use the old one and waits for that call to end.
    current.store(grid, std::memory_order_seq_cst);
    while (inHook.load(std::memory_order_seq_cst))
        std::this_thread::yield();
    // Steps of the previous grid armed but not yet due.
    timers.cancelEvents(this);
    if (grid == nullptr) {
        timers.setClockHook(nullptr);
        isFollowing.store(false, std::memory_order_release);
    }
}

void GridFollower::bufferStarting(Nanos from, Nanos to) {
    inHook.store(true, std::memory_order_seq_cst);
    OutsideGrid* g = current.load(std::memory_order_seq_cst);
    if (g != seenGrid) {
        // Another source: its transport and positions start afresh.
        seenGrid = g;
        lastTransport = OutsideTransport::Stopped;
        anyStepPlayed = false;
        startPending = false;
        isFollowing.store(false, std::memory_order_release);
    }
    if (g == nullptr) {
        inHook.store(false, std::memory_order_release);
        return;
    }
    std::array<OutsideStep, MaxStepsPerBuffer> due;
    const int n = g->stepsDue(from, to, due.data(), MaxStepsPerBuffer);
    for (int i = 0; i < n; ++i) {
        const std::uint64_t seq = nextSeq++;
        steps[seq % Ring] = due[i];
        if (timers.setEventAt(due[i].time, &GridFollower::StepDue, this, seq) == 0)
            timers.countDroppedEvent();
        lastReported = due[i].time;
        if (due[i].bpm > 0) lastBpm.store(due[i].bpm, std::memory_order_relaxed);
    }
    // The transport as of this stretch's end (asked after the steps, so that a source tells a
    // start together with its first step). The first step that fires after a start carries
    // it, whether it was armed in this stretch or comes later.
    const OutsideTransport t = g->transport();
    if (t == OutsideTransport::Rolling && lastTransport != OutsideTransport::Rolling) {
        startPending = true;
        mailbox.post(EngineRequest::Kind::OutsideRolling);
    } else if (t == OutsideTransport::Stopped && lastTransport == OutsideTransport::Rolling) {
        startPending = false;
        mailbox.post(EngineRequest::Kind::OutsideStopped);
    }
    lastTransport = t;
    if (n > 0) {
        isFollowing.store(true, std::memory_order_release);
    } else if (following()) {
        // Quiet for two and a half steps of the last tempo: the players take their own tempo.
        const double bpm = lastBpm.load(std::memory_order_relaxed);
        const Nanos step = bpm > 0 ? static_cast<Nanos>(15e9 / bpm) : 500 * NanosPerMs;
        if (to > lastReported + step * 5 / 2) isFollowing.store(false, std::memory_order_release);
    }
    inHook.store(false, std::memory_order_release);
}

void GridFollower::StepDue(void* context, TimerId, std::uint64_t user) {
    static_cast<GridFollower*>(context)->stepDue(user);
}

void GridFollower::stepDue(std::uint64_t seq) {
    STEPLOOM_ASSERT_AUDIO_THREAD();
    const OutsideStep step = steps[seq % Ring];
    const bool relocated = anyStepPlayed && step.sixteenth != lastSixteenth + 1;
    const bool outsideStart = startPending;
    anyStepPlayed = true;
    startPending = false;
    lastSixteenth = step.sixteenth;
    OutsideStepTarget* s = sequencer.load(std::memory_order_acquire);
    if (s == nullptr || !s->outsideStep(step, relocated, outsideStart))
        return;
    if (OutsideStepTarget* t = clockOut.load(std::memory_order_acquire); t != nullptr)
        t->outsideStep(step, relocated, outsideStart);
}

} // namespace steploom
