// "Be JACK Timebase Master": the program publishes its own bar, beat, tick and tempo to the
// JACK transport (jack_set_timebase_callback, unconditionally), so the other JACK programs
// show and follow where the playing pattern or song is.
//
// The engine tells a TimebaseFeed its tempo, the beats in a bar (4, 3 or 2 from the beat
// option) and, at each step it plays, the step's position in sixteenths and its sample-clock
// time. Each cycle the master turns the feed into a position for the cycle JACK asks about:
// - while the engine plays, the last step's position carried on at the engine's tempo to that
//   cycle's first frame (placed on the sample clock like the transport's reader does, exact
//   when the sound output plays through the same server), so ticks run smoothly between steps;
// - while it stands, the position where it stands;
// - when another JACK client relocates the transport, the new frame at the engine's tempo
//   (frame 0 is bar 1 beat 1), which is where the program's transport reader will then place
//   the pattern.
// It is published as bar, beat (from 1), tick (1920 to the beat), beats_per_bar, beat_type 4
// (a beat is a quarter note: the program's steps are sixteenths) and beats_per_minute.
//
// Threads: become() and release() on the UI thread; the timebase callback on JACK's process
// thread (never allocates, locks or logs); the feed's setters on one thread at a time (the
// clock thread while it plays; setTempo and setBeatsPerBar from any).
#pragma once

#include "audio/TimerService.h"
#include "midi/JackClockMapping.h"
#include "midi/SeqlockSnapshot.h"

#include <atomic>
#include <cstdint>
#include <string>

typedef struct _jack_position jack_position_t;

namespace steploom {

class SampleClock;

// What the engine publishes for the timebase master.
class TimebaseFeed {
public:
    struct Position {
        bool playing = false;
        std::int64_t sixteenth = 0; // from the start of the pattern or song, 0 = bar 1 beat 1
        Nanos time = 0;             // the sample-clock time of that step (while playing)
    };

    void setTempo(double bpm) { tempoBpm.store(bpm, std::memory_order_relaxed); }
    void setBeatsPerBar(int beats) { barBeats.store(beats, std::memory_order_relaxed); }
    // A step plays at `time`; the engine stands at `sixteenth`.
    void playingAt(std::int64_t sixteenth, Nanos time) { pos.store({true, sixteenth, time}); }
    void standingAt(std::int64_t sixteenth) { pos.store({false, sixteenth, 0}); }

    double tempo() const { return tempoBpm.load(std::memory_order_relaxed); }
    int beatsPerBar() const { return barBeats.load(std::memory_order_relaxed); }
    // False (and `out` unchanged) in the rare moment a writer is busy with it.
    bool position(Position& out) const { return pos.load(out); }

private:
    std::atomic<double> tempoBpm{120};
    std::atomic<int> barBeats{4};
    SeqlockSnapshot<Position> pos;
};

// Bar, beat and tick as JACK publishes them.
struct JackBbt {
    int bar = 1, beat = 1, tick = 0;
    double tickDouble = 0; // the tick with its fraction
    double barStartTick = 0;
};

class JackTimebaseMaster {
public:
    static constexpr double TicksPerBeat = 1920;

    // The position `sixteenths` (from bar 1 beat 1, not below 0) in bars of `beatsPerBar`
    // quarter notes.
    static JackBbt bbtOf(double sixteenths, int beatsPerBar);
    // Sixteenths at transport frame `frame` at `bpm` quarter notes a minute from frame 0.
    static double sixteenthsOfFrame(std::int64_t frame, double bpm, int rate);
    // Sixteenths at sample-clock time `now` for what the engine reports.
    static double sixteenthsAt(const TimebaseFeed::Position& p, double bpm, Nanos now);
    // Fills the BBT fields of `pos` (and marks them valid).
    static void publish(jack_position_t& pos, double sixteenths, int beatsPerBar, double bpm);

    JackTimebaseMaster(const SampleClock& clock, const TimebaseFeed& feed);
    ~JackTimebaseMaster();
    JackTimebaseMaster(const JackTimebaseMaster&) = delete;
    JackTimebaseMaster& operator=(const JackTimebaseMaster&) = delete;

    // UI thread: become the timebase master as `client` (the JACK sound output's client), or
    // as a client of its own when that is nullptr (opened only while a server runs). False
    // with failure() when it cannot. Release before the shared client closes.
    bool become(_jack_client* client);
    void release();
    bool active() const { return client != nullptr; }
    const std::string& failure() const { return reason; }

private:
    struct Callbacks; // JACK's entry points, beside the JACK headers
    void timebase(std::uint32_t frames, jack_position_t* pos, bool newPos);

    const SampleClock& clock;
    const TimebaseFeed& feed;
    _jack_client* client = nullptr; // UI thread
    bool ownClient = false;
    std::string reason;
    std::atomic<_jack_client*> cycleClient{nullptr}; // the client JACK's thread acts as
    // Whether the callback may publish, and whether JACK's thread is inside it: release()
    // waits for a callback already running before the master may go away.
    std::atomic<bool> enabled{false};
    std::atomic<bool> inCallback{false};
    // JACK's thread.
    JackClockMapping mapping;
    bool firstCycle = true;
};

} // namespace steploom
