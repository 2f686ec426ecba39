// The life cycle of a step timer: the periodic event that drives a player step by step (the
// pattern sequencer's and the song player's tick, the MIDI clock's step).
//
// Two shared variables carry it: the live flag, true from start() to stop(), and the id of the
// event that currently drives the steps (0 while none does). A tick checks both before it plays
// (admits): a tick of an event that Stop switched off, or that a newer event replaced, ends its
// own event instead of playing. That guard matters because a kill from the UI thread reaches the
// clock only at the start of its next buffer, or not at all when the clock's command queue is
// full. A tick that follows a tempo change moves the steps to a new event (rearm) with a
// compare-and-swap on the id, so a Stop that took the id meanwhile always wins.
//
// Both variables are sequentially consistent: a tick reads both and Stop writes both. Their
// owner keeps them (the engine's variables for the sequencers, whose id other parts read too);
// StepTimer holds references to them and to the timer service.
//
// Threads: start() on the UI thread; stop() on any thread outside the clock's callbacks (the UI
// thread, or the thread of an offline render); admits() and rearm() inside a tick, on the
// clock thread. None of them allocates, locks or logs.
#pragma once

#include "audio/TimerService.h"
#include "engine/EngineVars.h"

#include <cstdint>

namespace steploom {

class StepTimer {
public:
    using IdVar = SequencedVar<TimerId>;
    using LiveVar = SequencedVar<bool>;

    StepTimer(TimerService& timers, IdVar& id, LiveVar& live)
        : timers(timers), idVar(id), liveVar(live) {}
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

    // UI thread: turns the live flag on, then arms a periodic event of `periodMs` that calls
    // `fn(context, id, user)` and publishes its id. Returns the id (0 when the service refused
    // the event).
    TimerId start(int periodMs, TimerFn fn, void* context, std::uint64_t user = 0);
    // Like start(), in phase with the event `leader` (TimerService::setEventInPhase): the first
    // step falls on the leader's next deadline, or counts from now when it is not pending.
    TimerId startInPhase(TimerId leader, int periodMs, TimerFn fn, void* context,
                         std::uint64_t user = 0);
    // Turns the live flag off, takes the id and kills its event. Returns whether the timer was
    // live. Harmless when it is not.
    bool stop();

    // Clock thread, first in the tick of event `id`: whether the tick may play. When it may
    // not (the timer was stopped, or another event drives the steps now), the event is killed.
    // A tick while the id is not yet published (0) belongs to the event being started.
    bool admits(TimerId id);
    // Clock thread, in the tick of event `id`: moves the steps to a new periodic event of
    // `periodMs` counted from this tick's deadline, and kills `id`. Returns false, and the
    // steps go on with `id`, when the timer was stopped or replaced meanwhile (the new event is
    // killed at once) or when the service refused the new event (the next tick may try again).
    bool rearm(TimerId id, int periodMs, TimerFn fn, void* context, std::uint64_t user = 0);

    // Clock thread, in an outside grid's step: turns the live flag on without arming an event
    // (the sequencer started by an outside transport steps on the grid at once; the UI thread
    // arms the periodic event with start() when it learns of the start). False when the timer
    // was live already.
    bool goLive() { return !liveVar.exchange(true); }

    bool live() const { return liveVar.load(); }
    TimerId id() const { return idVar.load(); }

private:
    TimerService& timers;
    IdVar& idVar;
    LiveVar& liveVar;
};

} // namespace steploom
