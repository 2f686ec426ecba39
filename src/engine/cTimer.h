// The note-release scheduler: each synth note's note-off is sent by its own timer event,
// so a note's duration is independent of the step grid. Sixteen slots (the sequencers use
// slot = track); each event is created periodic and kills itself after its first firing.
// Callable from any thread (the ticks call it on the audio thread); stateless apart from its
// references.
#pragma once

#include "midi/MidiOutHandle.h"
#include "audio/TimerService.h"

namespace steploom {

class cTimer {
public:
    static constexpr int Slots = 16;

    cTimer(TimerService& timers, MidiOutHandle& midi) : timers(timers), midi(midi) {}

    // The longest release delay: a note of 16 steps at tempo 40.
    static constexpr int MaxDelayMs = 16 * 375;

    // Sends `message` after `delayMs` (rounded to nearest, ties to even, and bounded to
    // 1..MaxDelayMs so that every note is released). A slot outside 0..15 schedules nothing.
    // Returns the event id (0 when nothing was scheduled).
    TimerId ReleaseNote(int slot, float delayMs, std::uint32_t message);
    // The delay ReleaseNote arms for `delayMs`.
    static int BoundedDelayMs(float delayMs);

private:
    static void ReleaseSlot(void* context, TimerId id, std::uint64_t user);

    TimerService& timers;
    MidiOutHandle& midi;
};

// Milliseconds rounded to the nearest whole number, ties to even (62.5 -> 62).
int RoundMs(double ms);

} // namespace steploom
