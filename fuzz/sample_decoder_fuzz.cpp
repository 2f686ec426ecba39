// Fuzzes the decoding of a sample file for a wave slot: the WAV check and libsndfile reading
// WAV, FLAC, Ogg Vorbis and AIFF from memory through its virtual I/O.
#include "files/SampleDecoder.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

using namespace steploom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QBuffer device;
    device.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!device.open(QIODevice::ReadOnly)) return 0;
    PcmSound sound;
    const SampleDecodeResult result = SampleDecoder::decode(device, sound);
    if (!result.ok()) {
        // A readable input is refused with a reason.
        if (result.reasonLine().empty()) __builtin_trap();
        return 0;
    }
    // What a slot gets is what a sound buffer takes, within the limits.
    const std::size_t frameBytes = static_cast<std::size_t>(sound.channels) * 2;
    if ((sound.channels != 1 && sound.channels != 2) || sound.bitsPerSample != 16 ||
        sound.data.empty() || sound.data.size() % frameBytes != 0 ||
        static_cast<std::int64_t>(sound.data.size()) > SampleDecoder::MaxSampleBytes ||
        sound.data.size() / frameBytes >
            static_cast<std::size_t>(sound.sampleRate) * SampleDecoder::MaxSeconds ||
        sound.sampleRate < 1 || sound.sampleRate > SampleDecoder::MaxRate)
        __builtin_trap();
    return 0;
}
