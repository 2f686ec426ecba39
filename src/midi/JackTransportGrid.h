// The JACK transport as the outside grid the sequencers follow: its start, stop and relocation,
// and the tempo and bar position of the timebase master when there is one.
//
// Each JACK cycle the transport is read (jack_transport_query, real-time safe) and turned into
// a straight line of sixteenth notes over the server's frames:
// - With a timebase master (JackPositionBBT valid), the position in sixteenths from bar 1 beat
//   1 is ((bar - 1) x beats_per_bar + (beat - 1) + tick / ticks_per_beat) x 4 / beat_type x 4:
//   beats are counted in quarter notes, so a bar of 6/8 holds 12 sixteenths and the master's
//   beats_per_minute (of beat_type notes) becomes a quarter-note tempo of bpm x 4 / beat_type.
//   The line is anchored at the master's bar, beat and tick when the transport starts or is
//   relocated and when the master's tempo or meter changes; in between it runs on from the
//   transport frame at the master's tempo. (A master that adds whole ticks cycle by cycle
//   drifts from its own frames; the transport frame is the time that JACK keeps.)
// - Without a master the transport frame is the only position: frame 0 is bar 1 beat 1 and
//   frames turn into sixteenths at the program's own tempo (setOwnTempo), so a relocation to
//   frame f lands on sixteenth f x tempo x 4 / (60 x rate). A change of the own tempo while
//   the transport stands or rolls carries the position on from where it is.
// The line is placed on the sample clock (JackClockMapping: exact when the sound output plays
// through the same server) and handed to the clock thread in a seqlock'd snapshot; the clock
// thread cuts it into the steps of each buffer.
//
// The reading runs in the JACK sound output's process thread before the clock renders (a
// JackCycleHook) when the sound goes through JACK, so a start or a relocation reaches the
// clock in the very cycle it happens; otherwise in a JACK client of its own ("StepLoom
// Transport", opened only while a server runs, never starting one).
//
// Threads: start(), stop(), setOwnTempo() on the UI thread (setOwnTempo from any); stepsDue()
// and transport() on the clock thread; displayTempo() anywhere. Neither the JACK callback nor
// the clock thread allocates, locks, logs or waits.
#pragma once

#include "audio/JackAudioOutput.h"
#include "midi/JackClockMapping.h"
#include "midi/OutsideGrid.h"
#include "midi/SeqlockSnapshot.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace steploom {

class SampleClock;

// One cycle's reading of the JACK transport, in plain numbers.
struct JackTransportReading {
    bool rolling = false;            // JackTransportRolling (Starting counts as standing)
    std::int64_t serverFrame = 0;    // the server's frame at the cycle's start
    std::int64_t transportFrame = 0; // the transport's position at the cycle's start
    int rate = 0;                    // the server's frames a second
    bool bbt = false;                // a timebase master gives the fields below
    int bar = 1, beat = 1;           // from 1
    double tick = 0;
    double ticksPerBeat = 1920, beatsPerBar = 4, beatType = 4;
    double bpm = 120;           // beat_type notes a minute
    std::int64_t bbtOffset = 0; // the BBT fields describe transportFrame - bbtOffset
};

// The outside grid over the server's frames: sixteenth s falls on server frame
// originFrame + (s - originSixteenth) x framesPerSixteenth.
struct JackGridLine {
    bool rolling = false;
    std::uint32_t timeline = 0; // changes with every start, relocation, tempo or meter change
    std::int64_t originFrame = 0;
    double originSixteenth = 0;
    double framesPerSixteenth = 0;
    double bpm = 0;              // quarter notes a minute
    std::int64_t startFrame = 0; // the timeline's steps begin here (its start or relocation)
};

// The same line on the sample clock.
struct ClockGridLine {
    bool rolling = false;
    std::uint32_t timeline = 0;
    Nanos originTime = 0;
    double originSixteenth = 0;
    double nanosPerSixteenth = 0;
    double bpm = 0;
    Nanos startTime = 0;
};

// JACK's thread: readings in, one grid line per cycle out.
class JackTransportFollower {
public:
    // The position in sixteenths that a master's bar, beat and tick name.
    static double sixteenthsOfBbt(const JackTransportReading& r);
    JackGridLine follow(const JackTransportReading& r, double ownBpm);
    // Begin afresh (a new client): the next reading anchors a new timeline. Timelines keep
    // counting on, so the clock thread never mistakes the new one for an old one.
    void restart() { started = false; }

private:
    bool started = false;
    bool lastRolling = false;
    std::int64_t lastServerFrame = 0, lastTransportFrame = 0;
    std::uint32_t timeline = 0;
    std::int64_t startFrame = 0;
    // The anchor: transport frame anchorFrame is sixteenth anchorSixteenth.
    std::int64_t anchorFrame = 0;
    double anchorSixteenth = 0;
    double perFrame = 0; // sixteenths a frame
    double anchorBpm = 0;
    bool anchorBbt = false;
    double beatsPerBar = 0, beatType = 0;
};

// Places a line of server frames on the sample clock; `originTime` is the clock time of
// line.originFrame, `rate` the server's.
ClockGridLine placeOnClock(const JackGridLine& line, int rate, Nanos originTime);

// The clock thread's side: cuts a line into the steps of each window, each step once. A step
// the clock has already passed (a start or relocation placed through the wall clock can fall
// before the window) is reported at the window's start; of several passed steps only the
// latest, so a late step never comes in a burst.
class GridStepper {
public:
    int stepsDue(const ClockGridLine& line, Nanos from, Nanos to, OutsideStep* out, int max);
    void reset() { *this = GridStepper(); }

private:
    bool have = false;
    std::uint32_t timeline = 0;
    std::int64_t next = 0;
    Nanos last = INT64_MIN;
};

class JackTransportGrid final : public OutsideGrid, private JackCycleHook {
public:
    // `output`: the JACK sound output when the sound goes through JACK (its process thread
    // then reads the transport), else nullptr. The clock and the output outlive the grid; stop
    // the grid before the output stops or is replaced, and start it again on the new one.
    JackTransportGrid(SampleClock& clock, JackAudioOutput* output);
    ~JackTransportGrid() override;

    bool start() override;
    void stop() override;
    // Why start() failed, for the status line.
    const std::string& failure() const { return reason; }

    int stepsDue(Nanos from, Nanos to, OutsideStep* out, int max) override;
    OutsideTransport transport() const override;
    double displayTempo() const override { return shownTempo.load(std::memory_order_relaxed); }

    // UI thread, while started: ask the JACK transport to roll or to stand (the program's Play
    // and Stop under this sync; every follower, this one included, then hears it).
    void requestRolling(bool roll);

    // Any thread: the program's own tempo, which turns frames into positions while no
    // timebase master is there.
    void setOwnTempo(double bpm) { ownTempo.store(bpm, std::memory_order_relaxed); }

private:
    static int onProcess(std::uint32_t frames, void* self);
    void jackCycle(_jack_client* client, std::uint32_t frames) override;

    SampleClock& clock;
    JackAudioOutput* output;
    JackAudioOutput* hooked = nullptr; // UI thread
    _jack_client* ownClient = nullptr; // UI thread
    std::string reason;
    std::atomic<double> ownTempo{120};
    // JACK's thread.
    JackTransportFollower follower;
    JackClockMapping mapping;
    // JACK's thread to the clock thread and the window.
    SeqlockSnapshot<ClockGridLine> published;
    std::atomic<bool> rolling{false};
    std::atomic<double> shownTempo{0};
    // Clock thread.
    ClockGridLine current;
    GridStepper stepper;
};

} // namespace steploom
