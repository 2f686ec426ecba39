/*
 * Drives one capture device through the states Closed, Open, Recording and Stopped. OpenCapture
 * first runs "close all", SetCaptureFormat accepts only the fixed format, and RecordCapture starts
 * the stream only after both have succeeded, which is the order StartCapture calls them in. The
 * stream fills the buffer with 16-bit samples. Playback converts them to floats for the mixer's
 * capture channel, and saving writes them to a WAV file. Failures are reported by warning boxes;
 * OpenCapture, closeAll and closeDevice also return whether they succeeded, and the status texts
 * take seconds and bytes from the buffer's frame count.
 */
#include "piano/Capture.h"

#include "files/PathHelpers.h"
#include "files/ProjectIdentity.h"
#include "audio/MusicSound.h"
#include "audio/PcmMusicVoice.h"
#include "audio/WavWriter.h"
#include "system/ThreadRole.h"

#include <QFile>
#include <QString>

#include <cmath>
#include <cstdio>

namespace steploom {

namespace {

constexpr int Channels = 2;
constexpr int BitsPerSample = 16;
constexpr int SampleRate = 44100;
// 4 bytes per frame (2 channels of 2 bytes each); CaptureLength turns frames into bytes with it.
constexpr int BlockAlign = Channels * BitsPerSample / 8;

} // namespace

Capture::Capture(AudioInputStream& stream, Prompts& prompts, Mixer* engine)
    : stream(stream), prompts(prompts), engine(engine) {}

Capture::~Capture() {
    closeDevice();
}

void Capture::warn(const std::string& text) {
    prompts.message(text, ProjectIdentity::AppTitle, PromptIcon::Warning);
}

// Keeps a column for the sign: 5 gives " 5" and -3 gives "-3".
std::string Capture::numberText(std::int64_t value) {
    return (value < 0 ? "" : " ") + std::to_string(value);
}

// Splits whole seconds from the millisecond remainder and trims trailing zeros from the
// three-digit fraction: 2500 gives " 2.5", -1050 gives "-1.05", and 3000 gives " 3" with no point.
std::string Capture::secondsText(std::int64_t ms) {
    const bool negative = ms < 0;
    const std::int64_t a = negative ? -ms : ms;
    std::string text = (negative ? "-" : " ") + std::to_string(a / 1000);
    if (std::int64_t frac = a % 1000; frac != 0) {
        // Three digits and the terminator; the fraction is below 1000, so it always fits.
        char digits[4];
        std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(frac));
        std::string f(digits);
        while (!f.empty() && f.back() == '0')
            f.pop_back();
        text += "." + f;
    }
    return text;
}

bool Capture::closeDevice() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    // Playback of the capture stops before the stream closes; a device that is already closed goes
    // straight to clearing the buffer.
    if (state != State::Closed) {
        if (engine != nullptr) engine->setMusic(Mixer::MusicCapture, nullptr);
        // A stream that would not close may still be writing: the device stays open (the
        // next "close all" tries again) and the buffer is kept.
        if (!stream.close()) return false;
        state = State::Closed;
        formatSet = false;
    }
    buffer.clear();
    return true;
}

bool Capture::closeAll() {
    const bool ok = closeDevice();
    // The hook runs even when the device would not close; only the device's result is returned.
    if (closeAllHook) closeAllHook();
    return ok;
}

void Capture::CloseAllMci() {
    closeAll();
}

void Capture::StartCapture() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    // A format the stream refuses leaves formatSet false, so RecordCapture then warns instead of
    // starting.
    if (!OpenCapture()) return;
    SetCaptureFormat(Channels, BitsPerSample, SampleRate);
    RecordCapture();
}

bool Capture::OpenCapture() {
    // Opening first runs "close all", which also closes whatever closeAllHook closes.
    if (!closeAll()) {
        warn("Closing all MCI operations failed!");
        return false;
    }
    if (!stream.open()) {
        warn("Opening new wave failed!");
        return false;
    }
    state = State::Open;
    return true;
}

