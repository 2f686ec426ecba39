// The program's timer service, running on the sound output's sample clock.
//
// Time is the number of frames the output has rendered (at the output's own rate, see
// sampleRate()), expressed in nanoseconds for the TimerService interface; an event due at time
// t belongs to frame frameAt(t, rate). process() is the whole audio side: before each buffer it fires every event whose
// frame lies before the buffer's end plus one synth block (LookaheadFrames), in time order,
// with stamp() set to the event's deadline, and then renders the buffer. What an event sends is
// therefore placed on its own frame, whatever the buffer size or the moment the callback runs:
// a sound card's callback (bursty or not), the paced null/WAV outputs and the offline renderer
// all produce the same samples.
//
// The horizon is the first frame whose events have not been fired yet. now() outside a
// callback is the horizon: sends from other threads are stamped with it, so they sound at the
// start of the next buffer and always after everything a callback has already sent. An event
// created outside a callback counts from the next 64-frame boundary at or after the horizon
// (the horizon when the clock thread takes it over, should a buffer have been fired meanwhile),
// so playback started live and offline quantises alike and no event is ever late.
//
// Threads. process() runs on one thread at a time, the clock thread (the output's audio
// thread, or the caller of an offline render); it never allocates, locks or logs. setEvent,
// killEvent and cancelEvents may be called from any thread: on the clock thread (inside a
// callback) they act at once; from another thread while an output drives the clock
// (attachDriver) they are queued and carried out at the start of the next buffer, before any
// event of that buffer fires, so they never wait for the audio thread. cancelEvents excepted:
// for owners that are going away it waits until a buffer has carried it out and fired its due
// events, so no callback with that context runs or re-arms itself once it returns, and an
// owner may be destroyed while the clock runs. A cancel is never dropped (it waits for room in
// a full queue); an event armed or killed while the queue is full is refused and counted as
// dropped. Without a driver every call acts at once on the calling thread.
//
// Nothing plays before the synth is ready: while the engine's SoundFont is still being read
// (Mixer::loadSoundFontInBackground) the clock fires no timer event. Events armed
// meanwhile (Play, a song started at open, the MIDI clock) are held; at the first buffer in
// which the synth can sound, each counts from that buffer's first synth block as if it had
// been armed then, so playback starts on a clean grid instead of in a pile-up.
//
// The mix tap (a recording of what is heard): attachTap/detachTap on the UI thread; the tap's
// tapped() runs on the clock thread inside process(), after the buffer has been rendered, and
// receives exactly the frames the output gets. detachTap() returns once no process() can reach
// the tap any more: it waits only for a tapped() call already running (never for a next
// buffer), so it returns at once when no output drives the clock.
#pragma once

#include "audio/Mixer.h"
#include "system/BoundedMpscQueue.h"
#include "audio/FrameTime.h"
#include "audio/TimerQueue.h"
#include "audio/TimerService.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>

namespace steploom {

// Receives every buffer a SampleClock renders while attached (see attachTap).
class MixTap {
public:
    // Clock thread, inside process(): the `frames` interleaved stereo frames just rendered.
    // Never allocates, locks, logs, waits or does I/O.
    virtual void tapped(const float* interleavedStereo, int frames) = 0;

protected:
    ~MixTap() = default;
};

class SampleClock final : public TimerService {
public:
    static constexpr int LookaheadFrames = Mixer::BlockFrames;
    static constexpr int CommandCapacity = 1024;
    // Events created off the clock thread that may be pending at once; more are refused and
    // counted as dropped.
    static constexpr int AliasCapacity = 1024;

    explicit SampleClock(Mixer& engine);
    SampleClock(const SampleClock&) = delete;
    SampleClock& operator=(const SampleClock&) = delete;

