// The sound card through RtAudio: PulseAudio when a server answers (PipeWire included), else
// ALSA directly; never JACK. The stream is float stereo 44100 Hz with a fixed buffer, and the
// engine's latency is set to that buffer plus a margin, so events stamped on the timer clock
// land on exact frames whatever the callback jitter.
// UI thread; the engine renders on RtAudio's callback thread.
#pragma once

#include "platform/AudioOutput.h"

#include <memory>

class RtAudio;

namespace steploom {

class RtAudioOutput final : public AudioOutput {
public:
    static constexpr unsigned DefaultBufferFrames = 512;

    RtAudioOutput();
    ~RtAudioOutput() override;

    int deviceCount() override;
    bool start(AudioEngine& engine) override;
    void stop() override;
    // The stream's buffer, one synth block and 5 ms for callback jitter.
    Nanos suggestedLatency() const override;

private:
    RtAudio* api();

    std::unique_ptr<RtAudio> audio;
    bool chosen = false;
    unsigned bufferFrames = DefaultBufferFrames;
};

} // namespace steploom
