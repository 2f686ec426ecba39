/*
 * Checks a WAV file's RIFF layout without decoding any samples. CheckWaveStructure scans the
 * top-level chunks for a RIFF chunk of form "WAVE". Inside that chunk it finds "fmt " and reads
 * the fixed 22-byte format record, then checks the tag. It then looks for a non-empty "data" chunk
 * after "fmt ". Every read goes through readAt, which refuses any range past the device's real
 * size, so declared sizes cannot carry a read beyond the file. CheckWaveData and CheckWaveFile
 * narrow the result to yes or no; CheckWaveFile first opens the file by path.
 */
#include "files/WaveFile.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>

namespace steploom {

namespace {

// Packs the first character into the lowest byte, so the result equals le32 of the same four bytes
// as they appear in the file.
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
    // A negative position, or a range running past the device's size, fails before any seek.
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
    // A chunk needs its 8-byte header below `limit`. end() is always at least pos + 8, so each
    // step moves forward and the walk ends.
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

WaveCheck CheckWaveStructure(QIODevice& device, WaveFile& wave) {
    const std::int64_t fileSize = device.size();

    // The RIFF chunk whose form type is "WAVE", searched among the top-level chunks.
    std::int64_t pos = 0;
    Chunk riff;
    bool foundRiff = false;
    // Twelve bytes: the chunk header plus the four-byte form type that is read next.
    while (pos + 12 <= fileSize && readChunk(device, pos, riff)) {
        unsigned char form[4];
        if (riff.id == fourcc("RIFF") && readAt(device, riff.dataStart, form, 4) &&
            le32(form) == fourcc("WAVE")) {
            foundRiff = true;
            break;
        }
        pos = riff.end();
    }
    if (!foundRiff) return WaveCheck::NotWave;
    // The declared RIFF size may exceed the file, so the walk inside it stops at the real end.
    const std::int64_t riffEnd = std::min<std::int64_t>(riff.end(), fileSize);

    Chunk fmt;
    // The four bytes after the RIFF header are the form type, not a chunk.
    if (!findChunk(device, riff.dataStart + 4, riffEnd, fourcc("fmt "), fmt))
        return WaveCheck::NoFormat;
    unsigned char record[WaveFile::FormatRecordSize];
    if (!readAt(device, fmt.dataStart, record, WaveFile::FormatRecordSize))
        return WaveCheck::FormatCutShort;
    WaveFile w;
    w.formatTag = le16(record);
    w.channels = le16(record + 2);
    w.samplesPerSec = le32(record + 4);
    w.avgBytesPerSec = le32(record + 8);
    w.blockAlign = le16(record + 12);
    w.bitsPerSample = le16(record + 14);
    w.extraSize = le16(record + 16);
    // The RIFF header starts 8 bytes before the chunk's contents.
    w.riffOffset = riff.dataStart - 8;
    if (!WaveFile::acceptedTag(w.formatTag)) {
        wave = w; // the caller may name the tag
        return WaveCheck::Compressed;
    }

    Chunk data;
    // "data" is searched only after "fmt ", so a "data" chunk placed before it counts as none.
    if (!findChunk(device, fmt.end(), riffEnd, fourcc("data"), data) || data.size == 0)
        return WaveCheck::NoData;
    w.dataOffset = data.dataStart;
    w.dataSize = data.size;
    // The declared size minus what the file lacks: 1000 declared with 600 bytes left after
    // dataStart gives 600.
    w.dataAvailable = std::min<std::int64_t>(data.size, fileSize - data.dataStart);
    if (w.dataAvailable <= 0) return WaveCheck::NoData;
    wave = w;
    return WaveCheck::Passed;
}

bool CheckWaveData(QIODevice& device, WaveFile& wave) {
    return CheckWaveStructure(device, wave) == WaveCheck::Passed;
}

bool CheckWaveFile(const QString& path, WaveFile* wave) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
    WaveFile w;
    if (!CheckWaveData(file, w)) return false;
    if (wave) *wave = w;
    return true;
}

} // namespace steploom
