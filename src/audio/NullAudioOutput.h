// An output that discards the mix, paced in real time like a sound card (--audio=null): the
// program runs, times and sounds exactly as with a card, only silently.
// UI thread; the mix is rendered on the output's own thread.
#pragma once

#include "audio/PacedAudioOutput.h"

namespace steploom {

class NullAudioOutput final : public PacedAudioOutput {
public:
    using PacedAudioOutput::PacedAudioOutput;
    ~NullAudioOutput() override { stopThread(); }
    std::string kind() const override { return "null"; }

protected:
    void consume(const float*, int) override {}
};

} // namespace steploom
