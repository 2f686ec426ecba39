/*
 * Plays float stereo through the RtAudio API that Server selects, creating the RtAudio object on
 * first use and keeping it. start() picks the device, settles the rate with the SampleClock, opens
 * the stream and attaches itself as the clock's driver. Each callback then checks the buffer's
 * timing, records when the buffer will be heard and lets the clock render it. failed() reads the
 * atomics that the callback and RtAudio's error report write, and fail() and stop() both close the
 * stream and release the clock.
 */
#include "audio/RtAudioOutput.h"

#include "audio/RtAudioCompat.h"
#include "audio/SampleClock.h"

#include <RtAudio.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace steploom {

namespace {

int renderCallback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus status,
                   void* user) {
    // RtAudio's underflow status bit becomes the underflow argument.
    static_cast<RtAudioOutput*>(user)->callback(static_cast<float*>(output), frames,
                                                (status & RTAUDIO_OUTPUT_UNDERFLOW) != 0);
    return 0;
}

// Alsa, and any value outside the enum, map to LINUX_ALSA.
RtAudio::Api apiOf(RtAudioOutput::Server server) {
    switch (server) {
    case RtAudioOutput::Server::Jack:
        return RtAudio::UNIX_JACK;
    case RtAudioOutput::Server::Pulse:
        return RtAudio::LINUX_PULSE;
    case RtAudioOutput::Server::Alsa:
        break;
    }
    return RtAudio::LINUX_ALSA;
}

} // namespace

// The request is clamped to 16..8192, so 4 becomes 16 and 10000 becomes 8192. requestedFrames
// keeps the clamped request for reopened(), while bufferFrames takes whatever openStream settles
// on.
RtAudioOutput::RtAudioOutput(Server server, std::string device, int bufferFrames)
    : server(server), device(std::move(device)),
      requestedFrames(std::clamp(bufferFrames, 16, 8192)),
      bufferFrames(static_cast<unsigned>(requestedFrames)) {
    // Asking a JACK library about devices must never start a JACK server.
    setenv("JACK_NO_START_SERVER", "1", 0);
}

RtAudioOutput::~RtAudioOutput() {
    stop();
}

std::unique_ptr<AudioOutput> RtAudioOutput::reopened() const {
    return std::make_unique<RtAudioOutput>(server, device, requestedFrames);
}

// The open is tried once only; a failure is not retried, and apiTrouble keeps the reason for
// start().
RtAudio* RtAudioOutput::api() {
    if (!chosen) {
        chosen = true;
        audio = rtaudio::open(apiOf(server), apiTrouble);
    }
    return audio.get();
}

std::string RtAudioOutput::kind() const {
    return kindOf(apiOf(server));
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
    return a == nullptr ? 0 : static_cast<int>(rtaudio::deviceIds(*a).size());
}

// For example, a 256-frame buffer plus a reported stream latency of 512 gives 768 frames.
int RtAudioOutput::latencyFrames() const {
    return static_cast<int>(bufferFrames) + static_cast<int>(streamLatency);
}

// Always returns false, so start() can return fail(...) directly. The clock is detached only when
// driven, which covers failures that happen before attachDriver.
bool RtAudioOutput::fail(std::string why) {
    reason = std::move(why);
    running.store(false);
    if (audio) rtaudio::closeStream(*audio);
    if (clock != nullptr && clock->driven()) clock->detachDriver();
    clock = nullptr;
    return false;
}

