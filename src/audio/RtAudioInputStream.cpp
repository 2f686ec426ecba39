/*
 * Captures 16-bit sound from the first RtAudio API, tried in the order JACK, PulseAudio, ALSA,
 * whose default input device has input channels. open() picks the API and device, configure()
 * opens a stream and records the sink, start() and stop() run the stream, and close() drops the
 * RtAudio object. Each captured buffer passes through deliver() to the sink. configure() needs
 * open() first, and start() needs a configured stream.
 */
#include "audio/RtAudioInputStream.h"

#include "audio/RtAudioCompat.h"
#include "audio/RtAudioOutput.h"

#include <RtAudio.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace steploom {

namespace {

// A buffer without input data is skipped; returning 0 keeps RtAudio's stream running.
int inputCallback(void*, void* input, unsigned int frames, double, RtAudioStreamStatus,
                  void* user) {
    if (input != nullptr)
        static_cast<RtAudioInputStream*>(user)->deliver(static_cast<const std::int16_t*>(input),
                                                        frames);
    return 0;
}

// An RtAudio on `which` with a usable default input device.
std::unique_ptr<RtAudio> openInputApi(RtAudio::Api which, unsigned& device) {
    std::string why;
    auto audio = rtaudio::open(which, why);
    if (!audio) return nullptr;
    // Only the API's default input device is considered; if it has no input channels or cannot be
    // probed, the whole API is given up.
    device = audio->getDefaultInputDevice();
    RtAudio::DeviceInfo info;
    if (rtaudio::deviceInfo(*audio, device, info) && info.inputChannels > 0) return audio;
    return nullptr;
}

} // namespace

// The final 0 keeps any value already set in the environment.
RtAudioInputStream::RtAudioInputStream() {
    // Asking a JACK library about devices must never start a JACK server.
    setenv("JACK_NO_START_SERVER", "1", 0);
}

RtAudioInputStream::~RtAudioInputStream() {
    close();
}

std::string RtAudioInputStream::kind() const {
    return RtAudioOutput::kindOf(api);
}

bool RtAudioInputStream::open() {
    close();
    for (RtAudio::Api a : {RtAudio::UNIX_JACK, RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA}) {
        audio = openInputApi(a, device);
        if (audio) {
            api = a;
            return true;
        }
    }
    // When no API works, api is reset to 0, so kind() reports none.
    api = 0;
    return false;
}

bool RtAudioInputStream::configure(int channels, int bitsPerSample, int sampleRate,
                                   AudioInputSink& s) {
    // Only 16-bit mono or stereo is accepted, matching the RTAUDIO_SINT16 stream.
    if (!audio || bitsPerSample != 16 || channels < 1 || channels > 2 || sampleRate <= 0)
        return false;
    {
        rtaudio::closeStream(*audio);
        RtAudio::StreamParameters params;
        params.deviceId = device;
        params.nChannels = static_cast<unsigned>(channels);
        params.firstChannel = 0;
        RtAudio::StreamOptions options;
        options.streamName = "StepLoom capture";
        unsigned bufferFrames = 1024;
        // sink is set before the stream opens and cleared if opening fails. No failure flag is
        // passed, so errors during capture are not reported.
        sink = &s;
        if (rtaudio::openStream(*audio, nullptr, &params, RTAUDIO_SINT16,
                                static_cast<unsigned>(sampleRate), &bufferFrames, &inputCallback,
                                this, &options, nullptr)
                .empty())
            return true;
        sink = nullptr;
        return false;
    }
}

void RtAudioInputStream::deliver(const std::int16_t* frames, unsigned count) {
    if (sink != nullptr) sink->captured(frames, static_cast<int>(count));
}

bool RtAudioInputStream::start() {
    if (!audio) return false;
    if (!audio->isStreamOpen()) return false;
    // A stream that is already running counts as started.
    return audio->isStreamRunning() || rtaudio::startStream(*audio).empty();
}

bool RtAudioInputStream::stop() {
    if (!audio) return false;
    rtaudio::stopStream(*audio);
    return !audio->isStreamRunning();
}

bool RtAudioInputStream::close() {
    if (!audio) return true;
    rtaudio::closeStream(*audio);
    // Success is read before the reset, from whether the stream really closed.
    const bool ok = !audio->isStreamOpen();
    audio.reset();
    sink = nullptr;
    api = 0;
    return ok;
}

} // namespace steploom