void Capture::SetCaptureFormat(int channels, int bitsPerSample, int samplesPerSec) {
    // The block alignment and the bytes per second follow from the rest; the buffer holds the
    // fixed format only.
    const auto alignment = static_cast<int>(std::lround(channels * bitsPerSample / 8.0));
    const std::int64_t bytesPerSec = static_cast<std::int64_t>(alignment) * samplesPerSec;
    const bool consistent = channels == Channels && bitsPerSample == BitsPerSample &&
                            samplesPerSec == SampleRate && alignment == BlockAlign &&
                            bytesPerSec == BlockAlign * SampleRate;
    if (state == State::Closed || !consistent ||
        !stream.configure(channels, bitsPerSample, samplesPerSec, buffer)) {
        formatSet = false;
        warn("Settings for recording not consistent");
        return;
    }
    formatSet = true;
}

void Capture::RecordCapture() {
    if (state != State::Closed && formatSet) {
        // Starting a recording stops the capture's playback and discards the earlier recording;
        // room is reserved before the capture thread starts writing.
        if (engine != nullptr) engine->setMusic(Mixer::MusicCapture, nullptr);
        buffer.clear();
        buffer.reserve();
        // If the stream will not start, the state stays as it was and the warning below follows.
        if (stream.start()) {
            state = State::Recording;
            return;
        }
    }
    warn("Recording is not possible.");
}

void Capture::StopCapture() {
    // Stopping also answers in the Open state, not only in Recording, as long as the stream agrees
    // to stop.
    if (state == State::Closed || !stream.stop()) {
        warn("Stopping recording failed!");
        return;
    }
    if (engine != nullptr) engine->setMusic(Mixer::MusicCapture, nullptr);
    state = State::Stopped;
}

void Capture::PlayCapture() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (state == State::Closed || engine == nullptr) {
        warn("Start playing failed!\r\nClose other applications using multimedia.");
        return;
    }
    // The stream is stopped first so that the buffer stops growing while it is read; the result of
    // the stop is not checked.
    if (state == State::Recording) {
        stream.stop();
        state = State::Stopped;
    }
    const std::vector<std::int16_t> samples = buffer.samples();
    MusicSound sound;
    sound.stereo.resize(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        sound.stereo[i] = static_cast<float>(samples[i]) / 32768.0f;
    engine->setMusic(Mixer::MusicCapture,
                     std::make_unique<PcmMusicVoice>(std::move(sound), false));
}

std::string Capture::CaptureMode() {
    switch (state) {
    case State::Closed:
        return "N/A";
    case State::Recording:
        return "recording";
    // Open and Stopped both land here; which word they give depends only on whether the mixer is
    // still playing the capture channel.
    default:
        if (engine != nullptr && engine->musicPlaying(Mixer::MusicCapture)) return "playing";
        return "stopped";
    }
}

std::string Capture::CaptureLength() {
    // A closed device answers nothing, which counts as 0.
    const std::int64_t frames = state == State::Closed ? 0 : buffer.frames();
    // Whole milliseconds, cut down: 110250 frames give 2500 ms, shown as " 2.5", and 441000 bytes,
    // so the text reads "Length recording  2.5 s ( 441000 bytes)".
    const std::int64_t ms = frames * 1000 / SampleRate;
    const std::int64_t bytes = frames * BlockAlign;
    return "Length recording " + secondsText(ms) + " s" + " (" + numberText(bytes) + " bytes)";
}

std::string Capture::AskSaveFileName(const std::string& filter, const std::string& title,
                                     const std::string& folder, const std::string& defaultName) {
    return QString::fromStdString(prompts.saveFileName(filter, title, folder, defaultName))
        .trimmed()
        .toStdString();
}

void Capture::SaveCapture(const std::string& path) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    // The file of that name is replaced only by a complete recording: nothing to save, or a
    // write that fails, leaves it as it was.
    bool ok = state != State::Closed && !path.empty();
    if (ok) {
        const std::vector<std::int16_t> samples = buffer.samples();
        WavWriter wav(SampleRate);
        if (!wav.open(path)) {
            ok = false;
        } else if (!wav.writePcm(samples.data(),
                                 static_cast<std::int64_t>(samples.size()) / Channels)) {
            // A half-written file is discarded instead of finished; a failed finish also counts as
            // a failure.
            wav.discard();
            ok = false;
        } else {
            ok = wav.finish();
        }
    }
    // An empty path, a closed device and every write failure all end in this one warning, which
    // shows the path as given.
    if (!ok) warn("Saving file failed, file name was: " + path);
}

} // namespace steploom
