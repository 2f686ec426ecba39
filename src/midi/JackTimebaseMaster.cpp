/*
 * Publishes the engine's position to the JACK transport as timebase master. become() registers a
 * static trampoline on the sound output's client or on a client of its own. Each cycle timebase()
 * works out the next cycle's sixteenths, either from the feed carried forward on the sample clock
 * or, after a relocation, from the new frame at the feed's tempo, and publish() writes them as
 * bar, beat and tick. release() drops the role and, on a shared client, waits until no callback
 * can still be running.
 */
#include "midi/JackTimebaseMaster.h"

#include "audio/FrameTime.h"
#include "audio/SampleClock.h"
#include "midi/JackMidiClient.h"

#include <jack/jack.h>
#include <jack/transport.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace steploom {

struct JackTimebaseMaster::Callbacks {
    static void timebase(jack_transport_state_t, jack_nframes_t frames, jack_position_t* pos,
                         int newPos, void* self) {
        auto* master = static_cast<JackTimebaseMaster*>(self);
        // inCallback is raised before enabled is read, so release(), having cleared enabled, only
        // has to wait while the flag is up.
        master->inCallback.store(true);
        if (master->enabled.load()) master->timebase(frames, pos, newPos != 0);
        master->inCallback.store(false);
    }
};

// Example: 37 sixteenths in 4/4 are 9.25 quarters, so bar 9/4+1 = 3, beat 9%4+1 = 2, tick 0.25 x
// 1920 = 480, and the bar starts at tick 2 x 4 x 1920 = 15360.
JackBbt JackTimebaseMaster::bbtOf(double sixteenths, int beatsPerBar) {
    // A meter below 1 counts as 1, which keeps the division and modulo defined; negative positions
    // clamp to bar 1 beat 1.
    const int perBar = std::max(beatsPerBar, 1);
    const double quarters = std::max(sixteenths, 0.0) / 4.0;
    const double wholeBeats = std::floor(quarters);
    const auto beatsBefore = static_cast<std::int64_t>(wholeBeats);
    JackBbt b;
    b.bar = static_cast<int>(beatsBefore / perBar) + 1;
    b.beat = static_cast<int>(beatsBefore % perBar) + 1;
    b.tickDouble = (quarters - wholeBeats) * TicksPerBeat;
    // Keeps the whole tick below TicksPerBeat even if the fraction's product rounds up to a full
    // beat.
    b.tick = std::min(static_cast<int>(b.tickDouble), static_cast<int>(TicksPerBeat) - 1);
    b.barStartTick = static_cast<double>(b.bar - 1) * perBar * TicksPerBeat;
    return b;
}

// Example: frame 48000 at 120 bpm and rate 48000 gives 48000 x 120 x 4 / (60 x 48000) = 8
// sixteenths, half a bar of 4/4.
double JackTimebaseMaster::sixteenthsOfFrame(std::int64_t frame, double bpm, int rate) {
    if (rate <= 0) return 0;
    return static_cast<double>(frame) * bpm * 4.0 / (60.0 * rate);
}

double JackTimebaseMaster::sixteenthsAt(const TimebaseFeed::Position& p, double bpm, Nanos now) {
    if (!p.playing || bpm <= 0) return static_cast<double>(p.sixteenth);
    // A minute is 60e9 ns and a quarter holds four sixteenths, so at 120 bpm a sixteenth lasts 125
    // ms; step 16 reported 250 ms before `now` yields 18.
    const double nanosPerSixteenth = 15e9 / bpm;
    return static_cast<double>(p.sixteenth) + static_cast<double>(now - p.time) / nanosPerSixteenth;
}

void JackTimebaseMaster::publish(jack_position_t& pos, double sixteenths, int beatsPerBar,
                                 double bpm) {
    const JackBbt b = bbtOf(sixteenths, beatsPerBar);
    // The offset bit is cleared because the BBT written here describes pos.frame itself; the other
    // valid bits JACK set are kept.
    pos.valid = static_cast<jack_position_bits_t>((pos.valid & ~(JackBBTFrameOffset)) |
                                                  JackPositionBBT | JackTickDouble);
    pos.bar = b.bar;
    pos.beat = b.beat;
    pos.tick = b.tick;
    pos.tick_double = b.tickDouble;
    pos.bar_start_tick = b.barStartTick;
    pos.beats_per_bar = static_cast<float>(std::max(beatsPerBar, 1));
    // Beats are quarter notes, matching bbtOf, which counts quarters.
    pos.beat_type = 4;
    pos.ticks_per_beat = TicksPerBeat;
    pos.beats_per_minute = bpm;
}

