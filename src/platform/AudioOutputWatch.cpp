/*
 * Swaps a failed output for a null output that drives the same clock.
 */
#include "platform/AudioOutputWatch.h"

#include "platform/NullAudioOutput.h"

namespace steploom {

bool AudioOutputWatch::check() {
    if (!output || !output->failed())
        return false;
    output->stop();
    output = std::make_unique<NullAudioOutput>(bufferFrames);
    output->start(clock);
    return true;
}

} // namespace steploom
