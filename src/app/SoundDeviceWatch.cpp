/*
 * Polls the sound output through an AudioOutputWatch on a 16 ms timer and posts a message for each
 * lost or returning device, so the timer keeps running while that message is open. The caller's
 * around-replace hooks run in step with each replacement: the before hook is wrapped to set a
 * flag, and the next check runs the after hook. The SoundFont outcome is told once, after the
 * window shows and the mixer has finished loading.
 */
#include "app/SoundDeviceWatch.h"

#include "audio/Mixer.h"
#include "engine/ProductName.h"
#include "system/Prompts.h"
#include "system/SoundFontPath.h"

#include <QWidget>

#include <cstdio>
#include <utility>

namespace steploom {

SoundDeviceWatch::SoundDeviceWatch(std::unique_ptr<AudioOutput>& output, SampleClock& clock,
                                   int bufferFrames, Mixer& audio, Prompts& messages,
                                   QWidget& mainWindow, std::string requested, std::string found)
    : watch(output, clock, bufferFrames), mixer(audio), prompts(messages), window(mainWindow),
      requestedFont(std::move(requested)), font(std::move(found)) {
    timer.setInterval(16);
    // The window is the connection's context object, so check() runs on the window's thread and
    // stops being called once the window is destroyed.
    QObject::connect(&timer, &QTimer::timeout, &window, [this] { check(); });
}

void SoundDeviceWatch::setAroundReplace(std::function<void()> before,
                                        std::function<void()> after) {
    beforeReplace = std::move(before);
    afterReplace = std::move(after);
    // The flag set here is read by the next check(), so the after hook runs once that check has
    // returned with the new output in place.
    watch.setBeforeReplace([this] {
        replacing = true;
        if (beforeReplace) beforeReplace();
    });
}

void SoundDeviceWatch::check() {
    // Told from a call of its own: the message's modal loop must not hold this timer, which
    // goes on trying the device meanwhile.
    const AudioOutputWatch::Change change = watch.check();
    // A device that came back also runs the after hook, even when no lost output was replaced.
    if (replacing || change == AudioOutputWatch::Change::Back) {
        replacing = false;
        if (afterReplace) afterReplace();
    }
    if (change != AudioOutputWatch::Change::None) {
        const bool lost = change == AudioOutputWatch::Change::Lost;
        Prompts& told = prompts;
        QTimer::singleShot(0, &window, [&told, lost] {
            told.message(lost ? AudioOutputWatch::DeviceLostText : AudioOutputWatch::DeviceBackText,
                         ProductName, lost ? PromptIcon::Warning : PromptIcon::Information);
        });
    }
    // Waits until the window is visible and the mixer reports loading done, so waitForSoundFont is
    // asked only once loading has ended.
    if (!soundFontTold && window.isVisible() && !mixer.soundFontLoading()) tellSoundFont();
}

void SoundDeviceWatch::tellSoundFont() {
    soundFontTold = true;
    // An empty font means none was found: it counts as not loaded, and the mixer is not asked.
    const bool loaded = !font.empty() && mixer.waitForSoundFont();
    const std::string notice = SoundFontNotice(requestedFont, font, loaded);
    if (!notice.empty()) std::fprintf(stderr, "steploom: %s\n", notice.c_str());
    // A message box appears only when no SoundFont is loaded; a notice about a font that did load
    // goes to stderr alone.
    if (!loaded) prompts.message(notice, ProductName, PromptIcon::Warning);
}

} // namespace steploom
