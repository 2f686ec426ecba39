// The program's one WAV writer, built on libsndfile: the song recording, the WAV audio output,
// `steploom render`, the microphone capture and short samples such as the demo's clap are all
// written by it. It writes PCM 16-bit at the writer's rate (44100 Hz unless told otherwise),
// stereo unless told otherwise; float samples are clipped to -1..1. The header's sizes are
// written by finish() (or the destructor). One thread at a time: the thread that writes.
//
// A file opened by name is written under a private temporary name beside it and takes the name
// only once finish() has completed it (see ReplacementFile): the old file stays whole until then.
//
// Size. A file whose sound stays within RiffMaxDataBytes (about 6 h 45 min of stereo at 44100
// Hz) is a plain RIFF/WAVE file with the classic 44-byte header that libsndfile writes for PCM.
// The RIFF sizes are 32-bit, so a longer file is completed as RF64 (EBU Tech 3306: a "ds64"
// chunk holds the 64-bit sizes; libsndfile reads it back): long recordings and renders no
// longer stop at the WAV size limit. The switch costs nothing while the file is written;
// finish() then moves the sound 36 bytes on, once, to make room for the larger header, so
// finishing a file past that size takes about as long as copying it. Files within the plain
// size keep exactly the bytes they always had.
//
// MaxDataBytes is the most sound a file takes at all (no practical limit). A write beyond it
// writes nothing more, returns false and sets full(): the file is then complete up to the limit,
// and the caller says it was cut, never that it was saved. Tests lower both limits.
//
// PcmSample16 is the one float -> 16-bit conversion of the program: `steploom render` and the
// song window's recording (MixRecorder, on the audio thread) both use it, so they write the
// same samples for the same mix.
#pragma once

#include "system/ReplaceFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;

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
    // The header of a plain WAV file, and of an RF64 file (the 36 bytes of "ds64" more).
    static constexpr int HeaderBytes = 44;
    static constexpr int Rf64HeaderBytes = 80;
    // The most sound bytes a plain RIFF/WAVE file holds (whole stereo frames, so whole mono
    // frames too): beyond it the file is completed as RF64.
    static constexpr std::int64_t RiffMaxDataBytes =
        (std::int64_t{0xFFFFFFFF} - HeaderBytes) / (Channels * 2) * (Channels * 2);
    // The most sound bytes a file takes (whole frames): far beyond any disk.
    static constexpr std::int64_t MaxDataBytes =
        std::numeric_limits<std::int64_t>::max() / 2 / (Channels * 2) * (Channels * 2);

    // `sampleRate`: the rate the header states (the clock's rate). `maxDataBytes`: the most
    // sound bytes a file takes; `riffMaxDataBytes`: the most a plain WAV file takes before it
    // becomes RF64 (both lower only in tests).
    explicit WavWriter(int sampleRate = SampleRate, std::int64_t maxDataBytes = MaxDataBytes,
                       std::int64_t riffMaxDataBytes = RiffMaxDataBytes);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // The rate the header of the next file states.
    void setSampleRate(int rate) { rate_ = rate; }
    int sampleRate() const { return rate_; }
    // The channels of the next file: 2 (interleaved stereo, the default) or 1.
    void setChannels(int channels) { channels_ = channels == 1 ? 1 : 2; }
    int channels() const { return channels_; }

    // Starts a file that will replace `path` once finished, and writes a header; false when it
    // cannot be created.
    bool open(const std::string& path);
    // Takes over a stream already open for reading and writing at its start (a private
    // temporary file) and writes a header; the stream is closed by finish(). False when the
    // header cannot be written (the stream is then closed).
    bool adopt(std::FILE* stream);
    bool isOpen() const { return file != nullptr; }
    // Appends frames (interleaved when stereo); false once a write has failed.
    bool write(const float* interleaved, std::int64_t frames);
    // Appends frames already converted by PcmSample16; false once a write has failed.
    bool writePcm(const std::int16_t* interleaved, std::int64_t frames);
    // Completes the header and closes the file (a file opened by name then takes its name);
    // false when any write failed. A full() file is complete: finish() answers true.
    bool finish();
    // Closes the file without completing it; a file opened by name is removed and the file of
    // that name left as it was.
    void discard();
    std::int64_t framesWritten() const { return frames; }
    // A write went beyond MaxDataBytes: the file ends there.
    bool full() const { return reachedLimit; }
    // The sound has passed RiffMaxDataBytes: finish() completes the file as RF64.
    bool isRf64() const { return rf64; }

private:
    template <typename SampleAt>
    bool writeFrames(std::int64_t count, SampleAt sampleAt);
    bool writeRaw(std::int64_t firstFrame, const std::int16_t* samples, std::int64_t count);
    bool closeSndfile();
    bool completeRf64();

    int rate_;
    int channels_ = Channels;
    const std::int64_t maxDataBytes;
    const std::int64_t riffMaxDataBytes;
    std::int64_t maxFrames = 0;
    std::int64_t riffFrames = 0;
    std::FILE* file = nullptr;
    sf_private_tag* sound = nullptr; // libsndfile's handle while the file is plain WAV
    std::unique_ptr<ReplacementFile> replacement;
    std::int64_t frames = 0;
    bool failed = false;
    bool reachedLimit = false;
    bool rf64 = false;
};

// Writes mono PCM 16-bit samples at `sampleRate` as a whole WAV file, replacing any file of
// that name once complete (a short sample such as the demo's clap); false when it cannot be
// written.
bool WriteMonoWav(const std::string& path, int sampleRate,
                  const std::vector<std::int16_t>& samples);

} // namespace steploom
