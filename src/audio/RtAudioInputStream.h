// The default sound input through RtAudio: JACK when a JACK server is running (never starts
// one), else PulseAudio (PipeWire's pulse server included), else ALSA. 16-bit interleaved
// frames arrive on RtAudio's callback thread. UI thread (see AudioInputStream).
#pragma once

#include "audio/AudioInputStream.h"

#include <memory>
#include <string>

class RtAudio;

namespace steploom {

class RtAudioInputStream final : public AudioInputStream {
public:
    RtAudioInputStream();
    ~RtAudioInputStream() override;

    bool open() override;
    bool configure(int channels, int bitsPerSample, int sampleRate, AudioInputSink& sink) override;
    bool start() override;
    bool stop() override;
    bool close() override;

    // "jack", "pulse", "alsa" once opened, else "none".
    std::string kind() const;
    // Capture thread.
    void deliver(const std::int16_t* frames, unsigned count);

private:
    std::unique_ptr<RtAudio> audio;
    unsigned device = 0;
    int api = 0;
    AudioInputSink* sink = nullptr;
};

} // namespace steploom
