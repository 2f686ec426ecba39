// The RIFF structure of a WAV sample as the wave slots need it: CheckWaveFile finds the
// "WAVE" form, its "fmt " record and its "data" chunk, and tells what it missed. The sample
// frames themselves are decoded by SampleDecoder. Sizes stored in the file are never trusted:
// every chunk walk and every read is bounded by the file's real length. Any thread; the
// functions keep no state.
#pragma once

#include <QString>

#include <cstdint>

class QIODevice;

namespace steploom {

struct WaveFile {
    static constexpr int FormatRecordSize = 22; // read from the start of "fmt "
    static constexpr std::uint16_t FormatPcm = 1;
    static constexpr std::uint16_t FormatFloat = 3;
    static constexpr std::uint16_t FormatExtensible = 0xFFFE; // PCM or float named by a GUID

    // The wave format record.
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;

    std::int64_t riffOffset = 0;    // where the "RIFF" chunk starts (chunks may precede it)
    std::int64_t dataOffset = 0;    // first byte of the "data" chunk's contents
    std::uint32_t dataSize = 0;     // size the "data" chunk declares
    std::int64_t dataAvailable = 0; // bytes of it the file really holds

    static bool acceptedTag(std::uint16_t tag) {
        return tag == FormatPcm || tag == FormatFloat || tag == FormatExtensible;
    }
};

// What the check came to, in the order of its steps.
enum class WaveCheck {
    Passed,
    NotWave,        // no RIFF chunk of form "WAVE"
    NoFormat,       // no "fmt " chunk
    FormatCutShort, // fewer than 22 bytes from the start of "fmt "
    Compressed,     // a format tag other than PCM, float or extensible
    NoData,         // no "data" chunk after "fmt ", or an empty one
};

// Passed for a RIFF "WAVE" file whose "fmt " record (22 bytes readable from the chunk's start,
// the read is not limited to the chunk) has format tag 1 (PCM), 3 (float) or 0xFFFE
// (extensible), followed by a non-empty "data" chunk; `wave` then holds the file's values.
WaveCheck CheckWaveStructure(QIODevice& device, WaveFile& wave);
bool CheckWaveData(QIODevice& device, WaveFile& wave);
bool CheckWaveFile(const QString& path, WaveFile* wave = nullptr);

} // namespace steploom
