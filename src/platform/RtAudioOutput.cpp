#include "platform/RtAudioOutput.h"

#include "platform/AudioEngine.h"

#include <RtAudio.h>

#include <chrono>
#include <vector>

namespace steploom {

namespace {

Nanos monotonicNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int renderCallback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus,
                   void* user) {
    static_cast<AudioEngine*>(user)->render(static_cast<float*>(output), static_cast<int>(frames),
                                            monotonicNow());
    return 0;
}

bool compiled(RtAudio::Api which) {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    for (RtAudio::Api a : apis)
        if (a == which)
            return true;
    return false;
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

RtAudioOutput::RtAudioOutput() = default;

RtAudioOutput::~RtAudioOutput() { stop(); }

RtAudio* RtAudioOutput::api() {
    if (!chosen) {
        chosen = true;
        audio = openApi(RtAudio::LINUX_PULSE);
        if (!audio)
            audio = openApi(RtAudio::LINUX_ALSA);
    }
    return audio.get();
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

Nanos RtAudioOutput::suggestedLatency() const {
    const std::int64_t frames = bufferFrames + AudioEngine::BlockFrames;
    return frames * 1'000'000'000 / AudioEngine::SampleRate + 5 * NanosPerMs;
}

bool RtAudioOutput::start(AudioEngine& engine) {
    RtAudio* a = api();
    if (a == nullptr)
        return false;
    try {
        if (a->isStreamOpen())
            return false;
        RtAudio::StreamParameters params;
        params.deviceId = a->getDefaultOutputDevice();
        params.nChannels = 2;
        params.firstChannel = 0;
        RtAudio::StreamOptions options;
        options.streamName = "StepLoom";
        bufferFrames = DefaultBufferFrames;
        a->openStream(&params, nullptr, RTAUDIO_FLOAT32, AudioEngine::SampleRate, &bufferFrames,
                      &renderCallback, &engine, &options);
        engine.setLatency(suggestedLatency());
        a->startStream();
        return true;
    } catch (const RtAudioError&) {
        try {
            if (a->isStreamOpen())
                a->closeStream();
        } catch (const RtAudioError&) {
        }
        return false;
    }
}

void RtAudioOutput::stop() {
    if (!audio)
        return;
    try {
        if (audio->isStreamRunning())
            audio->stopStream();
        if (audio->isStreamOpen())
            audio->closeStream();
    } catch (const RtAudioError&) {
    }
}

} // namespace steploom
