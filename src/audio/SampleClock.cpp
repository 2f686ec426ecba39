#include "audio/SampleClock.h"
#include "system/ThreadRole.h"

#include <algorithm>
#include <cassert>
#include <thread>

namespace steploom {

namespace {
// The clock whose process() runs on this thread, if any.
thread_local const SampleClock* tlsClock = nullptr;

std::size_t aliasHash(TimerId alias, std::size_t size) {
    return (alias * 2654435761u) & (size - 1);
}
} // namespace

SampleClock::SampleClock(Mixer& engine) : audio(engine) {}

bool SampleClock::setSampleRate(int rate) {
    if (driven() || position() != 0) return rate == sampleRate();
    return audio.setSampleRate(rate);
}

bool SampleClock::onClockThread() const { return tlsClock == this; }

bool SampleClock::insideProcess() { return tlsClock != nullptr; }

Nanos SampleClock::baseForEvent() const {
    const std::int64_t h = horizonFrame();
    const std::int64_t block = Mixer::BlockFrames;
    return nanosOfFrames((h + block - 1) / block * block, sampleRate());
}

TimerId SampleClock::setEvent(int periodMs, TimerFn fn, void* context, std::uint64_t user,
                              bool periodic, TimerPriority priority) {
    return armOrPost(0, periodMs, fn, context, user, periodic, priority);
}

TimerId SampleClock::setEventInPhase(TimerId leader, int periodMs, TimerFn fn, void* context,
                                     std::uint64_t user, bool periodic, TimerPriority priority) {
    return armOrPost(leader, periodMs, fn, context, user, periodic, priority);
}

TimerId SampleClock::armOrPost(TimerId leader, int periodMs, TimerFn fn, void* context,
                               std::uint64_t user, bool periodic, TimerPriority priority) {
    if (periodMs < 1 || fn == nullptr)
        return 0;
    if (actsAtOnce()) {
        drainOffClockThread();
        Nanos base = inCallback() ? stamp() : baseForEvent();
        if (leader != 0) base = phaseBase(leader, periodMs, base);
        return queue.add(base, periodMs, fn, context, user, periodic, priority);
    }
    Command c;
    c.kind = Command::Kind::Add;
    c.leader = leader;
    c.base = baseForEvent();
    c.periodMs = periodMs;
    c.fn = fn;
    c.context = context;
    c.user = user;
    c.periodic = periodic;
    c.priority = priority;
    return post(c);
}

TimerId SampleClock::post(Command& c) {
    c.id = TimerQueue::AliasBit | (nextAlias.fetch_add(1, std::memory_order_relaxed) & 0x7FFF'FFFFu);
    if (!commands.push(c)) {
        droppedCommands.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    return c.id;
}

TimerId SampleClock::setEventAt(Nanos deadline, TimerFn fn, void* context, std::uint64_t user,
                                TimerPriority priority) {
    if (fn == nullptr)
        return 0;
    if (actsAtOnce()) {
        drainOffClockThread();
        return queue.addAt(deadline, fn, context, user, priority);
    }
    Command c;
    c.kind = Command::Kind::AddAt;
    c.base = deadline;
    c.fn = fn;
    c.context = context;
    c.user = user;
    c.priority = priority;
    return post(c);
}

void SampleClock::setClockHook(ClockHook* hook) {
    assert(!insideProcess());
    // As detachTap: either the clock thread reads the new pointer, or this sees it inside a
    // call of the old hook and waits for that call to end.
    clockHook.store(hook, std::memory_order_seq_cst);
    while (inHook.load(std::memory_order_seq_cst))
        std::this_thread::yield();
}

void SampleClock::callHook(std::int64_t start, std::int64_t horizonEnd) {
    inHook.store(true, std::memory_order_seq_cst);
    const int rate = sampleRate();
    const Nanos to = nanosOfFrames(horizonEnd, rate);
    if (ClockHook* hook = clockHook.load(std::memory_order_seq_cst); hook != nullptr) {
        // From the buffer's first frame, not from the last stretch's end: a step the grid
        // finds only now (a transport that started on this frame) is still armed on its exact
        // frame rather than at the end of the look-ahead.
        const Nanos from = nanosOfFrames(start, rate);
        if (to > from)
            hook->bufferStarting(from, to);
    }
    inHook.store(false, std::memory_order_release);
}

Nanos SampleClock::phaseBase(TimerId leader, int periodMs, Nanos fallback) const {
    TimerId queued = leader;
    if ((leader & TimerQueue::AliasBit) != 0) {
        const AliasEntry* entry = aliasFind(leader);
        queued = entry != nullptr ? entry->queued : 0;
    }
    Nanos next = 0;
    // A pending event has not fired on its next deadline yet, so that deadline is never on a
    // frame already rendered.
    if (queued == 0 || !queue.deadlineOf(queued, next)) return fallback;
    return next - static_cast<Nanos>(periodMs) * NanosPerMs;
}

void SampleClock::killEvent(TimerId id) {
    if (id == 0)
        return;
    if (actsAtOnce()) {
        drainOffClockThread();
        killNow(id);
        return;
    }
    Command c;
    c.kind = Command::Kind::Kill;
    c.id = id;
    if (!commands.push(c)) droppedCommands.fetch_add(1, std::memory_order_relaxed);
}

void SampleClock::cancelEvents(const void* context) {
    Command c;
    c.kind = Command::Kind::Cancel;
    c.context = context;
    if (actsAtOnce()) {
        drainOffClockThread();
        carryOut(c);
        return;
    }
    // A cancel is not dropped for a full queue: the next buffer empties it. (Only an output
    // that has stalled for 2 s with the queue full leaves it undone, counted as dropped.)
    std::size_t position = 0;
    for (int waited = 0; !commands.push(c, &position); ++waited) {
        if (!driven()) {
            drainCommands();
            carryOut(c);
            return;
        }
        if (waited > 2000) {
            droppedCommands.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The owner is going away: wait until the clock thread has carried the cancel out at the
    // start of a buffer and fired that buffer's due events, so no callback with this context
    // is still running (or re-arming itself) when this returns. A clock that has stopped being
    // driven meanwhile is drained here instead.
    for (int waited = 0; commandsDone.load(std::memory_order_acquire) <= position; ++waited) {
        if (!driven()) {
            drainCommands();
            break;
        }
        // An output stalled for 2 s: the cancel stays first in the queue and is carried out
        // before any event fires once the clock moves again.
        if (waited > 2000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool SampleClock::aliasInsert(TimerId alias, TimerId queued) {
    // At most half the slots are used, so every probe meets an empty slot.
    if (aliasCount >= AliasCapacity) return false;
    const std::size_t size = aliases.size();
    std::size_t i = aliasHash(alias, size);
    for (std::size_t n = 0; n < size; ++n, i = (i + 1) & (size - 1)) {
        if (aliases[i].alias == 0) {
            aliases[i] = {alias, queued};
            ++aliasCount;
            return true;
        }
    }
    return false;
}

const SampleClock::AliasEntry* SampleClock::aliasFind(TimerId alias) const {
    const std::size_t size = aliases.size();
    std::size_t i = aliasHash(alias, size);
    for (std::size_t n = 0; n < size && aliases[i].alias != 0; ++n, i = (i + 1) & (size - 1)) {
        if (aliases[i].alias == alias) return &aliases[i];
    }
    return nullptr;
}

TimerId SampleClock::aliasTake(TimerId alias) {
    const std::size_t size = aliases.size();
    std::size_t i = aliasHash(alias, size);
    for (std::size_t n = 0; aliases[i].alias != alias; ++n, i = (i + 1) & (size - 1)) {
        if (aliases[i].alias == 0 || n == size) return 0;
    }
    const TimerId queued = aliases[i].queued;
    // Backward-shift deletion keeps every remaining entry reachable from its home slot.
    std::size_t hole = i;
    for (std::size_t j = (i + 1) & (size - 1); aliases[j].alias != 0; j = (j + 1) & (size - 1)) {
        const std::size_t home = aliasHash(aliases[j].alias, size);
        const bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
        if (movable) {
            aliases[hole] = aliases[j];
            hole = j;
        }
    }
    aliases[hole] = {};
    --aliasCount;
    return queued;
}

void SampleClock::killNow(TimerId id) {
    if ((id & TimerQueue::AliasBit) == 0) {
        queue.remove(id);
        return;
    }
    if (const TimerId queued = aliasTake(id); queued != 0)
        queue.remove(queued);
}

void SampleClock::carryOut(const Command& c) {
    switch (c.kind) {
    case Command::Kind::Add: {
        // The caller read the horizon before a buffer it did not see was fired: its event then
        // counts from the horizon now, so it is never due on a frame already rendered.
        Nanos base = std::max(c.base, baseForEvent());
        if (c.leader != 0) base = phaseBase(c.leader, c.periodMs, base);
        const TimerId queued =
            queue.add(base, c.periodMs, c.fn, const_cast<void*>(c.context), c.user, c.periodic,
                      c.priority, c.id);
        if (queued == 0) {
            droppedCommands.fetch_add(1, std::memory_order_relaxed);
        } else if (!aliasInsert(c.id, queued)) {
            queue.remove(queued);
            droppedCommands.fetch_add(1, std::memory_order_relaxed);
        }
        break;
    }
    case Command::Kind::AddAt: {
        const TimerId queued = queue.addAt(c.base, c.fn, const_cast<void*>(c.context), c.user,
                                           c.priority, c.id);
        if (queued == 0) {
            droppedCommands.fetch_add(1, std::memory_order_relaxed);
        } else if (!aliasInsert(c.id, queued)) {
            queue.remove(queued);
            droppedCommands.fetch_add(1, std::memory_order_relaxed);
        }
        break;
    }
    case Command::Kind::Kill:
        killNow(c.id);
        break;
    case Command::Kind::Cancel:
        queue.removeContext(c.context, [this](TimerId alias) { aliasTake(alias); });
        break;
    }
}

std::uint64_t SampleClock::drainCommands() {
    Command c;
    std::uint64_t n = 0;
    while (commands.pop(c)) {
        carryOut(c);
        ++n;
    }
    const std::uint64_t done = commandsDone.load(std::memory_order_relaxed) + n;
    if (!onClockThread()) commandsDone.store(done, std::memory_order_release);
    return done;
}

void SampleClock::drainOffClockThread() {
    // Inside a callback the queue is left alone: commands are carried out only at the start of
    // a buffer, so a cancel is never carried out in the middle of a callback it concerns.
    if (!onClockThread()) drainCommands();
}

void SampleClock::fireDue(std::int64_t horizonEnd) {
    const std::int64_t start = rendered.load(std::memory_order_relaxed);
    const int rate = sampleRate();
    while (!queue.empty()) {
        const Nanos deadline = queue.nextDeadline();
        const std::int64_t frame = frameAt(deadline, rate);
        if (frame >= horizonEnd)
            break;
        TimerQueue::Due due;
        queue.popDue(deadline, due);
        if (frame < start)
            lateEvents.fetch_add(1, std::memory_order_relaxed);
        TimerId id = due.id;
        if (due.alias != 0) {
            id = due.alias;
            if (!due.periodic)
                aliasTake(due.alias);
        }
        CallbackScope scope(due.deadline);
        due.fn(due.context, id, due.user);
    }
}

bool SampleClock::holdForSynth(std::int64_t start) {
    if (synthGateOpen)
        return true;
    if (!audio.synthReady()) {
        heldForSynth = true;
        return false;
    }
    synthGateOpen = true;
    if (heldForSynth) {
        // What was armed while the SoundFont loaded counts from the first synth block of this
        // buffer, as if it had been armed now: the first step sounds, then the grid is exact.
        const std::int64_t block = Mixer::BlockFrames;
        queue.rebaseAll(nanosOfFrames((start + block - 1) / block * block, sampleRate()));
    }
    return true;
}

void SampleClock::process(float* out, int frames) {
    [[maybe_unused]] const bool concurrent = processing.exchange(true, std::memory_order_acquire);
    assert(!concurrent && "two threads drive one sample clock");
    const SampleClock* saved = tlsClock;
    tlsClock = this;
    const ThreadRole::AudioRenderScope role;
    // Other threads' commands take effect here only, before anything fires; their count is
    // published once the buffer's due events have fired (see cancelEvents).
    const std::uint64_t done = drainCommands();
    const std::int64_t start = rendered.load(std::memory_order_relaxed);
    const std::int64_t end = start + std::max(frames, 0);
    const std::int64_t next = std::max(horizon.load(std::memory_order_relaxed),
                                       end + LookaheadFrames);
    // Published before any event fires: a thread that sees an event's effects and then reads
    // the horizon stamps its own sends after that event.
    horizon.store(next, std::memory_order_seq_cst);
    if (holdForSynth(start)) {
        if (clockHook.load(std::memory_order_relaxed) != nullptr)
            callHook(start, next);
        fireDue(next);
    }
    commandsDone.store(done, std::memory_order_release);
    audio.render(out, frames);
    if (mixTap.load(std::memory_order_relaxed) != nullptr)
        feedTap(out, frames);
    rendered.store(end, std::memory_order_release);
    tlsClock = saved;
    processing.store(false, std::memory_order_release);
}

void SampleClock::feedTap(const float* out, int frames) {
    // Announce the use before reading the pointer (both sequentially consistent): detachTap()
    // clears the pointer and then waits while inTap is set, so either this buffer sees the
    // null pointer or detachTap() sees the flag and waits for the call to end.
    inTap.store(true, std::memory_order_seq_cst);
    if (MixTap* tap = mixTap.load(std::memory_order_seq_cst); tap != nullptr && frames > 0)
        tap->tapped(out, frames);
    inTap.store(false, std::memory_order_release);
}

bool SampleClock::attachTap(MixTap* tap) {
    assert(!insideProcess());
    MixTap* none = nullptr;
    return tap != nullptr && mixTap.compare_exchange_strong(none, tap, std::memory_order_seq_cst);
}

void SampleClock::detachTap() {
    assert(!insideProcess());
    mixTap.store(nullptr, std::memory_order_seq_cst);
    // A tapped() call still running ends within one buffer's copy; no next buffer is awaited.
    while (inTap.load(std::memory_order_seq_cst))
        std::this_thread::yield();
}

void SampleClock::attachDriver() {
    assert(!insideProcess());
    driverAttached.store(true, std::memory_order_release);
}

void SampleClock::detachDriver() {
    assert(!insideProcess());
    driverAttached.store(false, std::memory_order_release);
    drainCommands();
}

bool SampleClock::hasPending() {
    if (actsAtOnce()) drainOffClockThread();
    return !queue.empty();
}

void SampleClock::noteBufferHeardAt(Nanos wallTime) {
    const std::uint32_t s = heardSeq.load(std::memory_order_relaxed);
    heardSeq.store(s + 1, std::memory_order_relaxed);
    // Release stores keep the odd mark before them; the readers' acquire loads keep their
    // second look at the mark after them.
    heardFrame.store(rendered.load(std::memory_order_relaxed), std::memory_order_release);
    heardWall.store(wallTime, std::memory_order_release);
    heardSeq.store(s + 2, std::memory_order_release);
}

Nanos SampleClock::wallTimeOfFrame(std::int64_t frame) const {
    for (int tries = 0; tries < 16; ++tries) {
        const std::uint32_t s1 = heardSeq.load(std::memory_order_acquire);
        if (s1 == 0)
            break;
        if (s1 & 1u)
            continue;
        const std::int64_t f = heardFrame.load(std::memory_order_acquire);
        const Nanos wall = heardWall.load(std::memory_order_acquire);
        if (heardSeq.load(std::memory_order_relaxed) == s1)
            return wall + nanosOfFrames(frame - f, sampleRate());
    }
    return monotonicNow();
}

std::uint64_t SampleClock::droppedEventCount() const {
    return droppedCommands.load(std::memory_order_relaxed) + audio.droppedEvents();
}

} // namespace steploom
