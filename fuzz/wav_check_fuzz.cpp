// Fuzzes the WAV check: the RIFF chunk walk and the format record.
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
        wave.dataAvailable <= 0 || wave.riffOffset < 0 || wave.riffOffset >= wave.dataOffset ||
        !WaveFile::acceptedTag(wave.formatTag))
        __builtin_trap();
    return 0;
}
