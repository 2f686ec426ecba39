// The health of the sound device, about 60 times a second (the main window drains the
// sequencers' mailbox on its own timer): a lost or returning device is told in a message. Once
// the SoundFont's load has ended, what went wrong with it, if anything, is told on stderr, and
// in a message when the built-in synth stays silent. UI thread only.
#pragma once

#include "audio/AudioOutputWatch.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace steploom {

class AudioOutput;
class Mixer;
class Prompts;
class SampleClock;

class SoundDeviceWatch {
public:
    // `requestedFont` is the --soundfont choice, `font` the file found ("" = none); the
    // messages wait for `window` (they come once it shows, from its event loop).
    SoundDeviceWatch(std::unique_ptr<AudioOutput>& output, SampleClock& clock, int bufferFrames,
                     Mixer& mixer, Prompts& prompts, QWidget& window, std::string requestedFont,
                     std::string font);

    // `before` runs just before a lost output is replaced, `after` once a check has replaced
    // the output (lost or back), with the new one running.
    void setAroundReplace(std::function<void()> before, std::function<void()> after);

    void start() { timer.start(); }
    void stop() { timer.stop(); }

private:
    void check();
    void tellSoundFont();

    QTimer timer;
    AudioOutputWatch watch;
    Mixer& mixer;
    Prompts& prompts;
    QWidget& window;
    const std::string requestedFont, font;
    bool soundFontTold = false;
    bool replacing = false;
    std::function<void()> beforeReplace, afterReplace;
};

} // namespace steploom
