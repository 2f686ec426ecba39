#include "midi/MidiOutHandle.h"

#include "system/ThreadRole.h"

#include <thread>

namespace steploom {

MidiOutHandle::~MidiOutHandle() { detach(); }

void MidiOutHandle::send(std::uint32_t word, Nanos when) {
    inFlight.fetch_add(1, std::memory_order_seq_cst);
    if (MidiOut* out = current.load(std::memory_order_seq_cst))
        out->shortMsg(word, when);
    inFlight.fetch_sub(1, std::memory_order_release);
}

void MidiOutHandle::reset(Nanos when) {
    inFlight.fetch_add(1, std::memory_order_seq_cst);
    if (MidiOut* out = current.load(std::memory_order_seq_cst))
        out->reset(when);
    inFlight.fetch_sub(1, std::memory_order_release);
}

void MidiOutHandle::attach(std::unique_ptr<MidiOut> device) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    detach();
    current.store(device.release(), std::memory_order_seq_cst);
}

std::unique_ptr<MidiOut> MidiOutHandle::detach() {
    // It may wait for a sender, and the audio thread is one.
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    MidiOut* old = current.exchange(nullptr, std::memory_order_seq_cst);
    if (old == nullptr)
        return nullptr;
    // A sender that loaded `old` has raised inFlight before loading; wait for it to finish.
    // Sequentially consistent, like the sender's increment and load: with acquire alone this
    // load could miss a sender that has already read `old`.
    while (inFlight.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    return std::unique_ptr<MidiOut>(old);
}

} // namespace steploom
