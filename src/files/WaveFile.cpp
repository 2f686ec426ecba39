#include "files/WaveFile.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>

namespace steploom {

namespace {

constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool readAt(QIODevice& device, std::int64_t pos, unsigned char* out, std::int64_t count) {
    if (pos < 0 || pos + count > device.size() || !device.seek(pos)) return false;
    return device.read(reinterpret_cast<char*>(out), count) == count;
}

struct Chunk {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    std::int64_t dataStart = 0;
    // Next chunk: contents plus the pad byte that keeps chunks on even offsets.
    std::int64_t end() const { return dataStart + size + (size & 1u); }
};

bool readChunk(QIODevice& device, std::int64_t pos, Chunk& chunk) {
    unsigned char header[8];
    if (!readAt(device, pos, header, 8)) return false;
    chunk.id = le32(header);
    chunk.size = le32(header + 4);
    chunk.dataStart = pos + 8;
    return true;
}

// Walks the chunks from `pos` up to `limit` until one has identifier `id`.
bool findChunk(QIODevice& device, std::int64_t pos, std::int64_t limit, std::uint32_t id,
               Chunk& found) {
    Chunk chunk;
    while (pos + 8 <= limit && readChunk(device, pos, chunk)) {
        if (chunk.id == id) {
            found = chunk;
            return true;
        }
        pos = chunk.end();
    }
    return false;
}

} // namespace

bool CheckWaveData(QIODevice& device, WaveFile& wave) {
    const std::int64_t fileSize = device.size();

    // The RIFF chunk whose form type is "WAVE", searched among the top-level chunks.
    std::int64_t pos = 0;
    Chunk riff;
    bool foundRiff = false;
    while (pos + 12 <= fileSize && readChunk(device, pos, riff)) {
        unsigned char form[4];
        if (riff.id == fourcc("RIFF") && readAt(device, riff.dataStart, form, 4) &&
            le32(form) == fourcc("WAVE")) {
            foundRiff = true;
            break;
        }
        pos = riff.end();
    }
    if (!foundRiff) return false;
    const std::int64_t riffEnd = std::min<std::int64_t>(riff.end(), fileSize);

    Chunk fmt;
    if (!findChunk(device, riff.dataStart + 4, riffEnd, fourcc("fmt "), fmt)) return false;
    unsigned char record[WaveFile::FormatRecordSize];
    if (!readAt(device, fmt.dataStart, record, WaveFile::FormatRecordSize)) return false;
    WaveFile w;
    w.formatTag = le16(record);
    w.channels = le16(record + 2);
    w.samplesPerSec = le32(record + 4);
    w.avgBytesPerSec = le32(record + 8);
    w.blockAlign = le16(record + 12);
    w.bitsPerSample = le16(record + 14);
    w.extraSize = le16(record + 16);
    if (w.formatTag != WaveFile::FormatPcm) return false;

    Chunk data;
    if (!findChunk(device, fmt.end(), riffEnd, fourcc("data"), data) || data.size == 0)
        return false;
    w.dataOffset = data.dataStart;
    w.dataSize = data.size;
    w.dataAvailable = std::min<std::int64_t>(data.size, fileSize - data.dataStart);
    if (w.dataAvailable <= 0) return false;
    wave = w;
    return true;
}

bool CheckWaveFile(const QString& path, WaveFile* wave) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
    WaveFile w;
    if (!CheckWaveData(file, w)) return false;
    if (wave) *wave = w;
    return true;
}

bool ReadWaveSound(QIODevice& device, const WaveFile& wave, PcmSound& sound) {
    const int channels = wave.channels;
    const int bits = wave.bitsPerSample;
    if (channels < 1 || channels > 2 || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return false;
    if (wave.samplesPerSec < 1 || wave.samplesPerSec > 384000) return false;
    const int frameBytes = channels * bits / 8;
    std::int64_t bytes =
        std::min<std::int64_t>(wave.dataAvailable, device.size() - wave.dataOffset);
    bytes -= bytes % frameBytes;
    if (bytes <= 0 || bytes > WaveFile::MaxSampleBytes) return false;

    std::vector<std::uint8_t> raw(static_cast<std::size_t>(bytes));
    if (!readAt(device, wave.dataOffset, raw.data(), bytes)) return false;

    PcmSound s;
    s.channels = channels;
    s.sampleRate = static_cast<int>(wave.samplesPerSec);
    if (bits <= 16) {
        s.bitsPerSample = bits;
        s.data = std::move(raw);
    } else {
        // Keep the two most significant bytes of each little-endian sample.
        const int width = bits / 8;
        const std::size_t samples = raw.size() / static_cast<std::size_t>(width);
        s.bitsPerSample = 16;
        s.data.resize(samples * 2);
        for (std::size_t i = 0; i < samples; ++i) {
            s.data[2 * i] = raw[i * width + width - 2];
            s.data[2 * i + 1] = raw[i * width + width - 1];
        }
    }
    sound = std::move(s);
    return true;
}

bool ReadWaveSound(const QString& path, const WaveFile& wave, PcmSound& sound) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
    return ReadWaveSound(file, wave, sound);
}

} // namespace steploom
