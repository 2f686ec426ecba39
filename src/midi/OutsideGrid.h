// The beat grid of another program or machine that the sequencers follow: an Ableton Link
// session, the JACK transport, or a MIDI clock coming in. A source turns what it hears into
// step boundaries on the sample clock: the sixteenth notes of the outside grid, each with the
// sample-clock time (TimerService nanoseconds) it falls on, so a step under an outside tempo
// lands exactly on the outside grid instead of on a rounded whole-millisecond period.
//
// Positions count sixteenth notes from the outside grid's origin (bar 1, beat 1 of the JACK
// transport; beat 0 of the Link timeline; the Song Position Pointer's 0 for a MIDI clock). The
// sequencers map a position to a pattern step (position mod the steps of the pattern) and, in
// song mode, to a song entry, so a relocation starts at the matching step.
//
// Threads: the clock thread (the sound output's audio thread, or an offline render) calls
// stepsDue() and then transport() at the start of each buffer, before any timer event of
// that buffer fires (transport() as of the end of the stretch stepsDue() was just asked for);
// a source never allocates, locks, logs or waits there. start() and stop()
// run on the UI thread. peers() and displayTempo() may be read from any thread (the window
// polls them for the tempo box and the status line).
#pragma once

#include "audio/TimerService.h"

#include <cstdint>

namespace steploom {

struct OutsideStep {
    Nanos time = 0;             // sample-clock time the step falls on
    std::int64_t sixteenth = 0; // position on the outside grid, in sixteenths from its origin
    double bpm = 0;             // the outside tempo at this step
};

enum class OutsideTransport : std::uint8_t {
    Free,    // the source has no transport of its own (Link without start/stop sync)
    Rolling, // the outside transport plays
    Stopped, // the outside transport stands
};

class OutsideGrid {
public:
    virtual ~OutsideGrid() = default;

    // UI thread: join (Link), connect (JACK) or listen (MIDI clock); false with a reason for
    // the status line when that cannot be done. stop() leaves; harmless when not started.
    virtual bool start() = 0;
    virtual void stop() = 0;

    // Clock thread, at the start of a buffer: the steps whose time lies in [from, to) (the
    // buffer's start to its end plus the clock's look-ahead), in time order, at most `max`;
    // returns how many it wrote. Each step is reported once: a later window that overlaps an
    // earlier one does not report it again. A relocation shows as a jump in `sixteenth`.
    virtual int stepsDue(Nanos from, Nanos to, OutsideStep* out, int max) = 0;
    // Clock thread: whether the outside transport plays now.
    virtual OutsideTransport transport() const = 0;

    // Any thread: the outside tempo in BPM, smoothed for display; 0 while none is known.
    virtual double displayTempo() const = 0;
    // Any thread: the other members of the session (Link), or -1 where that means nothing.
    virtual int peers() const { return -1; }
};

} // namespace steploom
