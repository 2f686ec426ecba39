// The piano window's microphone capture (the wave row of its lower panel): the operations of
// the wave-recording module, on an AudioInputStream into a CaptureBuffer, with the messages of
// the multimedia commands they stand for. The format is fixed: 2 channels, 16 bits, 44100 Hz
// (block alignment 4, 176400 bytes a second). A capture plays back as the engine's capture
// music channel and is saved as a WAV file (by WavWriter).
//
// "close all" closes every device of the program: the capture (its sound is discarded and its
// playback stops) and whatever closeAllHook closes (the background MP3).
//
// The short (8.3) form of a path with blanks has no meaning here: such a path is used as it
// stands.
//
// UI thread only; the stream's capture thread writes only into the buffer.
#pragma once

#include "audio/Mixer.h"
#include "audio/AudioInputStream.h"
#include "audio/CaptureBuffer.h"
#include "system/Prompts.h"

#include <cstdint>
#include <functional>
#include <string>

namespace steploom {

class Capture {
public:
    // engine may be null (no playback then).
    Capture(AudioInputStream& stream, Prompts& prompts, Mixer* engine);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // What else "close all" closes (set by the owner); called after the capture is closed.
    std::function<void()> closeAllHook;

    void StartCapture();
    bool OpenCapture();
    void SetCaptureFormat(int channels, int bitsPerSample, int samplesPerSec);
    void RecordCapture();
    void StopCapture();
    void PlayCapture();
    // "close all" without a message.
    void CloseAllMci();
    // "recording", "stopped", "playing", or "N/A" when no capture device is open.
    std::string CaptureMode();
    // "Length recording " + seconds + " s (" + bytes + " bytes)", numbers with a leading blank.
    std::string CaptureLength();
    void SaveCapture(const std::string& path);
    // The save dialog; the chosen path with blanks trimmed, or empty when cancelled.
    std::string AskSaveFileName(const std::string& filter, const std::string& title,
                                const std::string& folder, const std::string& defaultName);

    // "close all": closes the capture device and what closeAllHook closes; false when the
    // device could not be closed.
    bool closeAll();
    // Closes only the capture device (what another device's "close all" does to it).
    bool closeDevice();
    // Keeps room ready for the capture thread (called on every status refresh).
    void keepRoom() { buffer.reserve(); }

    bool isOpen() const { return state != State::Closed; }
    bool isRecording() const { return state == State::Recording; }
    std::int64_t frames() const { return buffer.frames(); }
    const CaptureBuffer& captured() const { return buffer; }

    // The text of a number as the status shows it: one leading blank when not negative.
    static std::string numberText(std::int64_t value);
    // Milliseconds as seconds with their fraction (" 2.5" for 2500).
    static std::string secondsText(std::int64_t milliseconds);

private:
    enum class State { Closed, Open, Recording, Stopped };
    void warn(const std::string& text);

    AudioInputStream& stream;
    Prompts& prompts;
    Mixer* engine;
    CaptureBuffer buffer;
    State state = State::Closed;
    bool formatSet = false;
};

} // namespace steploom
