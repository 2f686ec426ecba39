// Fuzzes the compressed project reader: the input is a .slz file decompressed to a plain file.
#include "files/clsZlibWrapper.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace steploom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    static const QString in = dir.filePath(QStringLiteral("input.slz"));
    static const QString out = dir.filePath(QStringLiteral("plain.slf"));
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    clsZlibWrapper zlib;
    const int rc = zlib.DecompressFile(in, out);
    // A failed decompression never leaves an output behind.
    if (rc != 0 && QFile::exists(out)) __builtin_trap();
    return 0;
}
