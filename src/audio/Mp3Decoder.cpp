/*
 * Decodes MP3 bytes with libmpg123 into a MusicSound and refuses input that yields no sound. The
 * whole input is handed to a feed-mode decoder in one call, and later calls only drain the output
 * it has decoded, as 32-bit float samples at the stream's own rate and channel count. The first
 * format the stream reports fixes rate, channel count and the sample cap; a later change of shape
 * ends decoding. The samples are then clamped and passed to MusicSound::fromInterleaved, which
 * converts them to stereo at 44100 Hz.
 */
#include "audio/Mp3Decoder.h"

#include <mpg123.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace steploom {

namespace {

// Writes the reason only when the caller asked for one, so every failure path can return its
// result directly.
bool fail(std::string* error, const char* why) {
    if (error != nullptr) *error = why;
    return false;
}

// Lets unique_ptr close and delete the handle on every early return below.
struct HandleDeleter {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

} // namespace

bool Mp3Decoder::decode(const std::uint8_t* data, std::size_t size, MusicSound& out,
                        std::string* error) {
    out = {};
    if (data == nullptr || size == 0) return fail(error, "empty file");
    // Checked before any decoder work, so an oversized buffer costs nothing.
    if (size > MaxFileBytes) return fail(error, "file too large");
#if MPG123_API_VERSION < 46
    // Library versions before this API need mpg123_init once per process; call_once keeps
    // concurrent decoder threads from racing on it.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
#endif
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> h(mpg123_new(nullptr, &err));
    if (!h) return fail(error, "decoder unavailable");
    // Keeps the library from printing its own messages about damaged frames.
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Float output at the stream's own rate and channel count; resampled here afterwards.
    mpg123_format_none(h.get());
    // Each listed rate accepts mono or stereo, but only as 32-bit float, so the output buffer can
    // always be read as floats.
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(h.get(), rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    // Feed mode: input arrives through mpg123_decode calls instead of a file.
    if (mpg123_open_feed(h.get()) != MPG123_OK) return fail(error, "decoder unavailable");

    std::vector<float> samples;
    long rate = 0;
    int channels = 0;
    std::size_t limit = 0;
    // 65536 bytes, so at most 16384 floats per call.
    std::vector<unsigned char> buffer(65536);
    bool fed = false;
    for (;;) {
        std::size_t got = 0;
        int rc;
        // The first call passes all the bytes at once; later calls pass none and only collect
        // output decoded from them.
        if (!fed) {
            rc = mpg123_decode(h.get(), data, size, buffer.data(), buffer.size(), &got);
            fed = true;
        } else {
            rc = mpg123_decode(h.get(), nullptr, 0, buffer.data(), buffer.size(), &got);
        }
        // Reported before the first samples arrive, so rate and channels are known before anything
        // is stored.
        if (rc == MPG123_NEW_FORMAT) {
            int encoding = 0;
            long r = 0;
            int c = 0;
            mpg123_getformat(h.get(), &r, &c, &encoding);
            if (rate != 0 && (r != rate || c != channels))
                break; // a stream that changes shape midway: keep what came before
            rate = r;
            channels = c;
            // The cap in samples, e.g. 600 s * 44100 * 2 channels = 52,920,000.
            limit = static_cast<std::size_t>(MaxSeconds) * static_cast<std::size_t>(rate) *
                    static_cast<std::size_t>(channels);
        }
        // channels > 0 drops any output that came before a format was known.
        if (got > 0 && channels > 0) {
            const auto* f = reinterpret_cast<const float*>(buffer.data());
            samples.insert(samples.end(), f, f + got / sizeof(float));
            if (samples.size() >= limit) {
                samples.resize(limit);
                break;
            }
        }
        // NEED_MORE means all fed bytes are consumed, since no more input will follow.
        if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) break;
        // An error keeps whatever was decoded up to that point.
        if (rc == MPG123_ERR) break;
    }
    if (samples.empty() || channels < 1 || channels > 2) return fail(error, "no MP3 sound found");
    // Float decoding can overshoot full scale; fromInterleaved expects -1..1.
    for (float& v : samples)
        v = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
    out = MusicSound::fromInterleaved(samples.data(), samples.size() / channels, channels,
                                      static_cast<int>(rate));
    // fromInterleaved returns an empty sound for a rate outside 1000..384000 or a failed
    // conversion.
    if (out.stereo.empty()) return fail(error, "no MP3 sound found");
    return true;
}

bool Mp3Decoder::decodeFile(const std::string& path, MusicSound& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(error, "cannot read the file");
    // Seeking to the end gives the size, so limits are checked before the buffer is allocated; a
    // failed tellg gives -1, which the next check refuses.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0) return fail(error, "empty file");
    if (static_cast<std::uint64_t>(size) > MaxFileBytes) return fail(error, "file too large");
    in.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return fail(error, "cannot read the file");
    return decode(bytes.data(), bytes.size(), out, error);
}

} // namespace steploom
