// What the start-up checks ask of this machine: a running instance, the MIDI devices, the
// sound device (started on the sample clock) and the timer. UI thread, before the windows.
#pragma once

#include "app/ModMain.h"

namespace steploom {

class AudioOutput;
class SampleClock;
class SingleInstance;
class SystemMidiDevices;

class ProgramStartup final : public StartupEnvironment {
public:
    ProgramStartup(SingleInstance& instance, SystemMidiDevices& devices, AudioOutput& output,
                   SampleClock& clock)
        : instance(instance), devices(devices), output(output), clock(clock) {}

    bool otherInstanceRunning() override;
    MidiDevices& midiDevices() override;
    int waveOutputCount() override;
    bool createSoundDevice() override;
    std::string soundDeviceTrouble() override;
    void releaseSoundDevice() override;
    bool claimTimer(int& resolution) override;
    void releaseTimer() override {}

private:
    SingleInstance& instance;
    SystemMidiDevices& devices;
    AudioOutput& output;
    SampleClock& clock;
};

} // namespace steploom
