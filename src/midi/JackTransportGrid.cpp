/*
 * Turns each cycle's JACK transport reading into a line of sixteenth notes on the sample clock and
 * cuts it into steps for the clock thread. jackCycle runs either as the sound output's cycle hook
 * or from a client of its own. It queries the transport, lets JackTransportFollower anchor or
 * carry a line over server frames, places it on the sample clock and publishes it in a seqlock
 * snapshot. On the clock thread stepsDue picks up the latest snapshot and GridStepper reports each
 * step once per timeline. stop() drops the JACK source and then publishes a standing grid.
 */
#include "midi/JackTransportGrid.h"

#include "audio/FrameTime.h"
#include "audio/SampleClock.h"
#include "midi/JackMidiClient.h"

#include <jack/jack.h>
#include <jack/transport.h>

#include <cmath>

namespace steploom {

namespace {
// Position arithmetic in doubles: a step that lies on a whole sixteenth must not be lost to
// the last bit of a product.
constexpr double Slack = 1e-6;

double positionAt(const ClockGridLine& l, Nanos t) {
    return l.originSixteenth + static_cast<double>(t - l.originTime) / l.nanosPerSixteenth;
}

// Rounded to the nearest nanosecond, so a step's time is stable from call to call.
Nanos timeOf(const ClockGridLine& l, std::int64_t sixteenth) {
    return l.originTime +
           std::llround((static_cast<double>(sixteenth) - l.originSixteenth) * l.nanosPerSixteenth);
}

// Example: a position of 3.0000004 gives ceil(2.9999994) = 3, not 4, so a step lying on sixteenth
// 3 but for rounding is not skipped.
std::int64_t firstAtOrAfter(double position) {
    return static_cast<std::int64_t>(std::ceil(position - Slack));
}
} // namespace

// Example: 6/8 at bar 2 beat 1 tick 0 is 6 eighth beats, 6 x 4 / 8 x 4 = 12 sixteenths; 4/4 at bar
// 3 beat 2 tick 960 of 1920 is 9.5 quarters, 38 sixteenths.
double JackTransportFollower::sixteenthsOfBbt(const JackTransportReading& r) {
    const double beats = (r.bar - 1) * r.beatsPerBar + (r.beat - 1) + r.tick / r.ticksPerBeat;
    return beats * 4.0 / r.beatType * 4.0;
}

JackGridLine JackTransportFollower::follow(const JackTransportReading& r, double ownBpm) {
    // The master's fields are used only when every divisor and rate is positive; otherwise the own
    // tempo turns frames into positions.
    const bool bbt = r.bbt && r.bpm > 0 && r.beatType > 0 && r.ticksPerBeat > 0 &&
                     r.beatsPerBar > 0 && r.rate > 0;
    const double bpm = bbt ? r.bpm * 4.0 / r.beatType : ownBpm;
    // Sixteenths per server frame: 120 bpm at 48000 frames a second gives 8 / 48000.
    const double nowPerFrame = bpm > 0 && r.rate > 0 ? bpm * 4.0 / (60.0 * r.rate) : 0;
    // Frames the transport moved since the last reading, beyond what rolling explains: JACK
    // moves it on by the server's frames while it rolls (also over cycles this client missed).
    const bool moved = started && r.transportFrame - lastTransportFrame !=
                                      (lastRolling ? r.serverFrame - lastServerFrame : 0);
    const bool begins = r.rolling && (!started || !lastRolling);
    bool newTimeline = begins;
    if (bbt) {
        if (!started || moved || begins || !anchorBbt || bpm != anchorBpm ||
            r.beatsPerBar != beatsPerBar || r.beatType != beatType) {
            // The master's bar, beat and tick describe transportFrame - bbtOffset, so that frame
            // becomes the anchor.
            anchorFrame = r.transportFrame - r.bbtOffset;
            anchorSixteenth = sixteenthsOfBbt(r);
            newTimeline = true;
        }
    } else if (!started || moved) {
        // Without a master, a start or relocation anchors frame 0 as sixteenth 0.
        anchorFrame = 0;
        anchorSixteenth = 0;
        newTimeline = true;
    } else if (anchorBbt || bpm != anchorBpm) {
        // The master left or the own tempo changed: the position carries on from here.
        anchorSixteenth += static_cast<double>(r.transportFrame - anchorFrame) * perFrame;
        anchorFrame = r.transportFrame;
        newTimeline = true;
    }
    // Updated only after any carry above has used the old rate.
    perFrame = nowPerFrame;
    anchorBpm = bpm;
    anchorBbt = bbt;
    beatsPerBar = r.beatsPerBar;
    beatType = r.beatType;
    if (newTimeline) {
        ++timeline;
        // The new timeline's steps begin at this cycle's first server frame.
        startFrame = r.serverFrame;
    }
    started = true;
    lastRolling = r.rolling;
    lastServerFrame = r.serverFrame;
    lastTransportFrame = r.transportFrame;

    JackGridLine line;
    // A line with no rate cannot be cut into steps, so it counts as standing.
    line.rolling = r.rolling && perFrame > 0;
    line.timeline = timeline;
    line.originFrame = r.serverFrame;
    line.originSixteenth =
        anchorSixteenth + static_cast<double>(r.transportFrame - anchorFrame) * perFrame;
    line.framesPerSixteenth = perFrame > 0 ? 1.0 / perFrame : 0;
    line.bpm = bpm;
    line.startFrame = startFrame;
    return line;
}

ClockGridLine placeOnClock(const JackGridLine& line, int rate, Nanos originTime) {
    ClockGridLine c;
    c.rolling = line.rolling && rate > 0;
    c.timeline = line.timeline;
    c.originTime = originTime;
    c.originSixteenth = line.originSixteenth;
    // Example: 6000 frames a sixteenth at 48000 frames a second are 125 ms.
    c.nanosPerSixteenth = rate > 0 ? line.framesPerSixteenth * 1e9 / rate : 0;
    c.bpm = line.bpm;
    const std::int64_t back = line.startFrame - line.originFrame;
    // Only the magnitude is converted and the sign put back, so nanosOfFrames sees non-negative
    // frame counts.
    c.startTime = originTime + (back < 0 ? -nanosOfFrames(-back, rate) : nanosOfFrames(back, rate));
    return c;
}

int GridStepper::stepsDue(const ClockGridLine& l, Nanos from, Nanos to, OutsideStep* out, int max) {
    if (!l.rolling || l.nanosPerSixteenth <= 0) return 0;
    // A new timeline starts at the first whole sixteenth at or after its start time.
    if (!have || l.timeline != timeline) {
        have = true;
        timeline = l.timeline;
        next = firstAtOrAfter(positionAt(l, l.startTime));
    }
    int n = 0;
    // Stopped by `max`, the remaining steps stay in `next` for the next window.
    while (n < max) {
        Nanos t = timeOf(l, next);
        // The window's end is exclusive.
        if (t >= to) break;
        if (t < from) {
            // Passed already: only the latest of the passed steps is still reported.
            const std::int64_t latestPassed = firstAtOrAfter(positionAt(l, from)) - 1;
            if (latestPassed > next) {
                next = latestPassed;
                continue;
            }
            t = from;
        }
        // A step not later than the last one reported is dropped, so the reported times only ever
        // increase.
        if (t <= last) {
            ++next;
            continue;
        }
        out[n++] = OutsideStep{t, next, l.bpm};
        last = t;
        ++next;
    }
    return n;
}

JackTransportGrid::JackTransportGrid(SampleClock& c, JackAudioOutput* o)
    : clock(c), output(o), mapping(c) {}

JackTransportGrid::~JackTransportGrid() {
    stop();
}

bool JackTransportGrid::start() {
    // Already reading the transport one way or the other.
    if (hooked != nullptr || ownClient != nullptr) return true;
    reason.clear();
    // The next reading anchors a new timeline; the timeline count carries on.
    follower.restart();
    mapping.reset();
    // The sound output's process thread is preferred, so a transport change reaches the clock in
    // the same cycle.
    if (output != nullptr && output->jackClient() != nullptr) {
        if (!output->setCycleHook(this)) {
            reason = "the JACK sound output is already read by another part of the program";
            return false;
        }
        hooked = output;
        return true;
    }
    ownClient = JackMidiClient::openOwnClient("StepLoom Transport", reason);
    if (ownClient == nullptr) return false;
    // Registered before activation, so the first cycle already has a callback.
    jack_set_process_callback(ownClient, &JackTransportGrid::onProcess, this);
    if (jack_activate(ownClient) != 0) {
        jack_client_close(ownClient);
        ownClient = nullptr;
        reason = "the JACK server did not activate the client";
        return false;
    }
    return true;
}

void JackTransportGrid::stop() {
    if (hooked != nullptr) {
        hooked->clearCycleHook();
        hooked = nullptr;
    } else if (ownClient != nullptr) {
        jack_deactivate(ownClient);
        jack_client_close(ownClient);
        ownClient = nullptr;
    } else {
        // Nothing was started, so nothing is published.
        return;
    }
    // No JACK thread writes any more: the window and the clock see a standing transport.
    published.store(ClockGridLine{});
    rolling.store(false, std::memory_order_relaxed);
    shownTempo.store(0, std::memory_order_relaxed);
}

void JackTransportGrid::requestRolling(bool roll) {
    // Uses whichever client start() chose; before start() it does nothing.
    _jack_client* c = hooked != nullptr ? hooked->jackClient() : ownClient;
    if (c == nullptr) return;
    if (roll)
        jack_transport_start(c);
    else
        jack_transport_stop(c);
}

int JackTransportGrid::onProcess(std::uint32_t frames, void* self) {
    // Always returns 0, so JACK never drops the client on account of this callback.
    static_cast<JackTransportGrid*>(self)->jackCycle(nullptr, frames);
    return 0;
}

void JackTransportGrid::jackCycle(_jack_client* client, std::uint32_t) {
    // The hook passes the output's client; the own client's callback passes nullptr.
    if (client == nullptr) client = ownClient;
    jack_position_t pos{};
    const jack_transport_state_t state = jack_transport_query(client, &pos);
    JackTransportReading r;
    r.rolling = state == JackTransportRolling;
    r.serverFrame = mapping.cycleStart(client);
    r.transportFrame = pos.frame;
    // A frame rate of 0 in the position falls back to the server's rate.
    r.rate = static_cast<int>(pos.frame_rate != 0 ? pos.frame_rate : jack_get_sample_rate(client));
    if ((pos.valid & JackPositionBBT) != 0) {
        r.bbt = true;
        r.bar = pos.bar;
        r.beat = pos.beat;
        // The tick with its fraction is preferred when the master supplies it.
        r.tick = (pos.valid & JackTickDouble) != 0 ? pos.tick_double : pos.tick;
        r.ticksPerBeat = pos.ticks_per_beat;
        r.beatsPerBar = pos.beats_per_bar;
        r.beatType = pos.beat_type;
        r.bpm = pos.beats_per_minute;
        r.bbtOffset = (pos.valid & JackBBTFrameOffset) != 0 ? pos.bbt_offset : 0;
    }
    const JackGridLine line = follower.follow(r, ownTempo.load(std::memory_order_relaxed));
    // The clock time of this cycle's first server frame, the line's origin.
    const Nanos origin = mapping.clockTimeOf(client, line.originFrame, r.rate);
    published.store(placeOnClock(line, r.rate, origin));
    // Stored with release after the line is published; transport() reads it with acquire.
    rolling.store(line.rolling, std::memory_order_release);
    shownTempo.store(line.bpm, std::memory_order_relaxed);
}

int JackTransportGrid::stepsDue(Nanos from, Nanos to, OutsideStep* out, int max) {
    ClockGridLine l;
    // While a writer is busy the load fails and the previous line in `current` is used again.
    if (published.load(l)) current = l;
    if (!current.rolling) return 0;
    return stepper.stepsDue(current, from, to, out, max);
}

OutsideTransport JackTransportGrid::transport() const {
    return rolling.load(std::memory_order_acquire) ? OutsideTransport::Rolling
                                                   : OutsideTransport::Stopped;
}

} // namespace steploom
