#include "platform/RtAudioOutput.h"

#include "platform/FrameTime.h"
#include "platform/SampleClock.h"

#include <RtAudio.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace steploom {

namespace {

// Set by RtAudio's error callback (which carries no user data; one stream runs at a time).
std::atomic<bool> streamError{false};

void onStreamError(RtAudioError::Type type, const std::string&) {
    if (type != RtAudioError::WARNING && type != RtAudioError::DEBUG_WARNING)
        streamError.store(true);
}

int renderCallback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus status,
                   void* user) {
    static_cast<RtAudioOutput*>(user)->callback(static_cast<float*>(output), frames,
                                                (status & RTAUDIO_OUTPUT_UNDERFLOW) != 0);
    return 0;
}

bool compiled(RtAudio::Api which) {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), which) != apis.end();
}

// An RtAudio on `which` when it is built in and sees at least one device.
std::unique_ptr<RtAudio> openApi(RtAudio::Api which) {
    if (!compiled(which)) return nullptr;
    try {
        auto audio = std::make_unique<RtAudio>(which);
        audio->showWarnings(false);
        if (audio->getDeviceCount() > 0) return audio;
    } catch (const RtAudioError&) {
    }
    return nullptr;
}

} // namespace

RtAudioOutput::RtAudioOutput(Server server, std::string device, int bufferFrames)
    : server(server), device(std::move(device)),
      bufferFrames(static_cast<unsigned>(std::clamp(bufferFrames, 16, 8192))) {
    // Asking a JACK library about devices must never start a JACK server.
    setenv("JACK_NO_START_SERVER", "1", 0);
}

int RtAudioOutput::pulseLatencyMs() const {
    // RtAudio opens PulseAudio streams without buffer attributes, so the server would hold
    // about 200 ms of sound: far too late for a piano key. The client library takes the
    // target from this variable instead; a few buffers absorb the server's wake-ups.
    const auto bufferMs = static_cast<int>(bufferFrames * 1000 / static_cast<unsigned>(rate)) + 1;
    return std::max(40, 4 * bufferMs);
}

RtAudioOutput::~RtAudioOutput() {
    stop();
}

RtAudio* RtAudioOutput::api() {
    if (chosen) return audio.get();
    chosen = true;
    std::vector<RtAudio::Api> order;
    switch (server) {
    case Server::Auto:
        order = {RtAudio::UNIX_JACK, RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA};
        break;
    case Server::Jack:
        order = {RtAudio::UNIX_JACK};
        break;
    case Server::Pulse:
        order = {RtAudio::LINUX_PULSE};
        break;
    case Server::Alsa:
        order = {RtAudio::LINUX_ALSA};
        break;
    }
    for (RtAudio::Api a : order) {
        audio = openApi(a);
        if (audio) {
            chosenApi = a;
            break;
        }
    }
    return audio.get();
}

std::string RtAudioOutput::kind() const {
    return kindOf(chosenApi);
}

std::string RtAudioOutput::kindOf(int rtAudioApi) {
    switch (rtAudioApi) {
    case RtAudio::UNIX_JACK:
        return "jack";
    case RtAudio::LINUX_PULSE:
        return "pulse";
    case RtAudio::LINUX_ALSA:
        return "alsa";
    default:
        return "none";
    }
}

int RtAudioOutput::deviceCount() {
    RtAudio* a = api();
    if (a == nullptr) return 0;
    try {
        return static_cast<int>(a->getDeviceCount());
    } catch (const RtAudioError&) {
        return 0;
    }
}

int RtAudioOutput::latencyFrames() const {
    return static_cast<int>(bufferFrames) + static_cast<int>(streamLatency) + serverFrames;
}

unsigned RtAudioOutput::outputDevice() {
    if (device.empty()) return audio->getDefaultOutputDevice();
    const unsigned count = audio->getDeviceCount();
    for (unsigned i = 0; i < count; ++i) {
        const RtAudio::DeviceInfo info = audio->getDeviceInfo(i);
        if (info.probed && info.outputChannels >= 2 && info.name.find(device) != std::string::npos)
            return i;
    }
    throw RtAudioError("no such device", RtAudioError::INVALID_DEVICE);
}

bool RtAudioOutput::start(SampleClock& c) {
    RtAudio* a = api();
    if (a == nullptr) return false;
    rate = c.sampleRate();
    try {
        if (a->isStreamOpen()) return false;
        RtAudio::StreamParameters params;
        params.deviceId = outputDevice();
        params.nChannels = 2;
        params.firstChannel = 0;
        RtAudio::StreamOptions options;
        options.streamName = "StepLoom";
        options.flags = RTAUDIO_SCHEDULE_REALTIME | RTAUDIO_MINIMIZE_LATENCY;
        options.priority = 20;
        streamError.store(false);
        if (chosenApi == RtAudio::LINUX_PULSE) {
            // An explicit PULSE_LATENCY_MSEC from the user wins.
            setenv("PULSE_LATENCY_MSEC", std::to_string(pulseLatencyMs()).c_str(), 0);
            const char* chosen = getenv("PULSE_LATENCY_MSEC");
            serverFrames = static_cast<int>(std::atol(chosen) * rate / 1000);
        }
        clock = &c;
        a->openStream(&params, nullptr, RTAUDIO_FLOAT32, static_cast<unsigned>(rate),
                      &bufferFrames, &renderCallback, this, &options, &onStreamError);
        streamLatency = a->getStreamLatency();
        c.attachDriver();
        startFrame = c.position();
        lastCallback.store(monotonicNow());
        running.store(true);
        a->startStream();
        return true;
    } catch (const RtAudioError&) {
        running.store(false);
        try {
            if (a->isStreamOpen()) a->closeStream();
        } catch (const RtAudioError&) {
        }
        if (clock != nullptr && clock->driven()) clock->detachDriver();
        clock = nullptr;
        return false;
    }
}

void RtAudioOutput::callback(float* out, unsigned frames, bool underflow) {
    const Nanos now = monotonicNow();
    lastCallback.store(now, std::memory_order_relaxed);
    if (underflow) clock->countUnderrun();
    clock->noteBufferHeardAt(now + nanosOfFrames(latencyFrames(), rate));
    clock->process(out, static_cast<int>(frames));
}

bool RtAudioOutput::failed() const {
    if (!running.load()) return false;
    if (streamError.load()) return true;
    // A server may hold back its first requests for over a second while it fills its own
    // buffer; only a stream that has been playing and then stops asking for two seconds is
    // taken for dead.
    const bool playing = clock != nullptr && clock->position() - startFrame > 2 * rate;
    return playing &&
           monotonicNow() - lastCallback.load(std::memory_order_relaxed) > 2 * NanosPerSecond;
}

void RtAudioOutput::stop() {
    if (!audio) return;
    running.store(false);
    try {
        if (audio->isStreamRunning()) audio->stopStream();
    } catch (const RtAudioError&) {
    }
    try {
        if (audio->isStreamOpen()) audio->closeStream();
    } catch (const RtAudioError&) {
    }
    if (clock != nullptr) {
        clock->detachDriver();
        clock = nullptr;
    }
}

} // namespace steploom
