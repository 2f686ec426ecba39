#include "midi/AlsaMidiPortOut.h"

#include "audio/FrameTime.h"
#include "audio/SampleClock.h"

#include <RtMidi.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace steploom {

namespace {
// RtMidi reports send failures through this instead of throwing; a failed send is dropped.
void ignoreError(RtMidiError::Type, const std::string&, void*) {}

class RtMidiWire final : public AlsaMidiWire {
public:
    explicit RtMidiWire(std::unique_ptr<RtMidiOut> p) : port(std::move(p)) {}
    ~RtMidiWire() override {
        try {
            port->closePort();
        } catch (const RtMidiError&) {
        }
    }
    void send(const std::uint8_t* bytes, std::size_t size) override {
        try {
            port->sendMessage(bytes, size);
        } catch (const RtMidiError&) {
        }
    }

private:
    std::unique_ptr<RtMidiOut> port;
};
} // namespace

std::unique_ptr<AlsaMidiPortOut> AlsaMidiPortOut::overWire(std::unique_ptr<AlsaMidiWire> wire,
                                                           const SampleClock* clock) {
    return std::unique_ptr<AlsaMidiPortOut>(new AlsaMidiPortOut(std::move(wire), clock));
}

std::unique_ptr<AlsaMidiPortOut> AlsaMidiPortOut::open(unsigned index, const std::string& name,
                                                       std::size_t nameLength,
                                                       const SampleClock* clock) {
    try {
        auto port = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "StepLoom");
        const unsigned count = port->getPortCount();
        auto matches = [&](unsigned i) {
            return port->getPortName(i).substr(0, nameLength) == name;
        };
        if (index >= count || !matches(index)) {
            index = 0;
            while (index < count && !matches(index))
                ++index;
            if (index >= count)
                return nullptr;
        }
        port->openPort(index, "StepLoom Output");
        port->setErrorCallback(&ignoreError, nullptr);
        return overWire(std::make_unique<RtMidiWire>(std::move(port)), clock);
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

AlsaMidiPortOut::AlsaMidiPortOut(std::unique_ptr<AlsaMidiWire> port, const SampleClock* clock)
    : TimedMidiPort(clock), port(std::move(port)) {
    sem_init(&wake, 0, 0);
    thread = std::thread([this] { run(); });
}

AlsaMidiPortOut::~AlsaMidiPortOut() {
    quit.store(true);
    sem_post(&wake);
    thread.join();
    sem_destroy(&wake);
}

void AlsaMidiPortOut::shortMsg(std::uint32_t word, Nanos when) {
    if (pushWord(word, when)) wakeThread();
}

void AlsaMidiPortOut::reset(Nanos when) {
    if (pushReset(when)) wakeThread();
}

void AlsaMidiPortOut::wakeThread() {
    // Pairs with the exchange in run(): the two exchanges on `idle` are ordered one way or the
    // other, so either the thread sees this word before it sleeps, or this sender sees it idle
    // and wakes it (a wake-up it did not need only makes it look at the queue once more).
    if (idle.exchange(false, std::memory_order_seq_cst))
        sem_post(&wake); // async-signal-safe: never blocks or locks
}

void AlsaMidiPortOut::waitUntil(Nanos wallTime) {
    const timespec until{static_cast<time_t>(wallTime / NanosPerSecond),
                         static_cast<long>(wallTime % NanosPerSecond)};
    while (sem_clockwait(&wake, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
    }
}

void AlsaMidiPortOut::run() {
    // The clock's estimate of when a frame is heard moves a little with every buffer: a long
    // wait looks at it again after this long.
    constexpr Nanos LongestWait = 10 * NanosPerMs;
    while (!quit.load(std::memory_order_relaxed)) {
        const Item* item = head();
        if (!item) {
            idle.exchange(true, std::memory_order_seq_cst);
            item = head();
            if (item) {
                idle.store(false, std::memory_order_relaxed);
            } else {
                while (sem_wait(&wake) != 0 && errno == EINTR) {
                }
                continue;
            }
        }
        const Nanos due = clock ? clock->wallTimeOfFrame(frameOf(*item)) : 0;
        const Nanos now = monotonicNow();
        if (due > now) {
            // Words are queued in time order, so the head waits for its moment.
            waitUntil(std::min(due, now + LongestWait));
            continue;
        }
        sendNow(*item);
        sent();
    }
    // Whatever is left (a reset sent at exit) goes out at once.
    while (const Item* item = head()) {
        sendNow(*item);
        sent();
    }
}

void AlsaMidiPortOut::sendNow(const Item& item) {
    messagesOf(item,
               [this](const std::uint8_t* bytes, std::size_t size) { port->send(bytes, size); });
}

} // namespace steploom
