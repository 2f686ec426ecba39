// The sound card through RtAudio: ALSA (the program's own JackAudioOutput and PulseAudioOutput
// serve those servers), or the server the constructor names. The stream is float stereo at the
// device's preferred rate (48000 or 44100 Hz) while the clock has never run, else at the
// clock's rate, with the --buffer size (256 frames by default), and asks for real-time
// scheduling; its callback drives the SampleClock, so what the sequencer sends is placed on
// exact frames whatever the callbacks' timing. A callback that comes later than the device's
// buffers allow, or one the device flags as an underflow, counts as an underrun.
// The differences between RtAudio 5 and 6 stay in RtAudioCompat.
// UI thread; the clock runs on RtAudio's callback thread.
#pragma once

#include "audio/AudioOutput.h"
#include "audio/DeviceTiming.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class RtAudio;

namespace steploom {

class RtAudioOutput final : public AudioOutput {
public:
    enum class Server { Jack, Pulse, Alsa };

    RtAudioOutput(Server server = Server::Alsa, std::string device = {},
                  int bufferFrames = DefaultBufferFrames);
    ~RtAudioOutput() override;

    int deviceCount() override;
    bool start(SampleClock& clock) override;
    void stop() override;
    bool failed() const override;
    std::string failure() const override { return reason; }
    std::unique_ptr<AudioOutput> reopened() const override;
    std::string kind() const override;
    int latencyFrames() const override;
    int sampleRate() const override { return rate; }

    // Audio thread: one buffer.
    void callback(float* out, unsigned frames, bool underflow);

    // "jack", "pulse" or "alsa" for an RtAudio API number, else "none".
    static std::string kindOf(int rtAudioApi);

private:
    RtAudio* api();
    bool fail(std::string why);

    const Server server;
    const std::string device;
    const int requestedFrames;
    std::unique_ptr<RtAudio> audio;
    std::string apiTrouble;
    bool chosen = false;
    unsigned bufferFrames;
    int rate = 44100;
    long streamLatency = 0;
    std::int64_t startFrame = 0;
    SampleClock* clock = nullptr;
    std::string reason;
    LateCallbackMeter meter; // callback thread only
    std::atomic<bool> streamError{false};
    std::atomic<long long> lastCallback{0};
    std::atomic<bool> running{false};
};

} // namespace steploom
