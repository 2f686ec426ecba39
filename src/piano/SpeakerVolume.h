// The speakers' master volume that the piano window's speaker volume bar sets (`SetVolume`).
// On this system it is the default output of the sound server when one runs (`pactl`, started
// with an argument list), otherwise the "Master" element of the default ALSA card's simple
// mixer. The interface lets the window's tests record the calls instead of changing the
// machine's volume. UI thread only: setting the volume waits for `pactl` (at most two seconds).
#pragma once

namespace steploom {

class SpeakerVolume {
public:
    virtual ~SpeakerVolume() = default;
    // Sets the volume to `percent` 0..100; false when the value is outside that range or no
    // mixer took it.
    virtual bool SetVolume(int percent) = 0;
};

class SystemSpeakerVolume final : public SpeakerVolume {
public:
    bool SetVolume(int percent) override;

    // The two ways, each on its own (the first needs a running sound server).
    static bool SetSoundServerVolume(int percent);
    static bool SetAlsaMasterVolume(int percent);
};

} // namespace steploom
