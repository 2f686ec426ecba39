// Writes interleaved float stereo at 44100 Hz as a WAV file, PCM 16-bit stereo 44100 Hz (the
// format of the song recording and of `steploom render`). Samples are clipped to -1..1. The
// header's sizes are written by finish() (or the destructor). One thread at a time.
// PcmSample16 is the one float -> 16-bit conversion of the program: `steploom render` and the
// song window's recording (MixRecorder, on the audio thread) both use it, so they write the
// same samples for the same mix.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace steploom {

// A mix sample as 16-bit PCM: clipped to -1..1, scaled by 32767, rounded to nearest.
// Allocates nothing (safe on the audio thread).
inline std::int16_t PcmSample16(float v) {
    return static_cast<std::int16_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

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
    // Takes over a stream already open for writing at its start (a private temporary file) and
    // writes a header; the stream is closed by finish(). False when the header cannot be
    // written (the stream is then closed).
    bool adopt(std::FILE* stream);
    bool isOpen() const { return file != nullptr; }
    // Appends frames; false once a write has failed.
    bool write(const float* interleavedStereo, std::int64_t frames);
    // Appends frames already converted by PcmSample16; false once a write has failed.
    bool writePcm(const std::int16_t* interleavedStereo, std::int64_t frames);
    // Completes the header and closes the file; false when any write failed.
    bool finish();
    std::int64_t framesWritten() const { return frames; }

private:
    bool writeHeader(std::uint32_t dataBytes);
    template <typename SampleAt>
    bool writeFrames(std::int64_t count, SampleAt sampleAt);

    std::FILE* file = nullptr;
    std::int64_t frames = 0;
    bool failed = false;
};

// Writes mono PCM 16-bit samples at `sampleRate` as a whole WAV file, replacing any file of
// that name (a short sample such as the demo's clap); false when it cannot be written.
bool WriteMonoWav(const std::string& path, int sampleRate, const std::vector<std::int16_t>& samples);

} // namespace steploom
