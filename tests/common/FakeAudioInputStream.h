// A microphone for tests: says whether there is an input device, which steps fail, and feeds
// the sink from the test's own thread when asked (push), as a capture thread would.
#pragma once

#include "audio/AudioInputStream.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace steploom::test {

class FakeAudioInputStream final : public AudioInputStream {
public:
    bool hasDevice = true;
    bool refuseFormat = false;
    bool failStart = false;
    bool failStop = false;
    bool failClose = false;
    bool running = false;
    bool opened = false;
    std::vector<std::string> calls;

    bool open() override {
        calls.push_back("open");
        opened = hasDevice;
        return hasDevice;
    }
    bool configure(int channels, int bits, int rate, AudioInputSink& s) override {
        calls.push_back("configure " + std::to_string(channels) + " " + std::to_string(bits) + " " +
                        std::to_string(rate));
        if (!opened || refuseFormat) return false;
        sink = &s;
        return true;
    }
    bool start() override {
        calls.push_back("start");
        running = sink != nullptr && !failStart;
        return running;
    }
    bool stop() override {
        calls.push_back("stop");
        if (failStop) return false;
        running = false;
        return true;
    }
    bool close() override {
        calls.push_back("close");
        running = false;
        opened = false;
        sink = nullptr;
        return !failClose;
    }

    // Delivers frames (interleaved stereo) while running, in blocks of `block` frames.
    void push(const std::vector<std::int16_t>& frames, int block = 441) {
        const auto total = static_cast<int>(frames.size() / 2);
        for (int at = 0; running && sink != nullptr && at < total; at += block) {
            const int n = std::min(block, total - at);
            sink->captured(frames.data() + 2 * at, n);
        }
    }

    // A stereo sine (left and right at different levels) of `frames` frames.
    static std::vector<std::int16_t> sine(int frames, double hz = 440.0) {
        std::vector<std::int16_t> out(2 * static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            const double v = std::sin(2 * M_PI * hz * i / 44100.0);
            out[2 * i] = static_cast<std::int16_t>(std::lround(20000 * v));
            out[2 * i + 1] = static_cast<std::int16_t>(std::lround(-9000 * v));
        }
        return out;
    }

private:
    AudioInputSink* sink = nullptr;
};

} // namespace steploom::test
