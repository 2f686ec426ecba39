#include "audio/Mixer.h"
#include "audio/NullAudioOutput.h"
#include "audio/SampleClock.h"
#include "audio/VirtualTimerService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace steploom;

namespace {

struct Fired {
    std::vector<std::pair<std::uint64_t, Nanos>> calls; // user, stamp
    TimerService* timers = nullptr;
    bool killSelf = false;
};

void record(void* ctx, TimerId id, std::uint64_t user) {
    auto* f = static_cast<Fired*>(ctx);
    f->calls.emplace_back(user, f->timers->stamp());
    if (f->killSelf) f->timers->killEvent(id);
}

} // namespace

TEST(VirtualTimerService, PeriodicEventsFireOnTheirDeadlinesInOrder) {
    VirtualTimerService timers;
    Fired f;
    f.timers = &timers;
    timers.setEvent(125, record, &f, 1, true);
    timers.setEvent(100, record, &f, 2, false);
    timers.advance(400);
    std::vector<std::pair<std::uint64_t, Nanos>> expected = {
        {2, 100 * NanosPerMs}, {1, 125 * NanosPerMs}, {1, 250 * NanosPerMs}, {1, 375 * NanosPerMs}};
    EXPECT_EQ(f.calls, expected);
    EXPECT_EQ(timers.now(), 400 * NanosPerMs);
    EXPECT_EQ(timers.stamp(), 400 * NanosPerMs); // outside a callback: now
}

TEST(VirtualTimerService, EventKilledFromItsOwnCallbackFiresOnce) {
    VirtualTimerService timers;
    Fired f;
    f.timers = &timers;
    f.killSelf = true;
    timers.setEvent(31, record, &f, 7, true);
    timers.advance(1000);
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.calls[0].second, 31 * NanosPerMs);
    EXPECT_FALSE(timers.hasPending());
}

TEST(VirtualTimerService, EventArmedInsideACallbackCountsFromThatDeadline) {
    VirtualTimerService timers;
    struct Ctx {
        VirtualTimerService* t;
        Fired inner;
    } ctx{&timers, {}};
    ctx.inner.timers = &timers;
    timers.setEvent(
        10,
        [](void* c, TimerId, std::uint64_t) {
            auto* x = static_cast<Ctx*>(c);
            x->t->setEvent(5, record, &x->inner, 9, false);
        },
        &ctx, 0, false);
    timers.advance(100); // one jump: the inner event must still land at 10 + 5
    ASSERT_EQ(ctx.inner.calls.size(), 1u);
    EXPECT_EQ(ctx.inner.calls[0].second, 15 * NanosPerMs);
}

TEST(VirtualTimerService, KilledAndInvalidIdsAndFullPool) {
    VirtualTimerService timers;
    Fired f;
    f.timers = &timers;
    const TimerId id = timers.setEvent(10, record, &f, 1, true);
    timers.killEvent(id);
    timers.killEvent(id);     // twice: ignored
    timers.killEvent(123456); // unknown: ignored
    EXPECT_EQ(timers.setEvent(0, record, &f, 1, true), 0u);
    timers.advance(100);
    EXPECT_TRUE(f.calls.empty());
    std::vector<TimerId> ids;
    for (int i = 0; i < TimerQueue::Capacity; ++i)
        ids.push_back(timers.setEvent(1000, record, &f, 1, false));
    EXPECT_NE(ids.back(), 0u);
    EXPECT_EQ(timers.setEvent(1000, record, &f, 1, false), 0u);
    timers.killEvent(ids[17]);
    EXPECT_NE(timers.setEvent(1000, record, &f, 1, false), 0u); // reused slot, new id
    EXPECT_NE(timers.setEvent(1000, record, &f, 1, false), ids[17]);
}

TEST(SampleClock, EventsFireOnTheirFramesWhateverTheBufferSizes) {
    Mixer audio;
    SampleClock clock(audio);
    Fired f;
    f.timers = &clock;
    // Armed before anything was rendered: counts from frame 0.
    const TimerId id = clock.setEvent(62, record, &f, 7, true);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(id & TimerQueue::AliasBit, 0u); // no output drives the clock: acts at once
    std::vector<float> out(2 * 5000);
    for (int n : {1, 37, 64, 1000, 5, 4096, 333, 2000}) {
        clock.process(out.data(), n);
        // Everything due before the buffer's end plus one synth block has fired.
        EXPECT_EQ(clock.horizonFrame(), clock.position() + SampleClock::LookaheadFrames);
    }
    ASSERT_EQ(f.calls.size(), 2u); // 62 and 124 ms lie before frame 7536 + 64 (172 ms)
    for (std::size_t k = 0; k < f.calls.size(); ++k)
        EXPECT_EQ(f.calls[k].second, static_cast<Nanos>(k + 1) * 62 * NanosPerMs);
    // Outside a callback the time is the horizon, and a new event counts from the next
    // 64-frame boundary at or after it.
    EXPECT_EQ(frameAt(clock.now(), Mixer::SampleRate), clock.horizonFrame());
    clock.killEvent(id);
    Fired g;
    g.timers = &clock;
    clock.setEvent(1, record, &g, 0, false);
    clock.process(out.data(), 200);
    ASSERT_EQ(g.calls.size(), 1u);
    const std::int64_t base = (7536 + 64 + 63) / 64 * 64;
    EXPECT_EQ(g.calls[0].second, nanosOfFrames(base, Mixer::SampleRate) + NanosPerMs);
    EXPECT_EQ(f.calls.size(), 2u);
}

