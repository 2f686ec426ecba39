/*
 * Checks clsZlibWrapper's in-memory compression of byte arrays and strings, the sizes it records
 * after each call, its output-size bound, and its file form, which puts a four-byte little-endian
 * original length before the zlib stream. The wrapper's sizes are read after each call, so they
 * always describe the most recent one. The file tests feed damaged, truncated and mislabelled
 * inputs and require that a failed decompress leaves no output file at all. A failed compress must
 * leave an existing output file exactly as it was.
 */
#include "FileTestSupport.h"

#include "files/clsZlibWrapper.h"

#include <QDir>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace steploom;
using namespace steploom::test;

namespace {

// Builds the four-byte little-endian length prefix that CompressFile writes, so a case can put a
// false length in front of a real stream; header(100) gives the bytes 64 00 00 00.
QByteArray header(std::uint32_t length) {
    QByteArray h;
    appendLe(h, length, 4);
    return h;
}

} // namespace

TEST(ZlibWrapper, ByteArraysAndTextsRoundTripWithTheirSizes) {
    clsZlibWrapper z;
    EXPECT_EQ(z.OriginalSize(), 0u);
    EXPECT_EQ(z.CompressedSize(), 0u);
    QByteArray data(50000, 'a');
    data += QByteArray::fromHex("00ff10");
    const QByteArray original = data;
    ASSERT_EQ(z.CompressByteArray(data, 9), Z_OK);
    EXPECT_EQ(z.OriginalSize(), 50003u);
    EXPECT_EQ(z.CompressedSize(), static_cast<std::uint32_t>(data.size()));
    // At level 9 the output starts with the zlib header bytes 78 DA, so the array holds a zlib
    // stream and not raw deflate data.
    EXPECT_EQ(data.left(2), QByteArray::fromHex("78DA"));
    QByteArray wrongSize = data;
    // A stated size one below the real 50003 must fail, and the next check requires the array to
    // be left as the compressed bytes after that failure.
    EXPECT_EQ(z.DecompressByteArray(wrongSize, 50002), Z_DATA_ERROR);
    EXPECT_EQ(wrongSize, data);
    ASSERT_EQ(z.DecompressByteArray(data, 50003), Z_OK);
    EXPECT_EQ(data, original);

    std::string text = "Pattern 001 Pattern 002 Pattern 003 ";
    ASSERT_EQ(z.CompressString(text, 9), Z_OK);
    ASSERT_EQ(z.DecompressString(text, 36), Z_OK);
    EXPECT_EQ(text, "Pattern 001 Pattern 002 Pattern 003 ");

    EXPECT_EQ(clsZlibWrapper::OutputBound(311113), 314236u); // 311113 x 1.01 + 12
    EXPECT_EQ(clsZlibWrapper::OutputBound(50), 63u); // 62.5 rounds to even 62, zlib needs 63
}

TEST(ZlibWrapper, DecompressFileRefusesBadInputAndLeavesNoOutput) {
    QTemporaryDir dir;
    const QString plainPath = dir.filePath("plain.slf");
    const QByteArray plain = makeWav({.frames = 3000}); // any bytes
    ASSERT_TRUE(writeBytes(plainPath, plain));
    clsZlibWrapper z;
    ASSERT_EQ(z.CompressFile(plainPath, dir.filePath("good.slz"), 9), Z_OK);
    const QByteArray good = readBytes(dir.filePath("good.slz"));
    ASSERT_EQ(good.left(4), header(static_cast<std::uint32_t>(plain.size())));
    EXPECT_EQ(z.CompressedSize(), static_cast<std::uint32_t>(good.size() - 4));

    QByteArray flipped = good;
    // XOR with 0x55 flips several bits of one byte in the middle of the stream, which the stream's
    // structure or its checksum must catch.
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x55);
    struct Case {
        const char* name;
        QByteArray bytes;
        int rc;
    };
    // Each case pairs input bytes with the code DecompressFile must return; only "good" may
    // succeed. A stated length smaller than the data is reported as Z_BUF_ERROR, while a length
    // one larger, 0xFFFFFFFF, or a 2,000,000-byte stream under a 1000-byte length are all
    // Z_DATA_ERROR.
    const Case cases[] = {
        {"good", good, Z_OK},
        {"cut short", good.left(good.size() - 10), Z_BUF_ERROR},
        {"damaged", flipped, Z_DATA_ERROR},
        {"length too small", header(100) + good.mid(4), Z_BUF_ERROR},
        {"length too large", header(static_cast<std::uint32_t>(plain.size()) + 1) + good.mid(4),
         Z_DATA_ERROR},
        {"length above the bound", header(0xFFFFFFFFu) + good.mid(4), Z_DATA_ERROR},
        {"stream too long for any project", header(1000) + QByteArray(2'000'000, 'x'),
         Z_DATA_ERROR},
        {"plain file", plain, Z_DATA_ERROR},
        {"three bytes", good.left(3), Z_DATA_ERROR},
    };
    for (const Case& c : cases) {
        const QString in = dir.filePath("in.slz");
        const QString out = dir.filePath("out.slf");
        ASSERT_TRUE(writeBytes(in, c.bytes));
        // The output is written beforehand so a failing case proves that the earlier file is
        // removed, not merely left untouched.
        ASSERT_TRUE(writeBytes(out, "an older output"));
        const int rc = z.DecompressFile(in, out);
        if (c.rc == Z_OK) {
            EXPECT_EQ(rc, Z_OK) << c.name;
            EXPECT_EQ(readBytes(out), plain) << c.name;
        } else {
            EXPECT_NE(rc, Z_OK) << c.name;
            EXPECT_FALSE(QFile::exists(out)) << c.name;
        }
    }
    // A missing input reports Z_ERRNO and must not create the output file.
    EXPECT_EQ(z.DecompressFile(dir.filePath("missing.slz"), dir.filePath("x.slf")), Z_ERRNO);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.slf")));
}

TEST(ZlibWrapper, CompressFileReplacesTheOutputWhole) {
    QTemporaryDir dir;
    const QString in = dir.filePath("in.slf");
    const QString out = dir.filePath("out.slz");
    ASSERT_TRUE(writeBytes(in, QByteArray(1000, 'p')));
    // The old output is 100000 bytes, far longer than the new one, so a write that kept the old
    // tail would show up in the size check.
    ASSERT_TRUE(writeBytes(out, QByteArray(100000, 'o')));
    clsZlibWrapper z;
    ASSERT_EQ(z.CompressFile(in, out, 9), Z_OK);
    const QByteArray written = readBytes(out);
    // The file is exactly the four-byte length plus the stream, so none of the old 100000 bytes
    // remain past the new end.
    EXPECT_EQ(written.size(), 4 + static_cast<qsizetype>(z.CompressedSize()));
    // Unreadable input or a bad level: the old output stays as it was.
    EXPECT_EQ(z.CompressFile(dir.filePath("missing.slf"), out, 9), Z_ERRNO);
    // Level 42 is out of zlib's range, so compression fails with Z_STREAM_ERROR before the output
    // is touched.
    EXPECT_EQ(z.CompressFile(in, out, 42), Z_STREAM_ERROR);
    EXPECT_EQ(readBytes(out), written);
    // Only the two files remain, so neither failed call left a temporary file behind in the
    // folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"in.slf", "out.slz"}));
}
