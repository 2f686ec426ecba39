// "MIDI Clock In": the beat grid of an outside sequencer that sends the MIDI beat clock, as an
// OutsideGrid. It hears Start (0xFA), Continue (0xFB), Stop (0xFC), Song Position Pointer
// (0xF2, in sixteenth notes) and Timing Clock (0xF8, 24 per quarter note, so 6 per sixteenth
// step) from the MIDI inputs (the chosen input and "StepLoom In", through ALSA or JACK), each
// event stamped on the sample clock when it arrived.
//
// The grid: Start sets the position to 0 and the first clock after it is step 0; every sixth
// clock after that is the next step. Continue goes on from the position reached (the first
// clock after it is the next step); a Song Position Pointer sets the position while the
// transport stands; Stop stops it. Clocks heard while stopped only measure the tempo.
//
// Placement: a step falls on the frame of its clock plus a fixed delay. A clock is only known
// once it has arrived, and by then the sample clock may have fired the events of that frame
// already; the delay puts every step back in the future of the clock's horizon, so each step
// keeps its exact distance from the others. A clock stamped on the frame of the buffer that
// is rendered in the cycle it came in (JACK MIDI in the sound output's JACK server; an ALSA
// clock through the wall clock, see ArrivalStamp) is at most one output period plus the
// clock's look-ahead (one 64-frame synth block) behind the horizon when the next buffer's
// stepsDue() asks: delayFor() gives exactly that, the smallest delay that is always safe. A
// step that still comes too late (a stalled input thread) is reported at the earliest time not
// yet passed (the end of the last window, or `from`), and counted in lateSteps(). Start, Continue
// and Stop act at their own time plus the same delay, so the transport changes in line with the
// steps.
//
// Tempo for display: 24 clocks per quarter note over the mean of the last 24 clock intervals
// (one quarter note), so the jitter of single clocks averages out.
//
// Threads: take() on the input threads (lock-free hand-over, never waits: a full queue drops
// the event and counts it); stepsDue() and transport() on the clock thread, which alone keeps
// the grid's state; start(), stop() on the UI thread; displayTempo() from any thread.
#pragma once

#include "midi/MidiClockSink.h"
#include "midi/OutsideGrid.h"
#include "system/BoundedMpscQueue.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace steploom {

class MidiClockGrid final : public OutsideGrid, public MidiClockSink {
public:
    static constexpr int ClocksPerStep = 6;
    static constexpr int ClocksPerQuarter = 24;
    static constexpr int QueueCapacity = 1024;
    static constexpr int PendingCapacity = 256;
    // A gap between clocks longer than this (the sender paused) starts the tempo afresh.
    static constexpr Nanos LongestClockGap = 1'000'000'000;

    // The smallest safe delay for an output of `periodFrames` frames a buffer at `rate`: one
    // period plus the sample clock's look-ahead.
    static Nanos delayFor(int periodFrames, int rate);

    explicit MidiClockGrid(Nanos delay);

    bool start() override;
    void stop() override;
    int stepsDue(Nanos from, Nanos to, OutsideStep* out, int max) override;
    OutsideTransport transport() const override { return state.load(std::memory_order_relaxed); }
    double displayTempo() const override { return tempo.load(std::memory_order_relaxed); }

    // MidiClockSink: an input thread hands over one beat-clock event (ignored while stopped).
    void take(const MidiInputEvent& event) override;

    Nanos delay() const { return stepDelay; }
    // Steps reported later than their time, and events lost to a full queue (any thread).
    std::uint64_t lateSteps() const { return late.load(std::memory_order_relaxed); }
    std::uint64_t droppedEvents() const { return dropped.load(std::memory_order_relaxed); }

private:
    // A step or a transport change waiting for its time (clock thread only).
    struct Due {
        Nanos time;
        std::int64_t sixteenth;
        double bpm;
        OutsideTransport transport; // Free: a step; else the transport from `time` on
    };

    void reset();
    void handle(const MidiInputEvent& e);
    void clockHeard(Nanos when);
    void schedule(const Due& due);

    const Nanos stepDelay;
    BoundedMpscQueue<MidiInputEvent> events{QueueCapacity};
    std::atomic<bool> listening{false};
    std::atomic<bool> resetWanted{false}; // start() or stop(): a new run
    std::atomic<bool> flushWanted{false}; // stop(): the events queued before it are stale
    std::atomic<OutsideTransport> state{OutsideTransport::Free};
    std::atomic<double> tempo{0};
    std::atomic<std::uint64_t> late{0}, dropped{0};

    // Clock thread only.
    bool rolling = false;
    std::int64_t position = 0; // the sixteenth the next step plays
    int phase = 0;             // clocks heard of the current step (0: the next clock is a step)
    std::array<Due, PendingCapacity> pending{};
    int pendingHead = 0, pendingCount = 0;
    Nanos lastScheduled = 0;
    Nanos reportedTo = 0; // the end of the latest window asked for
    Nanos lastClock = -1;
    std::array<Nanos, ClocksPerQuarter> intervals{};
    int intervalNext = 0, intervalCount = 0;
    Nanos intervalSum = 0;
};

} // namespace steploom
