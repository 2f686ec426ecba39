// Writes interleaved float stereo at 44100 Hz as a WAV file, PCM 16-bit stereo 44100 Hz (the
// format of the song recording and of `steploom render`). Samples are clipped to -1..1. The
// header's sizes are written by finish() (or the destructor). One thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace steploom {

class WavWriter {
public:
    static constexpr int SampleRate = 44100;
    static constexpr int Channels = 2;

    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (replaces) the file and writes a header; false when it cannot be created.
    bool open(const std::string& path);
    bool isOpen() const { return file != nullptr; }
    // Appends frames; false once a write has failed.
    bool write(const float* interleavedStereo, std::int64_t frames);
    // Completes the header and closes the file; false when any write failed.
    bool finish();
    std::int64_t framesWritten() const { return frames; }

private:
    bool writeHeader(std::uint32_t dataBytes);

    std::FILE* file = nullptr;
    std::int64_t frames = 0;
    bool failed = false;
};

// Writes mono PCM 16-bit samples at `sampleRate` as a whole WAV file, replacing any file of
// that name (a short sample such as the demo's clap); false when it cannot be written.
bool WriteMonoWav(const std::string& path, int sampleRate, const std::vector<std::int16_t>& samples);

} // namespace steploom