    // TimerService
    TimerId setEvent(int periodMs, TimerFn fn, void* context, std::uint64_t user, bool periodic,
                     TimerPriority priority = TimerPriority::Normal) override;
    TimerId setEventInPhase(TimerId leader, int periodMs, TimerFn fn, void* context,
                            std::uint64_t user, bool periodic,
                            TimerPriority priority = TimerPriority::Normal) override;
    TimerId setEventAt(Nanos deadline, TimerFn fn, void* context, std::uint64_t user,
                       TimerPriority priority = TimerPriority::Normal) override;
    // The hook runs inside process(), after the synth gate and before the buffer's events
    // fire, with [the previous call's end, the new horizon); buffers held for the synth are
    // skipped (the next call starts at its own buffer). Clearing it waits only for a call
    // already running.
    void setClockHook(ClockHook* hook) override;
    void killEvent(TimerId id) override;
    void cancelEvents(const void* context) override;
    Nanos now() const override { return nanosOfFrames(horizonFrame(), sampleRate()); }
    void countDroppedEvent() override { droppedCommands.fetch_add(1, std::memory_order_relaxed); }

    // Clock thread: fires the events due before this buffer's end (plus the look-ahead) and
    // renders `frames` interleaved stereo frames into `out`.
    void process(float* out, int frames);

    // UI thread: an output starts / stops calling process() from its own thread.
    void attachDriver();
    void detachDriver();
    bool driven() const { return driverAttached.load(std::memory_order_acquire); }
    // True on a thread inside some clock's process() (the audio thread).
    static bool insideProcess();

    // UI thread: from the next buffer on at the latest, every rendered buffer also goes to
    // `tap`. False when another tap is attached (one at a time).
    bool attachTap(MixTap* tap);
    // UI thread: detaches the tap; once this returns, process() no longer touches it.
    void detachTap();

    // Frames rendered so far, and the horizon (any thread).
    std::int64_t position() const { return rendered.load(std::memory_order_acquire); }
    std::int64_t horizonFrame() const { return horizon.load(std::memory_order_seq_cst); }
    // Whether any event is still pending (for a clock that no output drives: an offline render).
    bool hasPending();

    // Output side, on the clock thread before process(): the wall-clock moment at which the
    // buffer about to be rendered will be heard. Lets other threads (the MIDI-out thread) place
    // a frame on the wall clock.
    void noteBufferHeardAt(Nanos wallTime);
    // Output side (an output whose device has its own frame counter, as a JACK server): the
    // device's frame minus the clock's frame, fixed while that output drives the clock, so
    // other clients of the same device (the JACK MIDI ports) place words on exact frames.
    // forgetDeviceFrames() when that output stops. Any thread may read deviceFrameOffset();
    // NoDeviceFrameOffset while none is known.
    static constexpr std::int64_t NoDeviceFrameOffset = INT64_MIN;
    void setDeviceFrameOffset(std::int64_t offset) {
        deviceOffset.store(offset, std::memory_order_release);
    }
    void forgetDeviceFrames() {
        deviceOffset.store(NoDeviceFrameOffset, std::memory_order_release);
    }
    std::int64_t deviceFrameOffset() const { return deviceOffset.load(std::memory_order_acquire); }
    // Any thread: the wall-clock moment frame `frame` is heard (an estimate from the last
    // buffer; without an output, the moment it was rendered).
    Nanos wallTimeOfFrame(std::int64_t frame) const;

