// The microphone: an input stream of 16-bit stereo frames delivered on the stream's own thread
// (the capture thread). Implementations: RtAudioInputStream (the default input of JACK,
// PulseAudio or ALSA, chosen like the output), and fakes in tests.
//
// Threads: open/configure/start/stop/close on the UI thread; the sink's captured() runs on the
// capture thread between start() and the return of stop() or close(), and must not touch Qt,
// lock or wait.
#pragma once

#include <cstdint>

namespace steploom {

class AudioInputSink {
public:
    // Capture thread: `frames` interleaved frames of `channels` 16-bit samples.
    virtual void captured(const std::int16_t* interleaved, int frames) = 0;

protected:
    ~AudioInputSink() = default;
};

class AudioInputStream {
public:
    virtual ~AudioInputStream() = default;
    // Finds the default input device; false when there is none.
    virtual bool open() = 0;
    // Opens the stream on that device in this format, feeding `sink`; false when the device
    // refuses it.
    virtual bool configure(int channels, int bitsPerSample, int sampleRate,
                           AudioInputSink& sink) = 0;
    // Starts / stops delivering; false on failure.
    virtual bool start() = 0;
    virtual bool stop() = 0;
    // Ends the stream and releases the device; false on failure. No call of the sink follows.
    virtual bool close() = 0;
};

} // namespace steploom
