/*
 * Sends 16-bit WAV through WavWriter and every other format through libsndfile, which writes into
 * the stream of a ReplacementFile. write() converts the floats to integer samples in buffers that
 * are reused between calls. finish() closes the sound, then the stream, then commits the
 * replacement. A failed write stays failed until the next open().
 */
#include "audio/AudioFileWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace steploom {

namespace {

// 24-bit PCM, left-justified in 32 bits as libsndfile takes it.
std::int32_t pcmSample24(float v) {
    // Scales to the 24-bit range of ±8388607, then multiplies by 256 to move the value into the
    // top 24 bits: 1.0 gives 8388607 × 256 = 2147483392.
    return static_cast<std::int32_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * 8388607.0f)) * 256;
}

} // namespace

AudioFileWriter::AudioFileWriter(AudioFileFormat format, int sampleRate)
    : format(format), rate(sampleRate) {}

AudioFileWriter::~AudioFileWriter() { discard(); }

const char* AudioFileWriter::extension(AudioFileFormat format) {
    return isFlac(format) ? ".flac" : ".wav";
}

int AudioFileWriter::bitsOf(AudioFileFormat format) {
    return format == AudioFileFormat::Wav24 || format == AudioFileFormat::Flac24 ? 24 : 16;
}

bool AudioFileWriter::open(const std::string& path) {
    // Reopening first drops any unfinished file, then clears the frame count and the failure flag.
    discard();
    frames = 0;
    failed = false;
    if (format == AudioFileFormat::Wav16) {
        wav = std::make_unique<WavWriter>(rate);
        if (wav->open(path)) return true;
        wav.reset();
        return false;
    }
    replacement = std::make_unique<ReplacementFile>(path);
    // From here the writer owns the FILE and closes it in finish() or closeAll().
    if (!replacement->open() || (stream = replacement->takeStream()) == nullptr) {
        replacement.reset();
        return false;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = (isFlac(format) ? SF_FORMAT_FLAC : SF_FORMAT_WAV) |
                  (bitsOf(format) == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    // SF_FALSE tells libsndfile not to close the descriptor, so the FILE stream remains the one to
    // close.
    sound = sf_open_fd(::fileno(stream), SFM_WRITE, &info, SF_FALSE);
    if (sound == nullptr) {
        discard();
        return false;
    }
    return true;
}

// count is in frames, and each frame holds two samples, so the buffers hold 2 × count values.
bool AudioFileWriter::write(const float* interleaved, std::int64_t count) {
    if (failed) return false;
    if (wav) {
        failed = !wav->write(interleaved, count);
    } else if (sound == nullptr) {
        failed = true;
    } else if (bitsOf(format) == 16) {
        shorts.resize(static_cast<std::size_t>(2 * count));
        std::transform(interleaved, interleaved + 2 * count, shorts.begin(), PcmSample16);
        // sf_writef_* returns the number of frames written; any short write marks the writer
        // failed.
        failed = sf_writef_short(sound, shorts.data(), count) != count;
    } else {
        ints.resize(static_cast<std::size_t>(2 * count));
        std::transform(interleaved, interleaved + 2 * count, ints.begin(), pcmSample24);
        failed = sf_writef_int(sound, ints.data(), count) != count;
    }
    // frames counts only the writes that succeeded.
    if (!failed) frames += count;
    return !failed;
}

bool AudioFileWriter::finish() {
    if (wav) {
        const bool ok = !failed && wav->finish();
        if (!ok) wav->discard();
        wav.reset();
        return ok;
    }
    // No replacement means open() failed or was never called.
    if (!replacement) return false;
    bool ok = !failed && sound != nullptr;
    // Every close runs even after a failure, and ok becomes false if any step fails; the sound is
    // closed before the stream it writes into.
    if (sound != nullptr) ok = sf_close(sound) == 0 && ok;
    sound = nullptr;
    if (stream != nullptr) ok = std::fclose(stream) == 0 && ok;
    stream = nullptr;
    // The file takes its name only when every earlier step succeeded.
    ok = ok && replacement->commit();
    replacement.reset(); // removes what was not put in place
    return ok;
}

void AudioFileWriter::discard() {
    if (wav) {
        wav->discard();
        wav.reset();
    }
    closeAll();
    replacement.reset();
}

void AudioFileWriter::closeAll() {
    if (sound != nullptr) sf_close(sound);
    sound = nullptr;
    if (stream != nullptr) std::fclose(stream);
    stream = nullptr;
}

} // namespace steploom
