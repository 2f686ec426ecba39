// The MIDI output through the program's JACK port "StepLoom Out", connected to one JACK
// destination port (or to none: other programs connect to "StepLoom Out" themselves). Words go
// out at the frame they are heard (JackMidiClient). open/destruction on the UI thread; sends
// from any thread.
#pragma once

#include "midi/MidiOut.h"

#include <memory>
#include <string>

namespace steploom {

class JackMidiClient;
class SampleClock;

class JackMidiPortOut final : public MidiOut {
public:
    // `destination` is the full name of a JACK port, or empty for the own port alone. nullptr
    // without a JACK server, or when the destination cannot be connected.
    static std::unique_ptr<JackMidiPortOut> open(const std::string& destination,
                                                 const SampleClock* clock);
    ~JackMidiPortOut() override;

    void shortMsg(std::uint32_t word, Nanos when) override;
    void reset(Nanos when) override;

private:
    JackMidiPortOut(std::shared_ptr<JackMidiClient> client, std::string destination)
        : client(std::move(client)), destination(std::move(destination)) {}
    std::shared_ptr<JackMidiClient> client;
    std::string destination;
};

} // namespace steploom
