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
} // namespace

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
        return std::unique_ptr<AlsaMidiPortOut>(new AlsaMidiPortOut(std::move(port), clock));
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

AlsaMidiPortOut::AlsaMidiPortOut(std::unique_ptr<RtMidiOut> port, const SampleClock* clock)
    : port(std::move(port)), clock(clock) {
    sem_init(&wake, 0, 0);
    thread = std::thread([this] { run(); });
}

AlsaMidiPortOut::~AlsaMidiPortOut() {
    quit.store(true);
    sem_post(&wake);
    thread.join();
    sem_destroy(&wake);
    try {
        port->closePort();
    } catch (const RtMidiError&) {
    }
}

void AlsaMidiPortOut::shortMsg(std::uint32_t word, Nanos when) {
    enqueue({when, word, false});
}

void AlsaMidiPortOut::reset(Nanos when) {
    enqueue({when, 0, true});
}

void AlsaMidiPortOut::enqueue(const Item& item) {
    if (!queue.push(item)) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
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
    Item item{};
    bool holding = false;
    while (!quit.load(std::memory_order_relaxed)) {
        if (!holding)
            holding = queue.pop(item);
        if (!holding) {
            idle.exchange(true, std::memory_order_seq_cst);
            holding = queue.pop(item);
            if (holding) {
                idle.store(false, std::memory_order_relaxed);
            } else {
                while (sem_wait(&wake) != 0 && errno == EINTR) {
                }
                continue;
            }
        }
        const Nanos due = clock ? clock->wallTimeOfFrame(frameAt(item.when, clock->sampleRate())) : 0;
        const Nanos now = monotonicNow();
        if (due > now) {
            // Words are queued in time order, so the head waits for its moment.
            waitUntil(std::min(due, now + LongestWait));
            continue;
        }
        sendNow(item);
        holding = false;
    }
    // Whatever is left (a reset sent at exit) goes out at once.
    if (holding)
        sendNow(item);
    while (queue.pop(item))
        sendNow(item);
}

void AlsaMidiPortOut::sendNow(const Item& item) {
    if (item.reset) {
        for (unsigned char channel = 0; channel < 16; ++channel) {
            const unsigned char notesOff[3] = {static_cast<unsigned char>(0xB0 | channel), 123, 0};
            const unsigned char soundOff[3] = {static_cast<unsigned char>(0xB0 | channel), 120, 0};
            send(notesOff, 3);
            send(soundOff, 3);
        }
        return;
    }
    const std::uint32_t word = item.word;
    const auto status = static_cast<unsigned char>(word & 0xFF);
    if (status >= 0xF8) {
        send(&status, 1); // real-time: the MIDI clock, Start, Stop
        return;
    }
    if (status < 0x80 || status >= 0xF0)
        return; // not a channel message
    const unsigned char bytes[3] = {status, static_cast<unsigned char>((word >> 8) & 0x7F),
                                    static_cast<unsigned char>((word >> 16) & 0x7F)};
    const int kind = status & 0xF0;
    send(bytes, kind == 0xC0 || kind == 0xD0 ? 2 : 3);
}

void AlsaMidiPortOut::send(const unsigned char* bytes, std::size_t size) {
    try {
        port->sendMessage(bytes, size);
    } catch (const RtMidiError&) {
    }
}

} // namespace steploom
