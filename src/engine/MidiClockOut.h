// "Send MIDI Clock": while pattern or song playback runs, the MIDI beat clock goes to the chosen
// external output port: Start (0xFA) when playback starts, 6 clocks (0xF8) per step, i.e. 24
// per quarter note, and Stop (0xFC) on Stop. The clock rides on the sequencers' timing: one
// periodic event per step with the step timer's period, armed in phase with the step timer
// (TimerService::setEventInPhase), so the first clock of every step lands on the step's frame
// however late after the step timer it was started; the other five clocks
// of a step are one-shot events at their fifths of the step, each word stamped with its exact
// moment. After a tempo change the clock follows from the next step, as the sequencer does.
// The built-in synth gets no clock words.
//
// Under an outside beat grid (followGrid, while the follower is following) the clock steps on
// the grid's steps instead: the first clock of a step on the step's exact moment, the other five
// one-shot events at their sixths of the outside step (60 / bpm / 4 s), so the clock carries
// the outside tempo without whole-millisecond rounding.
//
// Threads: follow(), setEnabled(), setExternal() and the destructor on the UI thread; the
// events run on the timer service's clock thread and only read atomics and send.
#pragma once

#include "audio/TimerService.h"
#include "engine/EngineVars.h"
#include "engine/GridFollower.h"
#include "engine/StepTimer.h"
#include "midi/MidiOutHandle.h"

#include <atomic>
#include <cstdint>

namespace steploom {

class MidiClockOut final : public OutsideStepTarget {
public:
    static constexpr int ClocksPerStep = 6;
    static constexpr std::uint32_t ClockWord = 0xF8, StartWord = 0xFA, StopWord = 0xFC;

    MidiClockOut(TimerService& timers, EngineVars& vars, MidiOutHandle& out);
    ~MidiClockOut();
    MidiClockOut(const MidiClockOut&) = delete;
    MidiClockOut& operator=(const MidiClockOut&) = delete;

    // The menu item "Send MIDI Clock". Turning it off while the clock runs sends Stop.
    void setEnabled(bool on);
    bool enabled() const { return isEnabled; }
    // Whether the open output is an external port (the clock goes only there).
    void setExternal(bool on);

    // Call whenever the transport may have started or stopped (after the step timer was armed,
    // after it was killed): starts or stops the clock to match the step timer.
    void follow();
    bool running() const { return steps.live(); }

    // UI thread: step on `grid`'s steps while it follows an outside grid (nullptr: never).
    void followGrid(GridFollower* grid);
    // OutsideStepTarget (clock thread).
    bool outsideStep(const OutsideStep& step, bool relocated, bool outsideStart) override;

private:
    static void StepDue(void* context, TimerId id, std::uint64_t user);
    static void ClockDue(void* context, TimerId id, std::uint64_t user);
    static void OutsideClockDue(void* context, TimerId id, std::uint64_t user);
    void start();
    void stop();
    void send(std::uint32_t word, Nanos when);

    TimerService& timers;
    EngineVars& vars;
    MidiOutHandle& out;
    GridFollower* grid = nullptr;
    bool isEnabled = false;
    bool isExternal = false;
    std::atomic<std::uint32_t> generation{0};
    // The clock's own step timer (not the sequencers'): live from start() to stop().
    SequencedVar<bool> live{false};
    SequencedVar<TimerId> stepId{0};
    StepTimer steps{timers, stepId, live};
    std::atomic<int> armedMs{0};
    std::atomic<Nanos> stepStart{0};
    std::atomic<Nanos> lastStamp{0};
};

} // namespace steploom
