// Decodes a sample file for a wave slot with libsndfile: WAV (PCM, float or extensible, 8, 16,
// 24 or 32 bits), FLAC, Ogg Vorbis and AIFF. The sound comes out as the 16-bit PCM a sound
// buffer takes, at the file's own rate; more than two channels are mixed down to stereo. A
// WAV file passes CheckWaveStructure first, so what that check refuses stays refused. A refusal
// says why, as the second line of the slot's message. libsndfile reads through its virtual I/O
// from any QIODevice (a file, or bytes in memory), never beyond the device's real size, and a
// sound is never decoded past MaxSeconds or MaxSampleBytes however long the file says it is.
// UI thread (decoding is done before a sample reaches the audio engine); keeps no state.
#pragma once

#include "audio/SoundBuffers.h"

#include <QString>

#include <cstdint>
#include <string>

class QIODevice;

namespace steploom {

struct SampleDecodeResult {
    enum class Outcome {
        Decoded,
        Unreadable,  // missing, or not a readable file
        Unsupported, // a sound the slots do not play
        Damaged,     // a known kind of file whose contents do not hold together
    };
    Outcome outcome = Outcome::Decoded;
    std::string detail; // what is unsupported or damaged ("6 channels of 64-bit float")

    bool ok() const { return outcome == Outcome::Decoded; }
    // "unsupported format: ..." or "file is damaged: ..."; empty when decoded or unreadable.
    std::string reasonLine() const;
};

struct SampleDecoder {
    static constexpr int MaxSeconds = 600;
    // The decoded 16-bit sound of one slot is never larger than this.
    static constexpr std::int64_t MaxSampleBytes = 256 * 1024 * 1024;
    static constexpr int MaxChannels = 64;
    static constexpr int MaxRate = 384000;

    static SampleDecodeResult decode(QIODevice& device, PcmSound& sound);
    static SampleDecodeResult decodeFile(const QString& path, PcmSound& sound);
};

} // namespace steploom
