/*
 * The destructor stops the output's thread, then finishes the writer.
 */
#include "audio/WavFileAudioOutput.h"

namespace steploom {

WavFileAudioOutput::~WavFileAudioOutput() {
    stopThread();
    writer.finish();
}

} // namespace steploom
