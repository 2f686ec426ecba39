// The step timer's life cycle where the clock does not do what it is asked: a Stop whose kill
// never reaches the clock (a full command queue), and a tempo change whose new step event the
// clock refuses (a full event pool). The sequencers must go on stepping exactly once a period.
#include "engine/StepTimer.h"
#include "EngineRig.h"
#include "song/ModMIDI.h"
#include "song/SongPlayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace steploom;
using namespace steploom::test;

namespace {

// The virtual clock, with the faults a full command queue or event pool causes on the real one.
class FaultyClock final : public TimerService {
public:
    VirtualTimerService inner;
    // Kills from outside a callback are lost, as a kill the full queue refused.
    bool loseOutsideKills = false;
    // Periodic events of this callback created inside a callback are refused this many times.
    TimerFn refused = nullptr;
    int refusals = 0;

    TimerId setEvent(int periodMs, TimerFn fn, void* context, std::uint64_t user, bool periodic,
                     TimerPriority priority) override {
        if (fn == refused && periodic && inCallback() && refusals > 0) {
            --refusals;
            return 0;
        }
        return inner.setEvent(periodMs, fn, context, user, periodic, priority);
    }
    TimerId setEventInPhase(TimerId leader, int periodMs, TimerFn fn, void* context,
                            std::uint64_t user, bool periodic, TimerPriority priority) override {
        return inner.setEventInPhase(leader, periodMs, fn, context, user, periodic, priority);
    }
    TimerId setEventAt(Nanos deadline, TimerFn fn, void* context, std::uint64_t user,
                       TimerPriority priority) override {
        return inner.setEventAt(deadline, fn, context, user, priority);
    }
    void setClockHook(ClockHook* hook) override { inner.setClockHook(hook); }
    void killEvent(TimerId id) override {
        if (!loseOutsideKills || inCallback()) inner.killEvent(id);
    }
    void cancelEvents(const void* context) override { inner.cancelEvents(context); }
    Nanos now() const override { return inner.now(); }
    void countDroppedEvent() override { inner.countDroppedEvent(); }
};

struct FaultyRig {
    FaultyClock clock;
    RecordingSoundBuffers buffers;
    std::shared_ptr<RecordingMidiOut::Log> log = std::make_shared<RecordingMidiOut::Log>();
    Engine engine{clock, buffers};
    ModMIDI midi;
    SongPlayer player{engine, midi};

    FaultyRig() {
        engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
        // A kit hit on every step of pattern 1, which is also the whole song.
        for (int step = 0; step < StepsPerPattern; ++step)
            MakeKitCell(engine.store.KitCells[step][0], engine.mixer.kitInstrument(0), 100);
        engine.store.SongArrangement[0] = 1;
        engine.vars.LoopSong.store(-1);
    }
    void run(int ms) {
        for (int i = 0; i < ms; ++i) {
            clock.inner.advance(1);
            engine.drainMailbox();
        }
    }
    // Moments (ms) of the kit's note-ons.
    std::vector<Nanos> hits() {
        std::vector<Nanos> at;
        for (const auto& e : log->snapshot())
            if (!e.reset && (e.word & 0xFF) == 0x99 && ((e.word >> 16) & 0xFF) != 0)
                at.push_back(e.when / NanosPerMs);
        return at;
    }
};

struct Player {
    const char* name;
    std::function<void(FaultyRig&)> play, stop;
};

const Player players[] = {
    {"pattern", [](FaultyRig& r) { r.engine.transport.play(); },
     [](FaultyRig& r) { r.engine.transport.stop(); }},
    {"song", [](FaultyRig& r) { r.player.PlaySong(false, 0); },
     [](FaultyRig& r) { r.player.Stop(); }},
};

} // namespace

TEST(StepTimer, AStepEventWhoseKillWasLostNeverPlaysAgain) {
    for (const Player& p : players) {
        SCOPED_TRACE(p.name);
        FaultyRig r;
        r.clock.loseOutsideKills = true;
        p.play(r);
        r.run(300); // steps at 125, 250
        p.stop(r);  // the kill is lost: the old event stays due at 375, 500, ...
        r.run(10);
        p.play(r); // steps every 125 ms from 310
        r.run(500);
        EXPECT_EQ(r.hits(), (std::vector<Nanos>{125, 250, 435, 560, 685, 810}));
        // The old event ended itself at its first stale tick.
        EXPECT_EQ(r.clock.inner.pendingCount(), 1);
    }
}

TEST(StepTimer, ARefusedTempoChangeKeepsThePatternSteppingAndIsTriedAgain) {
    FaultyRig r;
    r.clock.refused = &Transport::StepTick;
    r.clock.refusals = 1;
    r.engine.transport.play();
    r.run(300);
    ASSERT_TRUE(r.engine.transport.setTempo(240)); // 62.5 ms, armed as 62
    r.run(400);
    // 375: the new event is refused, the old one goes on; 500: the tempo takes over.
    EXPECT_EQ(r.hits(), (std::vector<Nanos>{125, 250, 375, 500, 562, 624, 686}));
    EXPECT_NE(r.engine.vars.StepTimerId.load(), 0u);
}

TEST(StepTimer, TicksAreAdmittedOnlyForTheLiveEventOrOneBeingPublished) {
    VirtualTimerService timers;
    SequencedVar<TimerId> id{0};
    SequencedVar<bool> live{false};
    StepTimer steps(timers, id, live);
    struct Case {
        bool live;
        TimerId current, tick;
        bool admitted;
    };
    const Case cases[] = {
        {true, 7, 7, true},   // the live event
        {true, 0, 7, true},   // armed, its id not yet stored
        {true, 8, 7, false},  // replaced by a newer event
        {false, 7, 7, false}, // stopped
        {false, 0, 7, false}, // stopped, id taken
    };
    ThreadRole::TimerCallbackScope inTick;
    for (const Case& c : cases) {
        live.store(c.live);
        id.store(c.current);
        EXPECT_EQ(steps.admits(c.tick), c.admitted)
            << "live " << c.live << " current " << c.current;
    }
}
