// The RIFF structure of a WAV sample as the wave slots need it: CheckWaveFile finds the
// "WAVE" form, its "fmt " record and its "data" chunk; ReadWaveSound reads the sample frames
// into a PcmSound for a sound buffer. Sizes stored in the file are never trusted: every chunk
// walk and every read is bounded by the file's real length, and nothing is allocated beyond
// what the file holds. Any thread; the functions keep no state.
#pragma once

#include "platform/SoundBuffers.h"

#include <QString>

#include <cstdint>

class QIODevice;

namespace steploom {

struct WaveFile {
    static constexpr int FormatRecordSize = 22; // read from the start of "fmt "
    static constexpr std::uint16_t FormatPcm = 1;
    // Sample data larger than this is not loaded into a slot (about 25 minutes of CD audio).
    static constexpr std::int64_t MaxSampleBytes = 256 * 1024 * 1024;

    // The wave format record.
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;

    std::int64_t dataOffset = 0;    // first byte of the "data" chunk's contents
    std::uint32_t dataSize = 0;     // size the "data" chunk declares
    std::int64_t dataAvailable = 0; // bytes of it the file really holds
};

// True for a RIFF "WAVE" file with a PCM "fmt " record (22 bytes readable from the chunk's
// start, the read is not limited to the chunk) followed by a non-empty "data" chunk; `wave`
// then holds the file's values.
bool CheckWaveFile(const QString& path, WaveFile* wave = nullptr);
bool CheckWaveData(QIODevice& device, WaveFile& wave);

// Reads the checked file's sample frames. False when the device cannot be read or the format
// is not one a sound buffer plays: 1 or 2 channels of 8, 16, 24 or 32-bit PCM (24 and 32-bit
// are reduced to 16-bit). A data chunk cut short by the end of the file gives what is there.
bool ReadWaveSound(const QString& path, const WaveFile& wave, PcmSound& sound);
bool ReadWaveSound(QIODevice& device, const WaveFile& wave, PcmSound& sound);

} // namespace steploom
