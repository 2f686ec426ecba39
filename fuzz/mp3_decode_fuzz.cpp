// Fuzzes the MP3 decoding of background music files through libmpg123 from memory: the input
// is the file. Whatever it holds, the decoder must return, and a sound it accepts must be
// stereo at 44100 Hz within -1..1 and no longer than the decoder's limit.
#include "audio/Mp3Decoder.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace steploom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MusicSound sound;
    std::string why;
    if (!Mp3Decoder::decode(data, size, sound, &why)) {
        if (!sound.stereo.empty() || why.empty()) __builtin_trap();
        return 0;
    }
    if (sound.stereo.empty() || sound.stereo.size() % 2 != 0 ||
        sound.frames() > static_cast<std::size_t>(Mp3Decoder::MaxSeconds) * 44100u * 6u)
        __builtin_trap();
    for (float v : sound.stereo)
        if (!(v >= -1.0f && v <= 1.0f)) __builtin_trap();
    return 0;
}