    // Counters, readable from any thread.
    void countUnderrun() { underruns.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t underrunCount() const { return underruns.load(std::memory_order_relaxed); }
    // Events that fired after their frame had already been rendered.
    std::uint64_t lateEventCount() const { return lateEvents.load(std::memory_order_relaxed); }
    // Timer commands refused by a full queue or alias table, notes a callback had to leave out
    // (countDroppedEvent), and sound events refused by the engine's full queue.
    std::uint64_t droppedEventCount() const;

    Mixer& engine() { return audio; }

    // The frames a second the clock counts and the engine renders: the output's own rate
    // (44100 until an output sets another). Any thread.
    int sampleRate() const { return audio.sampleRate(); }
    // UI thread, while no output drives the clock and nothing has been rendered yet: the rate
    // of the output about to drive it (one of Mixer::SupportedRates). False (and nothing
    // changes) for another rate or once the clock has run; an output that must play at another
    // rate than a clock that has already run cannot drive it.
    bool setSampleRate(int rate);

private:
    struct Command {
        enum class Kind : std::uint8_t { Add, AddAt, Kill, Cancel };
        Kind kind = Kind::Add;
        TimerPriority priority = TimerPriority::Normal;
        bool periodic = false;
        int periodMs = 0;
        TimerId id = 0;
        TimerId leader = 0; // Add: the event to keep in phase with (0 = none)
        Nanos base = 0; // AddAt: the deadline
        TimerFn fn = nullptr;
        const void* context = nullptr;
        std::uint64_t user = 0;
    };

    // Alias -> queue id, for events created off the clock thread (open addressing).
    struct AliasEntry {
        TimerId alias = 0;
        TimerId queued = 0;
    };

    bool onClockThread() const;
    bool actsAtOnce() const { return onClockThread() || !driven(); }
    Nanos baseForEvent() const;
    // Gives an arming command its alias id and queues it for the clock thread; 0 (counted as
    // dropped) when the queue is full.
    TimerId post(Command& c);
    TimerId armOrPost(TimerId leader, int periodMs, TimerFn fn, void* context, std::uint64_t user,
                      bool periodic, TimerPriority priority);
    // Clock thread: the base that puts an event of `periodMs` on the leader's next deadline,
    // or `fallback` when the leader is not pending.
    Nanos phaseBase(TimerId leader, int periodMs, Nanos fallback) const;
    const AliasEntry* aliasFind(TimerId alias) const;
    void carryOut(const Command& c);
    // Carries out the queued commands; returns the count carried out so far (published at
    // once off the clock thread, by process() after the buffer's events have fired).
    std::uint64_t drainCommands();
    void drainOffClockThread();
    void killNow(TimerId id);
    bool aliasInsert(TimerId alias, TimerId queued);
    TimerId aliasTake(TimerId alias);
    void fireDue(std::int64_t horizonEnd);
    bool holdForSynth(std::int64_t start);
    void feedTap(const float* out, int frames);
    void callHook(std::int64_t start, std::int64_t horizonEnd);

    Mixer& audio;
    TimerQueue queue;
    BoundedMpscQueue<Command> commands{CommandCapacity};
    std::array<AliasEntry, 2 * AliasCapacity> aliases{};
    std::atomic<std::uint32_t> nextAlias{1};
    std::atomic<bool> driverAttached{false};
    std::atomic<bool> processing{false}; // one clock thread at a time (checked in debug builds)
    std::atomic<MixTap*> mixTap{nullptr};
    std::atomic<bool> inTap{false}; // the clock thread may be using the tap it read
    std::atomic<ClockHook*> clockHook{nullptr};
    std::atomic<bool> inHook{false}; // the clock thread may be using the hook it read
    // Clock thread: whether the synth could sound yet, and whether events were held for it.
    bool synthGateOpen = false;
    bool heldForSynth = false;
    std::atomic<std::int64_t> rendered{0};
    std::atomic<std::int64_t> horizon{0};
    std::atomic<std::uint64_t> commandsDone{0};
    int aliasCount = 0; // clock thread (or the only thread while no output drives the clock)
    std::atomic<std::uint64_t> underruns{0};
    std::atomic<std::uint64_t> lateEvents{0};
    std::atomic<std::uint64_t> droppedCommands{0};
    // Wall-clock placement of the last buffer, written by the clock thread (seqlock).
    std::atomic<std::uint32_t> heardSeq{0};
    std::atomic<std::int64_t> heardFrame{0};
    std::atomic<std::int64_t> deviceOffset{NoDeviceFrameOffset};
    std::atomic<Nanos> heardWall{0};
};

} // namespace steploom
