// The sound output's figures: what the status source gives the windows, and the line
// --verbose prints on stderr at the end.
#pragma once

#include "audio/SoundStatus.h"

namespace steploom {

class AudioOutput;
class SampleClock;

SoundStatus statusOf(const SampleClock& clock, const AudioOutput& output);
void printSoundStatus(const SoundStatus& status);

} // namespace steploom
