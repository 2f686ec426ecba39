// Decodes an MP3 file held in memory with libmpg123 into music for the engine (stereo float,
// resampled to 44100 Hz). Damaged frames are skipped as libmpg123 resyncs; a stream that yields
// no sound at all is refused. At most MaxSeconds are decoded. Keeps no state; any thread but
// the audio thread.
#pragma once

#include "audio/MusicSound.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace steploom {

struct Mp3Decoder {
    static constexpr int MaxSeconds = 600;
    static constexpr std::size_t MaxFileBytes = 256u * 1024u * 1024u;

    // True with `out` filled when the bytes hold MP3 sound; else false and `error` says why.
    static bool decode(const std::uint8_t* data, std::size_t size, MusicSound& out,
                       std::string* error = nullptr);
    // The same for a file.
    static bool decodeFile(const std::string& path, MusicSound& out, std::string* error = nullptr);
};

} // namespace steploom
