// Fuzzes the WAV check and the reading of the sample frames for a sound buffer.
#include "files/WaveFile.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

using namespace steploom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QBuffer device;
    device.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!device.open(QIODevice::ReadOnly)) return 0;
    WaveFile wave;
    if (!CheckWaveData(device, wave)) return 0;
    // Everything the check reports lies inside the input.
    if (wave.dataOffset + wave.dataAvailable > static_cast<std::int64_t>(size) ||
        wave.dataAvailable <= 0 || wave.formatTag != WaveFile::FormatPcm)
        __builtin_trap();
    PcmSound sound;
    if (ReadWaveSound(device, wave, sound) && sound.data.size() > size) __builtin_trap();
    return 0;
}
