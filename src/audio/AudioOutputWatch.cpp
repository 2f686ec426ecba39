/*
 * Two states: with no device lost, check() waits for the output to fail and swaps in the null
 * output; once one is lost, check() calls tryAgain() on a two-second timer, which swaps the clock
 * from the null output to a fresh device or gives it back.
 */
#include "audio/AudioOutputWatch.h"

#include "audio/NullAudioOutput.h"

#include <cstdio>

namespace steploom {

AudioOutputWatch::Change AudioOutputWatch::check() {
    if (lostKind) {
        if (now() < nextTry) return Change::None;
        nextTry = now() + RetryInterval;
        return tryAgain() ? Change::Back : Change::None;
    }
    if (!output || !output->failed()) return Change::None;
    const std::string kind = output->kind();
    const std::string why = output->failure();
    std::fprintf(stderr,
                 "steploom: the %s output stopped working%s%s%s; playing on without sound\n",
                 kind.c_str(), why.empty() ? "" : " (", why.c_str(), why.empty() ? "" : ")");
    // Taken before stop(), while the failed output still knows its kind; a nullptr here means no
    // retries follow.
    lostKind = output->reopened();
    if (beforeReplace) beforeReplace();
    output->stop();
    output = std::make_unique<NullAudioOutput>(bufferFrames);
    output->start(clock);
    nextTry = now() + RetryInterval;
    lastTrouble.clear();
    return Change::Lost;
}

bool AudioOutputWatch::tryAgain() {
    std::unique_ptr<AudioOutput> fresh = lostKind->reopened();
    if (!fresh) return false;
    // The null output hands the clock over at its frame; if the device is not back after
    // all, the null output carries on from the same frame.
    output->stop();
    if (fresh->start(clock)) {
        std::fprintf(stderr, "steploom: sound through %s again\n", fresh->kind().c_str());
        output = std::move(fresh);
        lostKind.reset();
        return true;
    }
    output->start(clock);
    // Told only when the reason changes, so a device that stays away is not reported every two
    // seconds.
    if (const std::string why = fresh->failure(); why != lastTrouble) {
        lastTrouble = why;
        std::fprintf(stderr, "steploom: %s is not back yet (%s)\n", fresh->kind().c_str(),
                     why.c_str());
    }
    return false;
}

} // namespace steploom
