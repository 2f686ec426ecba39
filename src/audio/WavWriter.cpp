#include "audio/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace steploom {

namespace {

void put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

constexpr int HeaderBytes = WavWriter::HeaderBytes;
constexpr int BytesPerFrame = WavWriter::Channels * 2;

// The 44-byte header of a PCM 16-bit file.
void fillHeader(unsigned char* h, int channels, int rate, std::uint32_t dataBytes) {
    const int frameBytes = channels * 2;
    std::copy_n("RIFF", 4, h);
    put32(h + 4, 36 + dataBytes);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, static_cast<std::uint16_t>(channels));
    put32(h + 24, static_cast<std::uint32_t>(rate));
    put32(h + 28, static_cast<std::uint32_t>(rate * frameBytes));
    put16(h + 32, static_cast<std::uint16_t>(frameBytes));
    put16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    put32(h + 40, dataBytes);
}

} // namespace

WavWriter::WavWriter(int sampleRate, std::int64_t maxDataBytes)
    : rate_(sampleRate),
      maxFrames(std::clamp<std::int64_t>(maxDataBytes, 0, MaxDataBytes) / BytesPerFrame) {}

WavWriter::~WavWriter() { finish(); }

bool WavWriter::open(const std::string& path) {
    finish();
    auto target = std::make_unique<ReplacementFile>(path);
    if (!target->open()) return false;
    std::FILE* stream = target->takeStream();
    if (stream == nullptr) return false;
    if (!adopt(stream)) return false;
    replacement = std::move(target);
    return true;
}

bool WavWriter::adopt(std::FILE* stream) {
    finish();
    file = stream;
    frames = 0;
    failed = false;
    reachedLimit = false;
    if (file == nullptr) return false;
    if (!writeHeader(0)) {
        std::fclose(file);
        file = nullptr;
        return false;
    }
    return true;
}

bool WavWriter::writeHeader(std::uint32_t dataBytes) {
    unsigned char h[HeaderBytes];
    fillHeader(h, Channels, rate_, dataBytes);
    return std::fwrite(h, 1, HeaderBytes, file) == HeaderBytes;
}

template <typename SampleAt>
bool WavWriter::writeFrames(std::int64_t count, SampleAt sampleAt) {
    if (file == nullptr || failed)
        return false;
    unsigned char chunk[4096];
    constexpr std::int64_t ChunkFrames = sizeof chunk / BytesPerFrame;
    bool fits = true;
    if (count > maxFrames - frames) {
        count = maxFrames - frames;
        reachedLimit = true;
        fits = false;
    }
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t n = std::min(ChunkFrames, count - done);
        for (std::int64_t i = 0; i < n * Channels; ++i)
            put16(chunk + 2 * i, static_cast<std::uint16_t>(sampleAt(done * Channels + i)));
        const auto bytes = static_cast<std::size_t>(n * BytesPerFrame);
        if (std::fwrite(chunk, 1, bytes, file) != bytes) {
            failed = true;
            return false;
        }
        done += n;
    }
    frames += count;
    return fits;
}

bool WavWriter::write(const float* interleavedStereo, std::int64_t count) {
    return writeFrames(count, [interleavedStereo](std::int64_t i) {
        return PcmSample16(interleavedStereo[i]);
    });
}

bool WavWriter::writePcm(const std::int16_t* interleavedStereo, std::int64_t count) {
    return writeFrames(count, [interleavedStereo](std::int64_t i) { return interleavedStereo[i]; });
}

bool WavWriter::finish() {
    if (file == nullptr)
        return false;
    bool ok = !failed;
    ok = std::fseek(file, 0, SEEK_SET) == 0 && ok;
    ok = ok && writeHeader(static_cast<std::uint32_t>(frames * BytesPerFrame));
    ok = ok && std::fflush(file) == 0;
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    if (replacement) {
        ok = ok && replacement->commit();
        replacement.reset(); // removes what was not put in place
    }
    return ok;
}

void WavWriter::discard() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    replacement.reset();
}

bool WriteMonoWav(const std::string& path, int sampleRate,
                  const std::vector<std::int16_t>& samples) {
    if (2 * samples.size() > static_cast<std::size_t>(WavWriter::MaxDataBytes)) return false;
    std::vector<unsigned char> bytes(HeaderBytes + 2 * samples.size());
    fillHeader(bytes.data(), 1, sampleRate, static_cast<std::uint32_t>(2 * samples.size()));
    for (std::size_t i = 0; i < samples.size(); ++i)
        put16(bytes.data() + HeaderBytes + 2 * i, static_cast<std::uint16_t>(samples[i]));
    return WriteFileReplacing(path, bytes.data(), bytes.size());
}

} // namespace steploom
