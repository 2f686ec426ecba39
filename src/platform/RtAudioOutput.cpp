#include "platform/RtAudioOutput.h"

#include "platform/FrameTime.h"
#include "platform/SampleClock.h"

#include <RtAudio.h>

#include <algorithm>
#include <cstdlib>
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
    if (!compiled(which))
        return nullptr;
    try {
        auto audio = std::make_unique<RtAudio>(which);
        audio->showWarnings(false);
        if (audio->getDeviceCount() > 0)
            return audio;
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

RtAudioOutput::~RtAudioOutput() { stop(); }

RtAudio* RtAudioOutput::api() {
    if (chosen)
        return audio.get();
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
    switch (chosenApi) {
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
    if (a == nullptr)
        return 0;
    try {
        return static_cast<int>(a->getDeviceCount());
    } catch (const RtAudioError&) {
        return 0;
    }
}

int RtAudioOutput::latencyFrames() const {
    return static_cast<int>(bufferFrames) + static_cast<int>(streamLatency);
}

unsigned RtAudioOutput::outputDevice() {
    if (device.empty())
        return audio->getDefaultOutputDevice();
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
    if (a == nullptr)
        return false;
    try {
        if (a->isStreamOpen())
            return false;
        RtAudio::StreamParameters params;
        params.deviceId = outputDevice();
        params.nChannels = 2;
        params.firstChannel = 0;
        RtAudio::StreamOptions options;
        options.streamName = "StepLoom";
        options.flags = RTAUDIO_SCHEDULE_REALTIME | RTAUDIO_MINIMIZE_LATENCY;
        options.priority = 20;
        streamError.store(false);
        clock = &c;
        a->openStream(&params, nullptr, RTAUDIO_FLOAT32, static_cast<unsigned>(FramesPerSecond),
                      &bufferFrames, &renderCallback, this, &options, &onStreamError);
        streamLatency = a->getStreamLatency();
        c.attachDriver();
        lastCallback.store(monotonicNow());
        running.store(true);
        a->startStream();
        return true;
    } catch (const RtAudioError&) {
        running.store(false);
        try {
            if (a->isStreamOpen())
                a->closeStream();
        } catch (const RtAudioError&) {
        }
        if (clock != nullptr && clock->driven())
            clock->detachDriver();
        clock = nullptr;
        return false;
    }
}

void RtAudioOutput::callback(float* out, unsigned frames, bool underflow) {
    const Nanos now = monotonicNow();
    lastCallback.store(now, std::memory_order_relaxed);
    if (underflow)
        clock->countUnderrun();
    clock->noteBufferHeardAt(now + nanosOfFrames(latencyFrames()));
    clock->process(out, static_cast<int>(frames));
}

bool RtAudioOutput::failed() const {
    if (!running.load())
        return false;
    return streamError.load() ||
           monotonicNow() - lastCallback.load(std::memory_order_relaxed) > NanosPerSecond;
}

void RtAudioOutput::stop() {
    if (!audio)
        return;
    running.store(false);
    try {
        if (audio->isStreamRunning())
            audio->stopStream();
    } catch (const RtAudioError&) {
    }
    try {
        if (audio->isStreamOpen())
            audio->closeStream();
    } catch (const RtAudioError&) {
    }
    if (clock != nullptr) {
        clock->detachDriver();
        clock = nullptr;
    }
}

} // namespace steploom
