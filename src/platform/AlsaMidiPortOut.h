// An ALSA sequencer output port (through RtMidi), as a MidiOut: each word is sent at once as
// one channel message; the time stamp is not used (an external device plays what it gets).
// Any thread may send. RtMidi's ALSA sender keeps per-port encoder state, so a small mutex
// serialises the sends; it is held only for the length of one send, never by the audio thread.
#pragma once

#include "platform/MidiOut.h"

#include <memory>
#include <mutex>
#include <string>

class RtMidiOut;

namespace steploom {

class AlsaMidiPortOut final : public MidiOut {
public:
    // Opens the ALSA sequencer output port listed as `index` under `name` (its name cut to
    // nameLength characters); when the ports have changed since, the first port of that name.
    // nullptr when there is no such port or it cannot be opened.
    static std::unique_ptr<AlsaMidiPortOut> open(unsigned index, const std::string& name,
                                                 std::size_t nameLength);
    ~AlsaMidiPortOut() override;

    void shortMsg(std::uint32_t word, Nanos when) override;
    void reset(Nanos when) override;

private:
    explicit AlsaMidiPortOut(std::unique_ptr<RtMidiOut> port);
    void send(const unsigned char* bytes, std::size_t size);

    std::unique_ptr<RtMidiOut> port;
    std::mutex sendMutex;
};

} // namespace steploom
