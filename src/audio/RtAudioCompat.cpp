/*
 * Gives callers one set of RtAudio calls whether the build uses RtAudio 6 (STEPLOOM_RTAUDIO6) or
 * RtAudio 5. The version 6 branch reads the returned RtAudioErrorType codes, and the version 5
 * branch catches RtAudioError and returns its message. open() comes first, openStream() before
 * startStream(), and closeStream() runs stopStream() itself. Fatal errors while a stream runs
 * reach the caller only through the atomic flag given to openStream().
 */
#include "audio/RtAudioCompat.h"

#include <algorithm>

namespace steploom::rtaudio {

namespace {

// An API missing from getCompiledApi's list is refused before any RtAudio object is built on it.
bool compiled(RtAudio::Api which) {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), which) != apis.end();
}

} // namespace

// A preferred rate of 0 means the device names none; 48000 is then tried before 44100. Example:
// rates {44100, 96000} give 44100, and {96000} alone gives fallback.
unsigned preferredRate(const RtAudio::DeviceInfo& info, unsigned fallback) {
    if (info.preferredSampleRate != 0) return info.preferredSampleRate;
    for (unsigned rate : {48000u, 44100u})
        if (std::find(info.sampleRates.begin(), info.sampleRates.end(), rate) !=
            info.sampleRates.end())
            return rate;
    return fallback;
}

#if defined(STEPLOOM_RTAUDIO6)

std::unique_ptr<RtAudio> open(RtAudio::Api which, std::string& why) {
    if (!compiled(which)) {
        why = "not built into this RtAudio";
        return nullptr;
    }
    // Errors come back as codes; the callback keeps RtAudio from printing them.
    auto audio = std::make_unique<RtAudio>(which, [](RtAudioErrorType, const std::string&) {});
    audio->showWarnings(false);
    // A compiled API with no devices counts as unusable, so a caller trying several APIs in turn
    // moves on to the next.
    if (audio->getDeviceIds().empty()) {
        why = "no device";
        return nullptr;
    }
    return audio;
}

std::vector<unsigned> deviceIds(RtAudio& audio) {
    return audio.getDeviceIds();
}

bool deviceInfo(RtAudio& audio, unsigned id, RtAudio::DeviceInfo& info) {
    info = audio.getDeviceInfo(id);
    // A description whose ID differs from the one asked, or whose name is empty, is taken as a
    // device that could not be probed.
    return info.ID == id && !info.name.empty();
}

std::string openStream(RtAudio& audio, RtAudio::StreamParameters* output,
                       RtAudio::StreamParameters* input, RtAudioFormat format, unsigned rate,
                       unsigned* bufferFrames, RtAudioCallback callback, void* user,
                       RtAudio::StreamOptions* options, std::atomic<bool>* failedFlag) {
    // Each open replaces the object's callback, so only the latest stream's flag is set, and that
    // flag must stay valid while the object can report errors.
    audio.setErrorCallback([failedFlag](RtAudioErrorType type, const std::string&) {
        if (failedFlag != nullptr && type != RTAUDIO_WARNING && type != RTAUDIO_NO_ERROR)
            failedFlag->store(true);
    });
    const RtAudioErrorType e =
        audio.openStream(output, input, format, rate, bufferFrames, callback, user, options);
    // A warning still counts as success, and an empty error text becomes a generic reason, because
    // an empty return means success to the caller.
    if (e == RTAUDIO_NO_ERROR || e == RTAUDIO_WARNING) return {};
    const std::string text = audio.getErrorText();
    return text.empty() ? "the stream could not be opened" : text;
}

std::string startStream(RtAudio& audio) {
    const RtAudioErrorType e = audio.startStream();
    if (e == RTAUDIO_NO_ERROR || e == RTAUDIO_WARNING) return {};
    const std::string text = audio.getErrorText();
    return text.empty() ? "the stream could not be started" : text;
}

void stopStream(RtAudio& audio) {
    if (audio.isStreamRunning()) audio.stopStream();
}

void closeStream(RtAudio& audio) {
    stopStream(audio);
    if (audio.isStreamOpen()) audio.closeStream();
}

#else

namespace {
// RtAudio 5's error function carries no user data; one output stream reports at a time.
std::atomic<std::atomic<bool>*> failedTarget{nullptr};

void onStreamError(RtAudioError::Type type, const std::string&) {
    if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
    if (std::atomic<bool>* flag = failedTarget.load()) flag->store(true);
}

void ignoreError(RtAudioError::Type, const std::string&) {}
} // namespace

std::unique_ptr<RtAudio> open(RtAudio::Api which, std::string& why) {
    if (!compiled(which)) {
        why = "not built into this RtAudio";
        return nullptr;
    }
    // Both the constructor and getDeviceCount can throw; either failure leaves the exception's
    // message in why.
    try {
        auto audio = std::make_unique<RtAudio>(which);
        audio->showWarnings(false);
        if (audio->getDeviceCount() > 0) return audio;
        why = "no device";
    } catch (const RtAudioError& e) {
        why = e.getMessage();
    }
    return nullptr;
}

std::vector<unsigned> deviceIds(RtAudio& audio) {
    std::vector<unsigned> ids;
    try {
        // Version 5 ids are the indices 0..count-1; if getDeviceCount throws, the list comes back
        // empty.
        for (unsigned i = 0, n = audio.getDeviceCount(); i < n; ++i)
            ids.push_back(i);
    } catch (const RtAudioError&) {
    }
    return ids;
}

bool deviceInfo(RtAudio& audio, unsigned id, RtAudio::DeviceInfo& info) {
    try {
        info = audio.getDeviceInfo(id);
        return info.probed;
    } catch (const RtAudioError&) {
        return false;
    }
}

std::string openStream(RtAudio& audio, RtAudio::StreamParameters* output,
                       RtAudio::StreamParameters* input, RtAudioFormat format, unsigned rate,
                       unsigned* bufferFrames, RtAudioCallback callback, void* user,
                       RtAudio::StreamOptions* options, std::atomic<bool>* failedFlag) {
    // With a flag, it becomes the one global target onStreamError sets; without one, the stream
    // gets ignoreError and failedTarget keeps its earlier value.
    if (failedFlag != nullptr) failedTarget.store(failedFlag);
    try {
        audio.openStream(output, input, format, rate, bufferFrames, callback, user, options,
                         failedFlag != nullptr ? &onStreamError : &ignoreError);
        return {};
    } catch (const RtAudioError& e) {
        return e.getMessage();
    }
}

std::string startStream(RtAudio& audio) {
    try {
        audio.startStream();
        return {};
    } catch (const RtAudioError& e) {
        return e.getMessage();
    }
}

void stopStream(RtAudio& audio) {
    try {
        if (audio.isStreamRunning()) audio.stopStream();
    } catch (const RtAudioError&) {
    }
}

void closeStream(RtAudio& audio) {
    stopStream(audio);
    try {
        if (audio.isStreamOpen()) audio.closeStream();
    } catch (const RtAudioError&) {
    }
}

#endif

} // namespace steploom::rtaudio
