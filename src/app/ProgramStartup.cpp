/*
 * Answers the start-up checks by forwarding each one to the single-instance guard, the system MIDI
 * devices or the audio output.
 */
#include "app/ProgramStartup.h"

#include "app/SingleInstance.h"
#include "audio/AudioOutput.h"
#include "audio/SampleClock.h"
#include "midi/SystemMidiDevices.h"

namespace steploom {

bool ProgramStartup::otherInstanceRunning() {
    return instance.otherInstanceRunning();
}

MidiDevices& ProgramStartup::midiDevices() {
    return devices;
}

int ProgramStartup::waveOutputCount() {
    return output.deviceCount();
}

bool ProgramStartup::createSoundDevice() {
    return output.start(clock);
}

std::string ProgramStartup::soundDeviceTrouble() {
    return output.failure();
}

void ProgramStartup::releaseSoundDevice() {
    output.stop();
}

bool ProgramStartup::claimTimer(int& resolution) {
    // The resolution comes from the sample clock, so this claim always succeeds and releaseTimer()
    // has nothing to undo.
    resolution = clock.resolution();
    return true;
}

} // namespace steploom
