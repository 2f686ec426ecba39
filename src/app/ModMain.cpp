/*
 * Runs the start-up checks against a StartupEnvironment and builds the device menu, and undoes the
 * engine side on shut-down. When a check fails after a resource was taken, the resources taken
 * before it are released in reverse order. A timer failure stops the sound device; a failed MIDI
 * open releases the timer and then the sound device.
 */
#include "app/ModMain.h"

namespace steploom {

std::string FatalMessage(const std::string& text) { return text + "\n\nTerminating..."; }

namespace {

// Shows the fatal message and returns an outcome that carries only the failing result, with an
// empty device menu.
StartupOutcome fail(Prompts& prompts, StartupResult r, const char* text) {
    prompts.message(FatalMessage(text), ProductName, PromptIcon::Error);
    StartupOutcome o;
    o.result = r;
    return o;
}

} // namespace

StartupOutcome RunStartupChecks(Engine& engine, StartupEnvironment& env, Prompts& prompts) {
    // Set before any check, so the pattern's last step is 15 even when start-up ends early.
    engine.setPatternLastStep(15);

    if (env.otherInstanceRunning()) {
        prompts.message(std::string(ProductName) + " is already running.", ProductName,
                        PromptIcon::Information);
        StartupOutcome o;
        o.result = StartupResult::AlreadyRunning;
        return o;
    }

    MidiDevices& devices = env.midiDevices();
    const int count = devices.count();
    if (count <= 0)
        return fail(prompts, StartupResult::NoMidiDevices, "Unable to detect any midi out devices.");
    engine.vars.MidiOutCount = count;
    StartupOutcome ok;
    ok.deviceMenu.push_back("Midi Mapper");
    for (int i = 0; i < count; ++i)
        ok.deviceMenu.push_back(devices.name(i).substr(0, 31));

    if (env.waveOutputCount() <= 0)
        return fail(prompts, StartupResult::NoWaveDevices, "Unable to detect any wave out devices.");
    if (!env.createSoundDevice()) {
        // What failed and why, below the message, so the user can act on it.
        std::string text = "Unable To Create Direct Sound Object.";
        if (const std::string why = env.soundDeviceTrouble(); !why.empty())
            text += "\n\n" + why;
        return fail(prompts, StartupResult::NoSoundDevice, text.c_str());
    }

    int resolution = 0;
    if (!env.claimTimer(resolution)) {
        env.releaseSoundDevice();
        return fail(prompts, StartupResult::NoTimer, "Unable to create high resolution timer.");
    }
    engine.vars.TimerResolution = resolution;

    // Index -1 is the Midi Mapper, the device that the engine's MidiOut holds after a successful
    // start.
    auto mapper = devices.open(-1);
    if (!mapper) {
        env.releaseTimer();
        env.releaseSoundDevice();
        return fail(prompts, StartupResult::MidiOpenFailed, "Unable to open midi output device.");
    }
    engine.MidiOut.attach(std::move(mapper));
    return ok;
}

void ShutdownEngine(Engine& engine, StartupEnvironment& env) {
    if (engine.transport.playing())
        engine.transport.stop();
    env.releaseTimer();
    engine.MidiOut.detach();
    for (int slot = 0; slot < SoundBuffers::Slots; ++slot)
        engine.buffers.release(slot);
}

} // namespace steploom
