// The engine's `MidiOut`: the currently open device, shared by the UI thread, the sequencer
// and the release slots. Sending to a closed handle does nothing. attach/detach run on the UI
// thread; detach waits (briefly) until no other thread is inside a send to the old device,
// so a device is never destroyed under a sender. Senders never wait.
#pragma once

#include "midi/MidiOut.h"

#include <atomic>
#include <memory>

namespace steploom {

class MidiOutHandle {
public:
    MidiOutHandle() = default;
    ~MidiOutHandle();
    MidiOutHandle(const MidiOutHandle&) = delete;
    MidiOutHandle& operator=(const MidiOutHandle&) = delete;

    void send(std::uint32_t word, Nanos when);
    void reset(Nanos when);

    // Replaces the open device (closing any previous one).
    void attach(std::unique_ptr<MidiOut> device);
    // Closes the device: returns it to the caller once no thread is sending to it.
    std::unique_ptr<MidiOut> detach();
    bool isOpen() const { return current.load(std::memory_order_acquire) != nullptr; }

private:
    std::atomic<MidiOut*> current{nullptr};
    std::atomic<int> inFlight{0};
};

} // namespace steploom
