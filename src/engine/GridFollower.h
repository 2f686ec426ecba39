// Follows an outside beat grid (OutsideGrid: Ableton Link, the JACK transport, a MIDI clock
// coming in): at the start of each buffer it asks the grid for the steps due in the buffer's
// stretch of time and arms a one-shot timer event on each step's exact moment (no
// whole-millisecond rounding). When such an event fires, the sequencer that plays (the pattern
// sequencer or the song player) and the MIDI clock out step on it, with stamp() = the step's
// moment, so what they send lands on the grid's frame.
//
// While steps arrive the follower is "following": the players' own periodic step events play
// nothing (they stay armed, so that playback falls back to its own tempo should the grid go
// quiet: no step for two and a half outside steps). The outside transport's turns (Stopped ->
// Rolling, Rolling -> Stopped) are posted to the engine's mailbox, and the first step after a
// start is marked, so the pattern sequencer starts on that very step (see Transport).
//
// Threads: follow(), setSequencer() and setClockOut() on the UI thread; bufferStarting() and
// the step events on the clock thread, which never allocate, lock, log or wait; following(),
// tempo() and the grid's displayTempo()/peers() may be read from any thread.
#pragma once

#include "audio/TimerService.h"
#include "engine/EngineMailbox.h"
#include "midi/OutsideGrid.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace steploom {

// A player that steps on the outside grid.
class OutsideStepTarget {
public:
    // Clock thread, on the step's moment. `relocated`: the position jumped (not the one after
    // the previous step). `outsideStart`: the first step since the outside transport started.
    // Returns whether the target plays (a sequencer waiting for the grid's next pattern
    // boundary does not yet: the MIDI clock out starts with its first played step).
    virtual bool outsideStep(const OutsideStep& step, bool relocated, bool outsideStart) = 0;

protected:
    ~OutsideStepTarget() = default;
};

class GridFollower final : public ClockHook {
public:
    // Steps reported in one buffer beyond this are dropped (counted with the timer service).
    static constexpr int MaxStepsPerBuffer = 32;

    GridFollower(TimerService& timers, EngineMailbox& mailbox);
    ~GridFollower();
    GridFollower(const GridFollower&) = delete;
    GridFollower& operator=(const GridFollower&) = delete;

    // UI thread: follow `grid` (nullptr: none, the players keep their own tempo). The grid must
    // stay alive until another follow() call has returned; steps of the previous grid that
    // were armed but not yet due are cancelled.
    void follow(OutsideGrid* grid);
    OutsideGrid* grid() const { return current.load(std::memory_order_acquire); }

    // Any thread: whether the players step on the grid now.
    bool following() const { return isFollowing.load(std::memory_order_acquire); }
    // Any thread: the outside tempo of the last step (0 before any).
    double tempo() const { return lastBpm.load(std::memory_order_relaxed); }

    // Any thread: who steps on the grid: the sequencer that plays (the pattern sequencer or
    // the song player, whichever started last) and the MIDI clock out (nullptr: none).
    void setSequencer(OutsideStepTarget* t) { sequencer.store(t, std::memory_order_release); }
    OutsideStepTarget* sequencerTarget() const { return sequencer.load(std::memory_order_acquire); }
    void setClockOut(OutsideStepTarget* t) { clockOut.store(t, std::memory_order_release); }

    // ClockHook
    void bufferStarting(Nanos from, Nanos to) override;

private:
    static constexpr int Ring = 256;
    static void StepDue(void* context, TimerId id, std::uint64_t user);
    void stepDue(std::uint64_t seq);

    TimerService& timers;
    EngineMailbox& mailbox;
    std::atomic<OutsideGrid*> current{nullptr};
    std::atomic<bool> inHook{false};
    std::atomic<bool> isFollowing{false};
    std::atomic<double> lastBpm{0};
    std::atomic<OutsideStepTarget*> sequencer{nullptr};
    std::atomic<OutsideStepTarget*> clockOut{nullptr};
    // Clock thread only.
    std::array<OutsideStep, Ring> steps{};
    std::uint64_t nextSeq = 0;
    Nanos lastReported = 0; // moment of the last step reported
    std::int64_t lastSixteenth = 0;
    bool anyStepPlayed = false;
    bool startPending = false;
    OutsideTransport lastTransport = OutsideTransport::Stopped;
    OutsideGrid* seenGrid = nullptr;
};

} // namespace steploom
