/*
 * Turns the beat clock into timed steps on the clock thread. take() filters events and queues them
 * from the input threads. stepsDue() first honours the flush and reset flags set by stop() and
 * start(), then replays the queued events through handle() and clockHeard(). These move the
 * position, phase and tempo window and add steps and transport changes to the pending ring through
 * schedule(). The ring is then drained up to the window's end, steps into `out` and transport
 * entries into `state`.
 */
#include "midi/MidiClockGrid.h"

#include "audio/FrameTime.h"
#include "audio/SampleClock.h"
#include "system/ThreadRole.h"

#include <algorithm>

namespace steploom {

// The extra nanosecond puts a step strictly beyond that span rather than on its edge; e.g. 256 +
// 64 frames at 48000 Hz is about 6.67 ms, plus 1 ns.
Nanos MidiClockGrid::delayFor(int periodFrames, int rate) {
    return nanosOfFrames(periodFrames + SampleClock::LookaheadFrames, rate) + 1;
}

MidiClockGrid::MidiClockGrid(Nanos delay) : stepDelay(delay) {}

bool MidiClockGrid::start() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    // The reset flag is raised before listening turns on, so an event that take() lets through is
    // replayed only after the clock thread has seen the reset.
    resetWanted.store(true, std::memory_order_release);
    listening.store(true, std::memory_order_release);
    return true;
}

void MidiClockGrid::stop() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    // Listening goes off first so no new events enter. The state and tempo stores let other
    // threads see Free and 0 at once; reset() on the clock thread stores them again.
    listening.store(false, std::memory_order_release);
    flushWanted.store(true, std::memory_order_release);
    resetWanted.store(true, std::memory_order_release);
    state.store(OutsideTransport::Free, std::memory_order_relaxed);
    tempo.store(0, std::memory_order_relaxed);
}

void MidiClockGrid::take(const MidiInputEvent& event) {
    // Only beat-clock events are accepted, and only between start() and stop(); a full queue drops
    // the event and counts it.
    if (!event.beatClock() || !listening.load(std::memory_order_acquire)) return;
    if (!events.push(event)) dropped.fetch_add(1, std::memory_order_relaxed);
}

void MidiClockGrid::reset() {
    rolling = false;
    position = 0;
    phase = 0;
    pendingHead = pendingCount = 0;
    lastScheduled = 0;
    reportedTo = 0;
    // -1 marks that no clock has been heard, so the first clock of a run measures no interval.
    lastClock = -1;
    intervalNext = intervalCount = 0;
    intervalSum = 0;
    state.store(OutsideTransport::Free, std::memory_order_relaxed);
    tempo.store(0, std::memory_order_relaxed);
}

void MidiClockGrid::schedule(const Due& due) {
    // A full ring drops the entry and counts it in the same counter as events lost to a full
    // queue.
    if (pendingCount == PendingCapacity) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Due d = due;
    // Arrival jitter never reorders what is reported.
    d.time = std::max(d.time, lastScheduled);
    lastScheduled = d.time;
    // The ring's tail slot: head 250 with 10 entries gives (250 + 10) % 256 = 4.
    pending[static_cast<std::size_t>((pendingHead + pendingCount) % PendingCapacity)] = d;
    ++pendingCount;
}

void MidiClockGrid::clockHeard(Nanos when) {
    if (lastClock >= 0) {
        const Nanos interval = when - lastClock;
        // A negative, zero or over-one-second interval empties the window; the displayed tempo
        // keeps its last value until the next valid interval.
        if (interval <= 0 || interval > LongestClockGap) {
            intervalNext = intervalCount = 0;
            intervalSum = 0;
        } else {
            // Once 24 intervals are held, the oldest, which sits in the slot about to be
            // overwritten, leaves the sum.
            if (intervalCount == ClocksPerQuarter)
                intervalSum -= intervals[static_cast<std::size_t>(intervalNext)];
            else
                ++intervalCount;
            intervals[static_cast<std::size_t>(intervalNext)] = interval;
            intervalSum += interval;
            intervalNext = (intervalNext + 1) % ClocksPerQuarter;
            const double mean = static_cast<double>(intervalSum) / intervalCount;
            // E.g. a mean interval of 20,833,333 ns gives 60e9 / (20,833,333 x 24), about 120 bpm.
            tempo.store(60.0 * NanosPerSecond / (mean * ClocksPerQuarter),
                        std::memory_order_relaxed);
        }
    }
    lastClock = when;
    if (!rolling) return;
    // Phase 0 means this clock starts a step; the step carries the tempo just measured.
    if (phase == 0)
        schedule({when + stepDelay, position++, tempo.load(std::memory_order_relaxed),
                  OutsideTransport::Free});
    phase = (phase + 1) % ClocksPerStep;
}

void MidiClockGrid::handle(const MidiInputEvent& e) {
    using Kind = MidiInputEvent::Kind;
    switch (e.kind) {
    case Kind::Clock:
        clockHeard(e.when);
        break;
    case Kind::Start:
    case Kind::Continue:
        // Start alone resets the position; both zero the phase so the next clock is a step. The
        // transport entry's sixteenth and bpm are not reported.
        if (e.kind == Kind::Start) position = 0;
        phase = 0;
        rolling = true;
        schedule({e.when + stepDelay, position, 0, OutsideTransport::Rolling});
        break;
    case Kind::Stop:
        // Scheduling only while rolling keeps a repeated Stop from queueing a second change.
        if (rolling) schedule({e.when + stepDelay, position, 0, OutsideTransport::Stopped});
        rolling = false;
        break;
    case Kind::SongPosition:
        // Senders move the position only while stopped; a pointer while rolling is ignored.
        if (!rolling) {
            position = e.songPosition;
            phase = 0;
        }
        break;
    default:
        break;
    }
}

int MidiClockGrid::stepsDue(Nanos from, Nanos to, OutsideStep* out, int max) {
    // Runs before the reset, so stale events are gone before the replay.
    if (flushWanted.exchange(false, std::memory_order_acq_rel)) {
        // What came before the stop belongs to no run any more.
        MidiInputEvent stale;
        while (events.pop(stale)) {
        }
    }
    if (resetWanted.exchange(false, std::memory_order_acq_rel)) reset();
    MidiInputEvent e;
    while (events.pop(e))
        handle(e);
    int written = 0;
    while (pendingCount > 0) {
        const Due& d = pending[static_cast<std::size_t>(pendingHead)];
        // Entries are in time order (schedule() never lets a time go back), so the first one at or
        // past `to` ends the drain.
        if (d.time >= to) break;
        if (d.transport == OutsideTransport::Free) {
            // With `out` full, this step and everything behind it, transport changes too, wait for
            // the next call.
            if (written == max) break;
            OutsideStep& step = out[written++];
            step.time = d.time;
            // Before the end of an earlier window: the clock has passed that time already.
            const Nanos earliest = std::max(from, reportedTo);
            if (d.time < earliest) {
                // E.g. an entry at 900 with `from` 1000 is reported at 1000; the min keeps it
                // inside the window even when the earliest time is at or past `to`.
                step.time = std::min(earliest, to - 1);
                late.fetch_add(1, std::memory_order_relaxed);
            }
            step.sixteenth = d.sixteenth;
            step.bpm = d.bpm;
        } else {
            state.store(d.transport, std::memory_order_relaxed);
        }
        pendingHead = (pendingHead + 1) % PendingCapacity;
        --pendingCount;
    }
    // Never moves back, so a later window that overlaps an earlier one still clamps against the
    // furthest end asked for.
    reportedTo = std::max(reportedTo, to);
    return written;
}

} // namespace steploom
