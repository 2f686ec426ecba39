// An Ableton Link session as the outside beat grid: the program joins the Link session on the
// local network, its steps are the sixteenth notes of the shared timeline (beat x 4), the
// quantum is the beats of a pattern (4, 3 or 2), and start/stop sync is on, so Play and Stop
// are shared with the peers. Without a peer the grid reports no steps and playback keeps its
// own tempo (the session still takes the tempo box's tempo).
//
// Time mapping. Link tells time on its own host clock (ableton::link::platform::Clock: on
// Linux CLOCK_MONOTONIC_RAW, in microseconds); the sample clock's events are in nanoseconds of
// rendered frames, and the sound output tells when a frame is heard on the monotonic wall
// clock (SampleClock::wallTimeOfFrame, CLOCK_MONOTONIC). At each buffer the grid reads both
// host clocks back to back (their difference drifts slowly, as NTP slews CLOCK_MONOTONIC), and
// maps the buffer's first moment `from` to Link time:
//     link(from) = wallTimeOfFrame(frame of from) + (from - that frame's moment) + (raw - mono)
// and within the buffer a sample-clock moment t to link(from) + (t - from): one second of the
// sample clock is one second of the host clocks (the device's rate is taken as exact; the
// per-buffer refresh absorbs what it is not). The wall-clock moment an output reports for a
// buffer jitters with the moment its callback woke up, so the difference link(from) - from is
// smoothed over a few hundred buffers (LinkOffsetFilter; a jump of more than 5 ms, as after an
// output restart, is taken at once): the steps keep their exact spacing instead of carrying the
// callbacks' jitter. So a step is heard when Link says its beat falls, which is what puts this
// program's hits on the peers' beats. LinkTimeMap and LinkOffsetFilter hold that arithmetic,
// tested on their own.
//
// Threads: start(), stop(), setTempo(), setQuantum() and requestPlay() on the UI thread (Link's
// app session state); stepsDue() and transport() on the clock thread (Link's audio session
// state only: capture, never commit there; no allocation, lock or wait); displayTempo() and
// peers() from any thread (atomics fed by the clock thread and Link's peer callback).
#pragma once

#include "audio/TimerService.h"
#include "midi/OutsideGrid.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace steploom {

class SampleClock;

// The sample clock <-> Link host time of one buffer (see the header comment). Pure arithmetic.
struct LinkTimeMap {
    Nanos sampleRef = 0; // a moment on the sample clock (the buffer's start)
    Nanos linkRef = 0;   // the same moment on Link's host clock, in nanoseconds

    // `wallOfRef`: when sampleRef is heard on the monotonic clock; `rawMinusMono`: Link's host
    // clock minus the monotonic clock, read back to back.
    static LinkTimeMap at(Nanos sampleRef, Nanos wallOfRef, Nanos rawMinusMono) {
        return {sampleRef, wallOfRef + rawMinusMono};
    }
    Nanos toLink(Nanos sample) const { return linkRef + (sample - sampleRef); }
    Nanos toSample(Nanos link) const { return sampleRef + (link - linkRef); }
};

// Smooths the per-buffer readings of Link time minus sample-clock time (see the header comment):
// the mean of the readings so far, then (after MaxCount of them) an exponential average over
// about that many buffers, which still follows the slow drift of a sound card against the host
// clock. A reading more than 5 ms off starts afresh (an output restarted).
struct LinkOffsetFilter {
    static constexpr Nanos JumpNanos = 5'000'000;
    static constexpr int MaxCount = 512;
    double offset = 0;
    int count = 0;
    Nanos update(Nanos reading) {
        const double r = static_cast<double>(reading);
        if (count == 0 || r - offset > JumpNanos || offset - r > JumpNanos) count = 0;
        if (count < MaxCount) ++count;
        offset += (r - offset) / count;
        return static_cast<Nanos>(offset < 0 ? offset - 0.5 : offset + 0.5);
    }
};

// The sixteenths of a timeline whose beat `beatAtRef` falls on link time `linkRef` at `bpm`:
// index n (beat n / 4) falls on linkRef + (n / 4 - beatAtRef) x 60 / bpm s. Pure arithmetic.
struct LinkSixteenths {
    double beatAtRef = 0;
    Nanos linkRef = 0;
    double bpm = 120;
    // The first index whose moment is at or after `link`.
    std::int64_t firstAtOrAfter(Nanos link) const;
    Nanos timeOf(std::int64_t index) const;
};

class LinkGrid final : public OutsideGrid {
public:
    // `clock`: the sample clock the steps are placed on. `needPeers`: report steps only while
    // the session has other members (false lets a lone session drive the steps).
    LinkGrid(const SampleClock& clock, double bpm, bool needPeers = true);
    ~LinkGrid() override;
    LinkGrid(const LinkGrid&) = delete;
    LinkGrid& operator=(const LinkGrid&) = delete;

    bool start() override;
    void stop() override;
    int stepsDue(Nanos from, Nanos to, OutsideStep* out, int max) override;
    OutsideTransport transport() const override;
    double displayTempo() const override { return tempoNow.load(std::memory_order_relaxed); }
    int peers() const override { return peerCount.load(std::memory_order_relaxed); }

    // UI thread: the session tempo (the tempo box), the quantum (the beats of a pattern: 4, 3
    // or 2), and Play/Stop for the whole session (starting on the next quantum boundary).
    void setTempo(double bpm);
    void setQuantum(int beats);
    void requestPlay(bool play);

private:
    struct Session;
    const SampleClock& clock;
    std::unique_ptr<Session> session;
    bool needPeers;
    std::atomic<int> quantum{4};
    std::atomic<double> tempoNow{0};
    std::atomic<int> peerCount{0};
    std::atomic<bool> rolling{false};
    // Clock thread: the smoothed mapping, the last index reported, and whether there is one.
    LinkOffsetFilter offset;
    std::int64_t lastIndex = 0;
    bool haveLast = false;
};

} // namespace steploom