bool RtAudioOutput::start(SampleClock& c) {
    RtAudio* a = api();
    if (a == nullptr) return fail(apiTrouble.empty() ? "no device" : apiTrouble);
    if (a->isStreamOpen()) return false;
    reason.clear();
    // The named device (the first whose name holds the text), else the default one.
    unsigned id = a->getDefaultOutputDevice();
    RtAudio::DeviceInfo info;
    // With no name asked, only the default device is probed. Otherwise the first listed device
    // with two or more output channels whose name contains the text wins; for example, "Out"
    // matches "Line Out 2".
    bool found = device.empty() && rtaudio::deviceInfo(*a, id, info);
    if (!device.empty()) {
        for (unsigned each : rtaudio::deviceIds(*a)) {
            if (rtaudio::deviceInfo(*a, each, info) && info.outputChannels >= 2 &&
                info.name.find(device) != std::string::npos) {
                id = each;
                found = true;
                break;
            }
        }
        if (!found) return fail("no device named " + device);
    }
    if (!found) return fail("the default device cannot be probed");
    // The device's own rate while the clock may still take it, else the clock's.
    rate = c.sampleRate();
    // setSampleRate accepts a new rate only while the clock is undriven at position 0. For
    // example, a fresh clock at 44100 with a device preferring 48000 switches to 48000 if the
    // mixer accepts it.
    if (!c.driven() && c.position() == 0) {
        const int preferred = static_cast<int>(rtaudio::preferredRate(info, 0));
        if (preferred > 0 && c.setSampleRate(preferred)) rate = preferred;
    }
    RtAudio::StreamParameters params;
    params.deviceId = id;
    params.nChannels = 2;
    params.firstChannel = 0;
    RtAudio::StreamOptions options;
    options.streamName = "StepLoom";
    options.flags = RTAUDIO_SCHEDULE_REALTIME | RTAUDIO_MINIMIZE_LATENCY;
    options.priority = 20;
    // Cleared so that an error left over from an earlier stream does not count against this one.
    streamError.store(false);
    clock = &c;
    bufferFrames = static_cast<unsigned>(requestedFrames);
    if (std::string why =
            rtaudio::openStream(*a, &params, nullptr, RTAUDIO_FLOAT32, static_cast<unsigned>(rate),
                                &bufferFrames, &renderCallback, this, &options, &streamError);
        !why.empty())
        return fail(why);
    streamLatency = a->getStreamLatency();
    // The device plays on from one callback for as long as its queued buffers last.
    const auto buffers = static_cast<std::int64_t>(std::max(2u, options.numberOfBuffers));
    meter.reset();
    // For example, 2 buffers of 256 frames at 48000 Hz allow 512 frames, about 10.7 ms, between
    // callbacks.
    meter.setAllowance(nanosOfFrames(buffers * bufferFrames, rate));
    c.attachDriver();
    // startFrame and lastCallback are set before the stream starts, so failed() measures playing
    // time from this point and does not test the two-second gap against an old timestamp.
    startFrame = c.position();
    lastCallback.store(monotonicNow());
    running.store(true);
    if (std::string why = rtaudio::startStream(*a); !why.empty()) return fail(why);
    return true;
}

void RtAudioOutput::callback(float* out, unsigned frames, bool underflow) {
    const Nanos now = monotonicNow();
    lastCallback.store(now, std::memory_order_relaxed);
    if (meter.late(now) || underflow) clock->countUnderrun();
    // The buffer's first frame is heard after latencyFrames at rate; for example, 768 frames at
    // 48000 Hz is 16 ms after now.
    clock->noteBufferHeardAt(now + nanosOfFrames(latencyFrames(), rate));
    clock->process(out, static_cast<int>(frames));
}

bool RtAudioOutput::failed() const {
    // An output that is stopped or was never started never reports failure, while an error from
    // RtAudio counts at once.
    if (!running.load()) return false;
    if (streamError.load()) return true;
    // A server may hold back its first requests for over a second while it fills its own
    // buffer; only a stream that has been playing and then stops asking for two seconds is
    // taken for dead.
    const bool playing = clock != nullptr && clock->position() - startFrame > 2 * rate;
    // For example, at 48000 Hz the clock must be more than 96000 frames past startFrame.
    return playing &&
           monotonicNow() - lastCallback.load(std::memory_order_relaxed) > 2 * NanosPerSecond;
}

void RtAudioOutput::stop() {
    if (!audio) return;
    // running is cleared first, so failed() stops checking while the stream closes.
    running.store(false);
    rtaudio::closeStream(*audio);
    if (clock != nullptr) {
        clock->detachDriver();
        clock = nullptr;
    }
}

} // namespace steploom
