/*
 * Wraps zlib's one-shot compress2 and uncompress for byte arrays, strings and the length-prefixed
 * file format. The string and file operations convert their input and call CompressByteArray or
 * DecompressByteArray. Those two size their output with OutputBound and record OriginalSize and
 * CompressedSize in the object. File compression writes through QSaveFile, which commits only a
 * complete file. File decompression removes its output on every failure path through the fail
 * helper.
 */
#include "files/clsZlibWrapper.h"

#include <QFile>
#include <QSaveFile>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace steploom {

std::uint64_t clsZlibWrapper::OutputBound(std::uint64_t n) {
    // n = 1000 gives 1000 + 10 + 12 = 1022. nearbyint uses the default rounding to nearest even,
    // so n = 50 gives 62.5, which rounds to 62.
    const double bound =
        std::nearbyint(static_cast<double>(n) + static_cast<double>(n) * 0.01 + 12.0);
    const auto ours = static_cast<std::uint64_t>(bound);
    const auto zlibs = static_cast<std::uint64_t>(compressBound(static_cast<uLong>(n)));
    // Taking the larger value keeps compress2 from ever being given less room than zlib itself
    // asks for.
    return std::max(ours, zlibs);
}

int clsZlibWrapper::CompressByteArray(QByteArray& data, int level) {
    // Checked before the narrowing to 32 bits and before any allocation.
    if (static_cast<std::uint64_t>(data.size()) > MaxOriginalSize) return Z_MEM_ERROR;
    originalSize = static_cast<std::uint32_t>(data.size());
    std::vector<Bytef> out(OutputBound(originalSize));
    uLongf outLength = static_cast<uLongf>(out.size());
    const int rc =
        compress2(out.data(), &outLength, reinterpret_cast<const Bytef*>(data.constData()),
                  static_cast<uLong>(data.size()), level);
    // On failure `data` is returned untouched.
    if (rc != Z_OK) return rc;
    data = QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(outLength));
    compressedSize = static_cast<std::uint32_t>(outLength);
    return Z_OK;
}

int clsZlibWrapper::DecompressByteArray(QByteArray& data, std::uint32_t size) {
    // The sizes are recorded before the checks, so they are reported even when the call fails.
    originalSize = size;
    compressedSize = static_cast<std::uint32_t>(data.size());
    if (size > MaxOriginalSize) return Z_MEM_ERROR;
    std::vector<Bytef> out(OutputBound(size));
    uLongf outLength = static_cast<uLongf>(out.size());
    const int rc =
        uncompress(out.data(), &outLength, reinterpret_cast<const Bytef*>(data.constData()),
                   static_cast<uLong>(data.size()));
    if (rc != Z_OK) return rc;
    // A stream that decompresses cleanly to fewer bytes than declared is still refused.
    if (outLength != size) return Z_DATA_ERROR;
    data = QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(outLength));
    return Z_OK;
}

int clsZlibWrapper::CompressString(std::string& text, int level) {
    QByteArray data(text.data(), static_cast<qsizetype>(text.size()));
    const int rc = CompressByteArray(data, level);
    if (rc == Z_OK) text.assign(data.constData(), static_cast<std::size_t>(data.size()));
    return rc;
}

int clsZlibWrapper::DecompressString(std::string& text, std::uint32_t size) {
    QByteArray data(text.data(), static_cast<qsizetype>(text.size()));
    const int rc = DecompressByteArray(data, size);
    if (rc == Z_OK) text.assign(data.constData(), static_cast<std::size_t>(data.size()));
    return rc;
}

int clsZlibWrapper::CompressFile(const QString& input, const QString& output, int level) {
    QFile in(input);
    if (!in.open(QIODevice::ReadOnly)) return Z_ERRNO;
    // An oversized input is refused before its contents are read.
    if (in.size() > static_cast<qint64>(MaxOriginalSize)) return Z_MEM_ERROR;
    QByteArray data = in.readAll();
    // A short read counts as a file error.
    if (data.size() != in.size()) return Z_ERRNO;
    // The plain length is taken now, because CompressByteArray replaces `data` with the stream.
    const auto length = static_cast<std::uint32_t>(data.size());
    const int rc = CompressByteArray(data, level);
    if (rc != Z_OK) return rc;

    const char header[4] = {
        static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
        static_cast<char>((length >> 16) & 0xFF), static_cast<char>((length >> 24) & 0xFF)};
    // Written beside the target and renamed over it: an older file stays whole until the new
    // one is complete, and none of its bytes survive.
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly) || out.write(header, 4) != 4 ||
        out.write(data) != data.size() || !out.commit())
        return Z_ERRNO;
    return Z_OK;
}

int clsZlibWrapper::DecompressFile(const QString& input, const QString& output) {
    const auto fail = [&output](int rc) {
        // Every failure removes `output`, including a file that was there before the call.
        QFile::remove(output);
        return rc;
    };
    QFile in(input);
    if (!in.open(QIODevice::ReadOnly)) return fail(Z_ERRNO);
    unsigned char header[4];
    if (in.read(reinterpret_cast<char*>(header), 4) != 4) return fail(Z_DATA_ERROR);
    const std::uint32_t length =
        static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
        static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
    originalSize = length;
    // At least 4 bytes were read, so this is the stream's length and is never negative.
    const qint64 streamLength = in.size() - 4;
    // Clamped only for reporting in CompressedSize.
    compressedSize = static_cast<std::uint32_t>(std::min<qint64>(streamLength, UINT32_MAX));
    // Refused before anything is allocated: a length no project has, or a stream longer than
    // any zlib encoder makes for that length.
    if (length > MaxFileOriginalSize ||
        streamLength > static_cast<qint64>(OutputBound(MaxFileOriginalSize)))
        return fail(Z_DATA_ERROR);
    // The stream is read whole after the bound check limits its size.
    QByteArray data = in.read(streamLength);
    if (data.size() != streamLength) return fail(Z_ERRNO);
    const int rc = DecompressByteArray(data, length);
    if (rc != Z_OK) return fail(rc);

    // The plain output is an intermediate that is read at once: it is not synced to disk, and
    // anything written before a failure is removed.
    QFile out(output);
    // Truncate keeps an older, longer file at `output` from leaving trailing bytes.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) != data.size() ||
        !out.flush()) {
        // Closed before removal so the file is not held open while it is removed.
        out.close();
        return fail(Z_ERRNO);
    }
    return Z_OK;
}

} // namespace steploom