// A sound card's audio thread drives the clock in bursts while the UI thread arms, kills and
// cancels events: they are carried out at the next buffer, keep exact deadlines, and a killed
// or cancelled event never fires afterwards.
TEST(SampleClock, OtherThreadsWorkThroughTheClockThreadWithoutWaiting) {
    Mixer audio;
    SampleClock clock(audio);
    struct Ctx {
        SampleClock* clock;
        std::atomic<int> n{0};
        std::atomic<TimerId> seenId{0};
        Nanos first = 0, last = 0;
    } ctx{&clock};
    const auto tick = [](void* c, TimerId id, std::uint64_t) {
        auto* x = static_cast<Ctx*>(c);
        const Nanos s = x->clock->stamp();
        if (x->n == 0)
            x->first = s;
        x->last = s;
        x->seenId = id;
        x->n++;
    };
    std::atomic<bool> quit{false};
    clock.attachDriver();
    std::thread device([&] {
        std::vector<float> out(2 * 1024);
        int i = 0;
        while (!quit) {
            // Three buffers back to back, then a pause: how PulseAudio calls back.
            clock.process(out.data(), 128 + 100 * (i % 7));
            if (++i % 3 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    const TimerId id = clock.setEvent(5, tick, &ctx, 0, true);
    EXPECT_NE(id & TimerQueue::AliasBit, 0u);
    while (ctx.n < 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ctx.seenId.load(), id); // the callback knows the id its creator was given
    clock.killEvent(id);
    clock.cancelEvents(&ctx); // waits for the clock thread: the kill is done too
    const int n = ctx.n.load();
    EXPECT_EQ(ctx.last - ctx.first, static_cast<Nanos>(n - 1) * 5 * NanosPerMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(ctx.n.load(), n);

    // A one-shot armed off the clock thread leaves no trace once it has fired.
    ctx.n = 0;
    clock.setEvent(2, tick, &ctx, 0, false);
    while (ctx.n < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    quit = true;
    device.join();
    clock.detachDriver();
    EXPECT_FALSE(clock.hasPending());
    EXPECT_EQ(clock.lateEventCount(), 0u);
}

namespace {

// An owner whose one-shot event re-arms itself from its own callback, taking a while each time
// (the callback of a busy step), on a clock that a real output's thread drives.
struct Rearming {
    SampleClock* clock = nullptr;
    std::atomic<int> fired{0};
    std::atomic<bool> inside{false};

    static void due(void* context, TimerId, std::uint64_t) {
        auto* self = static_cast<Rearming*>(context);
        self->inside = true;
        self->fired++;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(800);
        while (std::chrono::steady_clock::now() < until) {
        }
        self->clock->setEvent(2, &Rearming::due, self, 0, false);
        self->inside = false;
    }
};

} // namespace

// An owner may be destroyed while the clock runs: once cancelEvents() returns, no callback of
// its context is running and none fires again, even when the cancel comes while a callback is
// re-arming itself. Many trials, at every phase of the audio thread's buffers.
TEST(SampleClock, CancelLeavesNoCallbackRunningOrRearmedWhileTheClockRuns) {
    Mixer audio;
    SampleClock clock(audio);
    NullAudioOutput output(64);
    ASSERT_TRUE(output.start(clock));
    constexpr int Trials = 40;
    std::vector<std::unique_ptr<Rearming>> owners;
    int runningAtReturn = 0, firedAfterReturn = 0;
    for (int trial = 0; trial < Trials; ++trial) {
        auto owner = std::make_unique<Rearming>();
        owner->clock = &clock;
        ASSERT_NE(clock.setEvent(1, &Rearming::due, owner.get(), 0, false), 0u);
        while (owner->fired < 2)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (trial % 2 == 0) {
            // While a callback runs, before it re-arms.
            while (!owner->inside)
                std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(97 * (trial % 17)));
        }
        clock.cancelEvents(owner.get());
        if (owner->inside) ++runningAtReturn;
        const int fired = owner->fired;
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
        if (owner->fired != fired) ++firedAfterReturn;
        owners.push_back(std::move(owner)); // kept until the output stops, should one misfire
    }
    output.stop();
    EXPECT_EQ(runningAtReturn, 0) << "of " << Trials << " trials";
    EXPECT_EQ(firedAfterReturn, 0) << "of " << Trials << " trials";
    EXPECT_EQ(clock.droppedEventCount(), 0u);
}

// A cancel is never dropped: with the command queue full it waits for the audio thread to make
// room, and the owner's events never fire.
TEST(SampleClock, CancelWaitsForRoomInAFullCommandQueue) {
    Mixer audio;
    SampleClock clock(audio);
    std::atomic<int> fired{0};
    const auto count = [](void* c, TimerId, std::uint64_t) {
        static_cast<std::atomic<int>*>(c)->fetch_add(1);
    };
    clock.attachDriver();
    // The audio thread has not called back yet: the queue fills up.
    int armed = 0;
    while (clock.setEvent(50, count, &fired, 0, true) != 0)
        ++armed;
    EXPECT_GE(armed, SampleClock::CommandCapacity);
    const std::uint64_t refused = clock.droppedEventCount();
    EXPECT_EQ(refused, 1u);
    std::atomic<bool> quit{false};
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::vector<float> out(2 * 256);
        while (!quit) {
            clock.process(out.data(), 256);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    clock.cancelEvents(&fired);
    const std::int64_t at = clock.position();
    while (clock.position() < at + 44100 / 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    quit = true;
    device.join();
    clock.detachDriver();
    EXPECT_EQ(fired.load(), 0);
    EXPECT_FALSE(clock.hasPending());
    EXPECT_EQ(clock.droppedEventCount(), refused);
}

// Events armed off the audio thread that are pending at once are capped (their table keeps
// free slots, so a look-up always ends): the surplus is refused and counted, killing an unknown
// id is harmless, and the rest run and die normally.
TEST(SampleClock, OffThreadEventsBeyondTheirCapAreRefusedAndCounted) {
    Mixer audio;
    SampleClock clock(audio);
    std::atomic<int> fired{0};
    const auto count = [](void* c, TimerId, std::uint64_t) {
        static_cast<std::atomic<int>*>(c)->fetch_add(1);
    };
    clock.attachDriver();
    std::vector<float> out(2 * 64);
    const auto buffer = [&] { std::thread([&] { clock.process(out.data(), 64); }).join(); };
    std::vector<TimerId> ids;
    constexpr int Extra = 100;
    while (static_cast<int>(ids.size()) < SampleClock::AliasCapacity + Extra) {
        for (int i = 0; i < SampleClock::CommandCapacity / 2; ++i)
            ids.push_back(clock.setEvent(1000, count, &fired, 0, true));
        buffer();
    }
    EXPECT_EQ(clock.droppedEventCount(), ids.size() - SampleClock::AliasCapacity);
    clock.killEvent(TimerQueue::AliasBit | 0x7FFF'FF00u); // never handed out
    for (std::size_t i = 0; i < ids.size(); ++i) {
        clock.killEvent(ids[i]);
        if (i % (SampleClock::CommandCapacity / 2) == 0) buffer();
    }
    buffer();
    clock.detachDriver();
    EXPECT_FALSE(clock.hasPending());
    EXPECT_EQ(fired.load(), 0);
}

// An event armed in phase with another counts from that one's next deadline, on either
// service, wherever the horizon has moved meanwhile; without a pending leader it counts from
// now.
TEST(SampleClock, EventInPhaseSharesItsLeadersDeadlines) {
    struct Log {
        TimerService* timers;
        std::vector<std::pair<std::uint64_t, Nanos>> calls;
    };
    const auto note = [](void* c, TimerId, std::uint64_t user) {
        auto* log = static_cast<Log*>(c);
        log->calls.emplace_back(user, log->timers->stamp());
    };
    Mixer audio;
    SampleClock clock(audio);
    VirtualTimerService virt;
    std::vector<float> out(2 * 300);
    for (int driven = 0; driven < 3; ++driven) {
        SCOPED_TRACE(driven == 2 ? "virtual" : driven ? "driven" : "offline");
        TimerService& timers = driven == 2 ? static_cast<TimerService&>(virt) : clock;
        Log log{&timers, {}};
        const auto advance = [&](int frames) {
            if (driven == 2)
                virt.advance(frames / 44);
            else if (driven == 1)
                std::thread([&] { clock.process(out.data(), frames); }).join();
            else
                clock.process(out.data(), frames);
        };
        if (driven == 1) clock.attachDriver();
        const TimerId leader = timers.setEvent(50, note, &log, 1, true);
        advance(300);
        advance(300);
        timers.setEventInPhase(leader, 50, note, &log, 2, true);
        timers.setEventInPhase(0, 50, note, &log, 3, false); // no leader: from now
        for (int i = 0; i < 30; ++i)
            advance(300);
        if (driven == 1) clock.detachDriver();
        timers.cancelEvents(&log);
        std::vector<Nanos> byUser[4];
        for (const auto& [user, when] : log.calls)
            byUser[user].push_back(when);
        const auto& first = byUser[1];
        const auto& second = byUser[2];
        ASSERT_GE(first.size(), 3u);
        ASSERT_GE(second.size(), 2u);
        for (std::size_t k = 0; k < second.size(); ++k)
            EXPECT_EQ(second[k], first[k]) << "deadline " << k;
        ASSERT_EQ(byUser[3].size(), 1u);
        EXPECT_GT(byUser[3][0], first[0]);
    }
}
