// The transport: starting and stopping the pattern sequencer, the single-pass poll, the tempo
// and the play range, and the sequencer's tick (StepTick) itself.
//
// Under an outside beat grid (Engine::grid following) the steps come from the grid instead of
// the periodic tick (outsideStep): the step played is the grid's position mod the pattern's
// steps, so a relocation plays the matching step; Play waits for the next pattern boundary of
// the grid (a position that is a multiple of the pattern's steps). When the outside transport
// starts while the main mode is idle, the sequencer starts on the clock thread on that very
// step, and the window learns of it from the mailbox (playFromOutside adopts the start).
//
// UI thread, except StepTick, which runs on the audio thread (a SampleClock callback): it reads
// cells, mute flags and the engine variables through atomics, sends the stored MIDI words,
// restarts sample buffers, schedules note releases and posts requests to the engine's mailbox
// without waiting. It allocates nothing and takes no lock.
#pragma once

#include "audio/TimerService.h"
#include "engine/GridFollower.h"

#include <atomic>

#include <string>

namespace steploom {

class Engine;

class Transport final : public OutsideStepTarget {
public:
    static constexpr int TempoMin = 40, TempoMax = 240, TempoDefault = 120;
    static constexpr int PollIntervalMs = 100;

    explicit Transport(Engine& engine);

    // Button states: Stopped = play enabled, stop disabled; Playing = the reverse.
    bool playEnabled() const { return playOn; }
    bool stopEnabled() const { return stopOn; }
    bool playing() const { return !playOn && stopOn; }
    // The single-pass poll (tmrSinglePattern) runs while this is true; call poll() every 100 ms.
    bool pollActive() const { return pollOn; }

    // Start pattern playback (CmdPlay). Nothing when Play is disabled. Under an outside grid
    // the first step waits for the grid's next pattern boundary.
    void play();
    // The outside transport started: start at the grid's matching step (no wait for a
    // boundary), or adopt the start the clock thread already made. Nothing when Play is
    // disabled.
    void playFromOutside();
    // Play once: right button on Play, or the toolbar Play with a modifier. While a pattern
    // plays, the run becomes a single pass that ends with the pattern.
    void playOnce();
    // CmdPlayNoLoop: only when Play is enabled, the same as playOnce().
    void singleLoop();
    // Stop pattern playback; while stopped it only silences hanging notes (panic).
    void stop();
    // tmrSinglePattern tick.
    void poll();

    // VsbTempo: false (refused) outside 40..240. Sets StepMilliseconds and marks Modified.
    bool setTempo(int tempo);
    int tempo() const;
    std::string tempoLabel() const; // "Tempo 120"

    // VsbPatterns: false (refused) outside 1..100.
    bool setPlayRangeLength(int length);
    int playRangeLength() const;
    // Recomputes the play range (and its label) from the displayed pattern.
    void updatePlayRange();
    std::string playRangeLabel() const; // "Play 001-001"

    // Main mode enabled (false in song mode): Play and single loop follow it, Stop is disabled.
    void enableMainMode(bool enabled);

    // Stops the timer for good (engine teardown).
    void shutdown();

    // The periodic step callback.
    static void StepTick(void* context, TimerId id, std::uint64_t user);
    // OutsideStepTarget (clock thread).
    bool outsideStep(const OutsideStep& step, bool relocated, bool outsideStart) override;

private:
    void startPlaying(bool atBoundary);
    void tick(TimerId id);
    // Plays the step at PlayRow and moves the cursor on (the step code of both clocks).
    void playStep(Nanos when);

    Engine& e;
    bool playOn = true;
    bool stopOn = false;
    bool pollOn = false;
    // Any thread: Play under an outside grid waits for the next pattern boundary; the main
    // mode is enabled (an outside start may start the sequencer).
    std::atomic<bool> waitBoundary{false};
    std::atomic<bool> mainMode{true};
};

} // namespace steploom
