// A thin layer over zlib's compress2/uncompress for whole buffers, texts and files, and the
// compressed project format (.slz): the plain file's length as 32-bit little-endian, then the
// plain file as one zlib stream. Each operation returns zlib's result code (Z_OK = 0) and sets
// OriginalSize and CompressedSize. A file operation that fails leaves no output that could be
// taken for a valid result: a compressed output replaces the old file atomically once complete,
// a decompressed output is removed when anything fails.
// One object per operation; any thread, one object per thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

namespace steploom {

class clsZlibWrapper {
public:
    // Declared lengths above these are refused before anything is allocated. A project file
    // is 311113 bytes; the file bound leaves room for a few times that.
    static constexpr std::uint32_t MaxFileOriginalSize = 1u << 20;
    static constexpr std::uint32_t MaxOriginalSize = 256u << 20;

    // Destination size given to zlib: n + n x 0.01 + 12, rounded half to even (never below
    // zlib's own bound for compression).
    static std::uint64_t OutputBound(std::uint64_t n);

    int CompressByteArray(QByteArray& data, int level);
    // Fails (Z_DATA_ERROR, data unchanged) when the stream does not decompress to exactly
    // `originalSize` bytes.
    int DecompressByteArray(QByteArray& data, std::uint32_t originalSize);
    int CompressString(std::string& text, int level);
    int DecompressString(std::string& text, std::uint32_t originalSize);

    // Writes `output` as length + stream. On any failure `output` is left as it was.
    int CompressFile(const QString& input, const QString& output, int level);
    // Reads the compressed format and writes the plain bytes to `output`. On any failure
    // (unreadable input, declared length above MaxFileOriginalSize, damaged or cut stream,
    // length mismatch) no output file is left at `output`. Z_ERRNO for file errors.
    int DecompressFile(const QString& input, const QString& output);

    std::uint32_t OriginalSize() const { return originalSize; }
    std::uint32_t CompressedSize() const { return compressedSize; }

private:
    std::uint32_t originalSize = 0;
    std::uint32_t compressedSize = 0;
};

} // namespace steploom