JackTimebaseMaster::JackTimebaseMaster(const SampleClock& c, const TimebaseFeed& f)
    : clock(c), feed(f), mapping(c) {}

JackTimebaseMaster::~JackTimebaseMaster() {
    release();
}

bool JackTimebaseMaster::become(_jack_client* shared) {
    // Already master: nothing is registered a second time.
    if (client != nullptr) return true;
    reason.clear();
    // A fresh mapping and firstCycle make the first callback take its position from the feed
    // rather than from a frame.
    mapping.reset();
    firstCycle = true;
    ownClient = shared == nullptr;
    if (ownClient) {
        shared = JackMidiClient::openOwnClient("StepLoom Timebase", reason);
        if (shared == nullptr) return false;
    }
    // The client and the enabled flag are in place before the callback is registered, since JACK
    // may call it as soon as it is set on a running client.
    cycleClient.store(shared);
    enabled.store(true);
    // Only a client of its own is activated here; the shared client is not.
    if (jack_set_timebase_callback(shared, 0, &Callbacks::timebase, this) != 0 ||
        (ownClient && jack_activate(shared) != 0)) {
        enabled.store(false);
        // A shared client is left open, and `client` stays null, so active() reports false.
        if (ownClient) jack_client_close(shared);
        reason = "the JACK server did not make the program timebase master";
        return false;
    }
    // Set only on success, so release() does nothing after a failed become().
    client = shared;
    return true;
}

void JackTimebaseMaster::release() {
    if (client == nullptr) return;
    // Cleared first: any callback entering from here on leaves without touching the master.
    enabled.store(false);
    jack_release_timebase(client);
    if (ownClient) {
        jack_deactivate(client);
        jack_client_close(client);
    } else {
        // The shared client runs on: a cycle that had already entered the callback finishes
        // first, and one that enters it from now on leaves at once. JACK stops calling it
        // after the release; two periods later no cycle can still be on its way in.
        const jack_nframes_t start = jack_frame_time(client);
        const jack_nframes_t wait = 2 * jack_get_buffer_size(client);
        // Unsigned subtraction keeps the frame difference right across a wrap of jack_nframes_t;
        // the 200 one-millisecond sleeps bound the wait if the frame time stops moving. Example: a
        // 256-frame period waits until the frame time has moved more than 512.
        for (int i = 0; i < 200 && jack_frame_time(client) - start <= wait; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A callback already past the enabled check finishes before the master may be destroyed.
        while (inCallback.load())
            std::this_thread::yield();
    }
    client = nullptr;
}

void JackTimebaseMaster::timebase(std::uint32_t frames, jack_position_t* pos, bool newPos) {
    const double bpm = feed.tempo();
    const int beatsPerBar = feed.beatsPerBar();
    const int rate = static_cast<int>(pos->frame_rate);
    double sixteenths = 0;
    // A relocation is taken from the new frame, except on the first cycle after become(), which
    // uses the feed.
    if (newPos && !firstCycle) {
        sixteenths = sixteenthsOfFrame(pos->frame, bpm, rate);
    } else {
        TimebaseFeed::Position p;
        feed.position(p);
        // `pos` is the position of the next cycle: it begins `frames` after this one.
        _jack_client* c = cycleClient.load(std::memory_order_relaxed);
        // Maps the next cycle's first server frame onto the sample clock, so the feed's last step
        // is carried to exactly that moment.
        const std::int64_t nextCycle = mapping.cycleStart(c) + frames;
        sixteenths = sixteenthsAt(p, bpm, mapping.clockTimeOf(c, nextCycle, rate));
    }
    firstCycle = false;
    publish(*pos, sixteenths, beatsPerBar, bpm);
}

} // namespace steploom
