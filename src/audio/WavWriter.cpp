#include "audio/WavWriter.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

void put64(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

bool preadAll(int fd, unsigned char* to, std::size_t size, std::int64_t at) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, to, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        to += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

bool pwriteAll(int fd, const unsigned char* from, std::size_t size, std::int64_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, from, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        from += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

// The 80-byte header of an RF64 file of PCM 16-bit sound (EBU Tech 3306): the 32-bit sizes
// are 0xFFFFFFFF and the "ds64" chunk, the first after "WAVE", holds the real ones.
void fillRf64Header(unsigned char* h, int channels, int rate, std::int64_t dataBytes) {
    const int frameBytes = channels * 2;
    std::copy_n("RF64", 4, h);
    put32(h + 4, 0xFFFFFFFF);
    std::copy_n("WAVEds64", 8, h + 8);
    put32(h + 16, 28);
    put64(h + 20, static_cast<std::uint64_t>(WavWriter::Rf64HeaderBytes - 8 + dataBytes));
    put64(h + 28, static_cast<std::uint64_t>(dataBytes));
    put64(h + 36, static_cast<std::uint64_t>(dataBytes / frameBytes));
    put32(h + 44, 0); // no table of other chunk sizes
    std::copy_n("fmt ", 4, h + 48);
    put32(h + 52, 16);
    put16(h + 56, 1); // PCM
    put16(h + 58, static_cast<std::uint16_t>(channels));
    put32(h + 60, static_cast<std::uint32_t>(rate));
    put32(h + 64, static_cast<std::uint32_t>(rate * frameBytes));
    put16(h + 68, static_cast<std::uint16_t>(frameBytes));
    put16(h + 70, 16);
    std::copy_n("data", 4, h + 72);
    put32(h + 76, 0xFFFFFFFF);
}

} // namespace

WavWriter::WavWriter(int sampleRate, std::int64_t maxDataBytes, std::int64_t riffMaxDataBytes)
    : rate_(sampleRate), maxDataBytes(std::clamp<std::int64_t>(maxDataBytes, 0, MaxDataBytes)),
      riffMaxDataBytes(std::clamp<std::int64_t>(riffMaxDataBytes, 0, RiffMaxDataBytes)) {}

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
    rf64 = false;
    const int frameBytes = channels_ * 2;
    maxFrames = maxDataBytes / frameBytes;
    riffFrames = riffMaxDataBytes / frameBytes;
    if (file == nullptr) return false;
    // libsndfile writes the header at once and every sample after it, straight to the
    // descriptor (the stream itself is only closed by finish()).
    SF_INFO info{};
    info.samplerate = rate_;
    info.channels = channels_;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    sound = sf_open_fd(::fileno(file), SFM_WRITE, &info, SF_FALSE);
    if (sound == nullptr) {
        std::fclose(file);
        file = nullptr;
        return false;
    }
    return true;
}

bool WavWriter::writeRaw(std::int64_t firstFrame, const std::int16_t* samples, std::int64_t count) {
    // Past the plain WAV size: libsndfile's handle is closed, the sound is written as it lies
    // in the file (little-endian 16-bit) after the 44-byte header.
    unsigned char bytes[4096];
    std::int64_t at = HeaderBytes + firstFrame * channels_ * 2;
    while (count > 0) {
        const std::int64_t n = std::min<std::int64_t>(count, sizeof bytes / 2);
        for (std::int64_t i = 0; i < n; ++i)
            put16(bytes + 2 * i, static_cast<std::uint16_t>(samples[i]));
        if (!pwriteAll(::fileno(file), bytes, static_cast<std::size_t>(2 * n), at)) return false;
        samples += n;
        count -= n;
        at += 2 * n;
    }
    return true;
}

template <typename SampleAt>
bool WavWriter::writeFrames(std::int64_t count, SampleAt sampleAt) {
    if (file == nullptr || failed)
        return false;
    std::int16_t chunk[2048];
    const std::int64_t chunkFrames = static_cast<std::int64_t>(std::size(chunk)) / channels_;
    bool fits = true;
    if (count > maxFrames - frames) {
        count = maxFrames - frames;
        reachedLimit = true;
        fits = false;
    }
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t n = std::min(chunkFrames, count - done);
        for (std::int64_t i = 0; i < n * channels_; ++i)
            chunk[i] = sampleAt(done * channels_ + i);
        // The part that still fits a plain WAV file goes through libsndfile; the first frame
        // beyond it closes that file (its header then complete) and makes this one RF64.
        const std::int64_t plain = std::clamp<std::int64_t>(riffFrames - frames, 0, n);
        bool ok = true;
        if (plain > 0)
            ok = sf_write_short(sound, chunk, plain * channels_) == plain * channels_;
        if (ok && plain < n) {
            rf64 = true;
            ok = closeSndfile() &&
                 writeRaw(frames + plain, chunk + plain * channels_, (n - plain) * channels_);
        }
        if (!ok) {
            failed = true;
            return false;
        }
        frames += n;
        done += n;
    }
    return fits;
}

bool WavWriter::write(const float* interleaved, std::int64_t count) {
    return writeFrames(count,
                       [interleaved](std::int64_t i) { return PcmSample16(interleaved[i]); });
}

bool WavWriter::writePcm(const std::int16_t* interleaved, std::int64_t count) {
    return writeFrames(count, [interleaved](std::int64_t i) { return interleaved[i]; });
}

bool WavWriter::closeSndfile() {
    if (sound == nullptr) return true;
    const int error = sf_close(sound); // completes the plain WAV header
    sound = nullptr;
    return error == 0;
}

bool WavWriter::completeRf64() {
    // libsndfile writes RF64 only into a file it lays out as RF64 from the start, with a
    // longer header than the plain one; a file that outgrows plain WAV is therefore moved on
    // by the 36 bytes of the "ds64" chunk, from its end backwards, and given the RF64 header.
    const int fd = ::fileno(file);
    constexpr std::int64_t Shift = Rf64HeaderBytes - HeaderBytes;
    const std::int64_t dataBytes = frames * channels_ * 2;
    std::vector<unsigned char> buffer(std::size_t{1} << 20);
    std::int64_t left = dataBytes;
    while (left > 0) {
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), left));
        left -= static_cast<std::int64_t>(n);
        if (!preadAll(fd, buffer.data(), n, HeaderBytes + left) ||
            !pwriteAll(fd, buffer.data(), n, HeaderBytes + Shift + left))
            return false;
    }
    unsigned char header[Rf64HeaderBytes];
    fillRf64Header(header, channels_, rate_, dataBytes);
    return pwriteAll(fd, header, sizeof header, 0);
}

bool WavWriter::finish() {
    if (file == nullptr)
        return false;
    bool ok = !failed;
    ok = closeSndfile() && ok;
    if (ok && rf64) ok = completeRf64();
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    if (replacement) {
        ok = ok && replacement->commit();
        replacement.reset(); // removes what was not put in place
    }
    return ok;
}

void WavWriter::discard() {
    closeSndfile();
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    replacement.reset();
}

bool WriteMonoWav(const std::string& path, int sampleRate,
                  const std::vector<std::int16_t>& samples) {
    WavWriter wav(sampleRate);
    wav.setChannels(1);
    if (!wav.open(path)) return false;
    if (!wav.writePcm(samples.data(), static_cast<std::int64_t>(samples.size()))) {
        wav.discard();
        return false;
    }
    return wav.finish();
}

} // namespace steploom
