// Start-up checks and the engine side of shut-down.
//
// The checks run in a fixed order and the first that fails shows its message (error icon,
// followed by two line breaks and "Terminating...") and ends start-up; a second instance only
// says that the program is already running. UI thread, before any window is shown.
#pragma once

#include "engine/Engine.h"
#include "engine/ProductName.h"
#include "midi/MidiOut.h"
#include "system/Prompts.h"

#include <string>
#include <vector>

namespace steploom {

// What start-up asks of the machine; the program passes the real services, tests a fake.
class StartupEnvironment {
public:
    virtual ~StartupEnvironment() = default;
    virtual bool otherInstanceRunning() = 0;
    virtual MidiDevices& midiDevices() = 0;
    virtual int waveOutputCount() = 0;     // waveOutGetNumDevs
    virtual bool createSoundDevice() = 0;  // the audio output is opened and running
    // Why createSoundDevice() failed, for the start-up message (empty when unknown).
    virtual std::string soundDeviceTrouble() { return {}; }
    virtual void releaseSoundDevice() = 0; // stops it again (a later check failed)
    virtual bool claimTimer(int& resolution) = 0;
    virtual void releaseTimer() = 0;
};

enum class StartupResult {
    Ok,
    AlreadyRunning,
    NoMidiDevices,
    NoWaveDevices,
    NoSoundDevice,
    NoTimer,
    MidiOpenFailed,
};

struct StartupOutcome {
    StartupResult result = StartupResult::Ok;
    // Captions of the device menu: "Midi Mapper", then each device's name (index = menu item).
    std::vector<std::string> deviceMenu;
};

// Runs the checks; on success the engine's MidiOut holds the Midi Mapper and MidiOutCount and
// TimerResolution are set.
StartupOutcome RunStartupChecks(Engine& engine, StartupEnvironment& env, Prompts& prompts);

// Shut-down, engine side, after the save question was answered: stops playback, releases the
// timer period, closes the MIDI output and releases the eight sample buffers.
void ShutdownEngine(Engine& engine, StartupEnvironment& env);

// The fatal message as shown: text, two line breaks, "Terminating...".
std::string FatalMessage(const std::string& text);

} // namespace steploom
