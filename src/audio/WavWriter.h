// Writes interleaved float stereo as a WAV file, PCM 16-bit stereo at the writer's rate (44100
// Hz unless told otherwise: the format of the song recording and of `steploom render`). Samples
// are clipped to -1..1. The header's sizes are written by finish() (or the destructor). One
// thread at a time.
//
// A file opened by name is written under a private temporary name beside it and takes the name
// only once finish() has completed it (see ReplacementFile): the old file stays whole until then.
//
// The RIFF sizes are 32-bit, so a file holds at most MaxDataBytes of sound (about 6 h 45 min at
// 44100 Hz). A write beyond that writes nothing more, returns false and sets full(): the file
// is then complete up to the limit, and the caller says it was cut, never that it was saved.
// PcmSample16 is the one float -> 16-bit conversion of the program: `steploom render` and the
// song window's recording (MixRecorder, on the audio thread) both use it, so they write the
// same samples for the same mix.
#pragma once

#include "system/ReplaceFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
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
    static constexpr int HeaderBytes = 44;
    // The most sound bytes a file can hold (whole frames).
    static constexpr std::int64_t MaxDataBytes =
        (std::int64_t{0xFFFFFFFF} - HeaderBytes) / (Channels * 2) * (Channels * 2);

    // `sampleRate`: the rate the header states (the clock's rate). `maxDataBytes`: the limit of
    // sound bytes (lower only in tests).
    explicit WavWriter(int sampleRate = SampleRate, std::int64_t maxDataBytes = MaxDataBytes);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // The rate the header of the next file states.
    void setSampleRate(int rate) { rate_ = rate; }
    int sampleRate() const { return rate_; }

    // Starts a file that will replace `path` once finished, and writes a header; false when it
    // cannot be created.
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
    // Completes the header and closes the file (a file opened by name then takes its name);
    // false when any write failed. A full() file is complete: finish() answers true.
    bool finish();
    // Closes the file without completing it; a file opened by name is removed and the file of
    // that name left as it was.
    void discard();
    std::int64_t framesWritten() const { return frames; }
    // A write went beyond MaxDataBytes: the file ends there.
    bool full() const { return reachedLimit; }

private:
    bool writeHeader(std::uint32_t dataBytes);
    template <typename SampleAt>
    bool writeFrames(std::int64_t count, SampleAt sampleAt);

    int rate_;
    std::int64_t maxFrames;
    std::FILE* file = nullptr;
    std::unique_ptr<ReplacementFile> replacement;
    std::int64_t frames = 0;
    bool failed = false;
    bool reachedLimit = false;
};

// Writes mono PCM 16-bit samples at `sampleRate` as a whole WAV file, replacing any file of
// that name once complete (a short sample such as the demo's clap); false when it cannot be
// written.
bool WriteMonoWav(const std::string& path, int sampleRate,
                  const std::vector<std::int16_t>& samples);

} // namespace steploom
