/*
 * makeAudioOutput turns an --audio value into an output. The jack, pulse and alsa choices are
 * wrapped in a FallbackAudioOutput, while null and wav: give their outputs directly. On start, the
 * fallback tries its openers in order and keeps the first output that starts. It forwards stop,
 * failure, kind and sample rate to that output and can build a fresh single-opener copy for a
 * reopen.
 */
#include "audio/AudioOutput.h"

#include "audio/JackAudioOutput.h"
#include "audio/NullAudioOutput.h"
#include "audio/PulseAudioOutput.h"
#include "audio/RtAudioOutput.h"
#include "audio/SampleClock.h"
#include "audio/WavFileAudioOutput.h"

#include <cstdio>

namespace steploom {

FallbackAudioOutput::FallbackAudioOutput(std::vector<AudioOutputOpener> openers, bool tell)
    : openers(std::move(openers)), tell(tell) {}

FallbackAudioOutput::~FallbackAudioOutput() {
    stop();
}

// Looks through a fallback to the output it is playing on; any other output is returned as it is.
AudioOutput* playingOutput(AudioOutput* output) {
    if (auto* fallback = dynamic_cast<FallbackAudioOutput*>(output)) return fallback->playing();
    return output;
}

bool FallbackAudioOutput::start(SampleClock& clock) {
    // A second start is refused while an output is active.
    if (active) return false;
    reasons.clear();
    for (std::size_t i = 0; i < openers.size(); ++i) {
        const AudioOutputOpener& opener = openers[i];
        // An opener without a make function counts as "no device".
        std::unique_ptr<AudioOutput> output = opener.make ? opener.make() : nullptr;
        if (output && output->start(clock)) {
            active = std::move(output);
            activeIndex = i;
            return true;
        }
        // The reasons build up as "kind: why" entries joined by "; ", for example "jack: no
        // device; pulse: …".
        std::string why = output ? output->failure() : std::string();
        if (why.empty()) why = "no device";
        if (!reasons.empty()) reasons += "; ";
        reasons += opener.kind + ": " + why;
        // With tell false nothing is printed, but the reasons are still collected for failure().
        if (!tell) continue;
        if (i + 1 < openers.size())
            std::fprintf(stderr, "steploom: %s could not be opened (%s); trying %s\n",
                         opener.kind.c_str(), why.c_str(), openers[i + 1].kind.c_str());
        else
            std::fprintf(stderr, "steploom: %s could not be opened (%s)\n", opener.kind.c_str(),
                         why.c_str());
    }
    return false;
}

void FallbackAudioOutput::stop() {
    if (active) active->stop();
}

std::string FallbackAudioOutput::failure() const {
    if (active) return active->failure();
    return reasons;
}

std::unique_ptr<AudioOutput> FallbackAudioOutput::reopened() const {
    // Without an active output, only a single-opener fallback can be rebuilt. The copy is silent
    // and holds only the opener that worked: an auto output that ended up on pulse reopens pulse
    // only.
    if (!active && openers.size() != 1) return nullptr;
    const AudioOutputOpener& same = openers[active ? activeIndex : 0];
    return std::make_unique<FallbackAudioOutput>(std::vector<AudioOutputOpener>{same}, false);
}

std::string FallbackAudioOutput::kind() const {
    if (active) return active->kind();
    // "none" means that a fallback with several openers has not started any of them.
    return openers.size() == 1 ? openers.front().kind : "none";
}

int FallbackAudioOutput::sampleRate() const {
    // Before any output starts, the rate is Mixer::SampleRate.
    return active ? active->sampleRate() : Mixer::SampleRate;
}

std::unique_ptr<AudioOutput> makeAudioOutput(const std::string& choice, int bufferFrames) {
    const AudioOutputOpener jack{"jack", [] { return std::make_unique<JackAudioOutput>(); }};
    const AudioOutputOpener pulse{
        "pulse", [bufferFrames] { return std::make_unique<PulseAudioOutput>(bufferFrames); }};
    auto alsaOn = [bufferFrames](std::string device) {
        return AudioOutputOpener{"alsa", [bufferFrames, device] {
                                     return std::make_unique<RtAudioOutput>(
                                         RtAudioOutput::Server::Alsa, device, bufferFrames);
                                 }};
    };
    using Openers = std::vector<AudioOutputOpener>;
    if (choice == "auto")
        return std::make_unique<FallbackAudioOutput>(Openers{jack, pulse, alsaOn("")});
    if (choice == "jack") return std::make_unique<FallbackAudioOutput>(Openers{jack});
    if (choice == "pulse") return std::make_unique<FallbackAudioOutput>(Openers{pulse});
    if (choice == "alsa") return std::make_unique<FallbackAudioOutput>(Openers{alsaOn("")});
    // "alsa:" needs a name: "alsa:hw:0" opens the device "hw:0", while "alsa:" alone gives
    // nullptr.
    if (choice.rfind("alsa:", 0) == 0 && choice.size() > 5)
        return std::make_unique<FallbackAudioOutput>(Openers{alsaOn(choice.substr(5))});
    if (choice == "null") return std::make_unique<NullAudioOutput>(bufferFrames);
    const std::string wav = "wav:";
    // As with alsa, "wav:" needs a path after the prefix.
    if (choice.size() > wav.size() && choice.compare(0, wav.size(), wav) == 0)
        return std::make_unique<WavFileAudioOutput>(choice.substr(wav.size()), bufferFrames);
    // nullptr means the choice was not recognised.
    return nullptr;
}

} // namespace steploom
