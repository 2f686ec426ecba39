#include "platform/RealTimerService.h"
#include "platform/VirtualTimerService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

TEST(RealTimerService, PeriodicDeadlinesDoNotDriftAndKillWaitsForCallback) {
    RealTimerService timers;
    struct Ctx {
        RealTimerService* t;
        std::atomic<int> n{0};
        Nanos first = 0;
        Nanos last = 0;
    } ctx{&timers};
    const TimerId id = timers.setEvent(
        5,
        [](void* c, TimerId, std::uint64_t) {
            auto* x = static_cast<Ctx*>(c);
            const Nanos s = x->t->stamp();
            if (x->n == 0) x->first = s;
            x->last = s;
            x->n++;
        },
        &ctx, 0, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    timers.killEvent(id);
    const int n = ctx.n.load();
    ASSERT_GE(n, 5);
    // Stamps are exact deadlines: (n - 1) whole periods apart, whatever the wake-up jitter.
    EXPECT_EQ(ctx.last - ctx.first, static_cast<Nanos>(n - 1) * 5 * NanosPerMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ctx.n.load(), n); // nothing after the kill returned
}
