// The sound card through RtAudio. Automatic choice: JACK when a JACK server is running (never
// starts one), else PulseAudio (PipeWire's pulse server included), else ALSA; or the server the
// --audio option names. The stream is float stereo 44100 Hz with the --buffer size (256 frames
// by default) and asks for real-time scheduling; its callback drives the SampleClock, so what
// the sequencer sends is placed on exact frames whatever the callbacks' timing. PulseAudio is
// asked (PULSE_LATENCY_MSEC) to hold about four buffers, at least 40 ms.
// UI thread; the clock runs on RtAudio's callback thread.
#pragma once

#include "platform/AudioOutput.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class RtAudio;

namespace steploom {

class RtAudioOutput final : public AudioOutput {
public:
    enum class Server { Auto, Jack, Pulse, Alsa };

    RtAudioOutput(Server server = Server::Auto, std::string device = {},
                  int bufferFrames = DefaultBufferFrames);
    ~RtAudioOutput() override;

    int deviceCount() override;
    bool start(SampleClock& clock) override;
    void stop() override;
    bool failed() const override;
    std::string kind() const override;
    int latencyFrames() const override;
    int sampleRate() const override { return rate; }

    // Audio thread: one buffer.
    void callback(float* out, unsigned frames, bool underflow);

    // "jack", "pulse" or "alsa" for an RtAudio API number, else "none".
    static std::string kindOf(int rtAudioApi);

private:
    RtAudio* api();
    unsigned outputDevice();
    int pulseLatencyMs() const;

    const Server server;
    const std::string device;
    std::unique_ptr<RtAudio> audio;
    int chosenApi = 0;
    bool chosen = false;
    unsigned bufferFrames;
    int rate = 44100;
    long streamLatency = 0;
    int serverFrames = 0; // what the sound server holds beyond our buffer (PulseAudio)
    std::int64_t startFrame = 0;
    SampleClock* clock = nullptr;
    std::atomic<long long> lastCallback{0};
    std::atomic<bool> running{false};
};

} // namespace steploom
