// Writes a stereo mix as an audio file of one of the export formats: WAV PCM 16-bit (through
// WavWriter, so the bytes are those of every other WAV the program writes), WAV PCM 24-bit, or
// FLAC 16-bit or 24-bit (libsndfile). Float samples are clipped to -1..1 and rounded to the
// nearest step of the format.
//
// The file is written under a private temporary name beside its target and takes its name only
// in finish(); discard() (or the destructor of a writer that was not finished) removes it, so a
// cancelled or failed export leaves no partial file and any older file of that name whole.
//
// One thread at a time, never the audio thread (file I/O).
#pragma once

#include "audio/WavWriter.h"
#include "system/ReplaceFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;

namespace steploom {

enum class AudioFileFormat { Wav16, Wav24, Flac16, Flac24 };

class AudioFileWriter {
public:
    AudioFileWriter(AudioFileFormat format, int sampleRate);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Starts the file that will replace `path`; false when the folder refuses it.
    bool open(const std::string& path);
    // Appends interleaved stereo frames; false once a write has failed.
    bool write(const float* interleavedStereo, std::int64_t frames);
    // Completes the file and gives it its name; false (nothing left behind) on any failure.
    bool finish();
    // Removes the unfinished file; the target stays as it was.
    void discard();

    std::int64_t framesWritten() const { return frames; }

    // ".wav" or ".flac".
    static const char* extension(AudioFileFormat format);
    static int bitsOf(AudioFileFormat format);
    static bool isFlac(AudioFileFormat format) {
        return format == AudioFileFormat::Flac16 || format == AudioFileFormat::Flac24;
    }

private:
    void closeAll();

    const AudioFileFormat format;
    const int rate;
    std::unique_ptr<WavWriter> wav; // Wav16
    std::unique_ptr<ReplacementFile> replacement;
    std::FILE* stream = nullptr;
    sf_private_tag* sound = nullptr;
    std::vector<std::int16_t> shorts;
    std::vector<std::int32_t> ints;
    std::int64_t frames = 0;
    bool failed = false;
};

} // namespace steploom
