/*
 * Tests how start-up checks run against a fake environment and scripted prompts, and how the
 * engine shuts down. FakeEnvironment answers each query from a plain field. It records whether the
 * sound device is running and counts timer claims up and down, so a test can see that whatever
 * start-up took it also gave back. The first test breaks one check per case on a fresh rig and
 * expects exactly one prompt, with no timer held, no sound device running and MIDI output closed.
 * The second test lets every check pass, then checks the device menu, the opened mapper and the
 * shutdown.
 */
#include "app/ModMain.h"
#include "EngineRig.h"

#include <gtest/gtest.h>

using namespace steploom;
using steploom::test::EngineRig;

namespace {

struct FakeEnvironment : StartupEnvironment {
    bool otherInstance = false;
    int waveCount = 1;
    bool soundDevice = true;
    std::string soundTrouble;
    bool timer = true;
    // Goes up on each successful claim and down on each release, so zero after a run means claims
    // and releases balanced.
    int timerClaims = 0;
    FakeMidiDevices devices;

    bool otherInstanceRunning() override { return otherInstance; }
    MidiDevices& midiDevices() override { return devices; }
    int waveOutputCount() override { return waveCount; }
    bool soundDeviceRunning = false;
    // Records the outcome as running, so releaseSoundDevice can clear it and a test can tell
    // whether a device that started was later stopped.
    bool createSoundDevice() override { return soundDeviceRunning = soundDevice; }
    std::string soundDeviceTrouble() override { return soundTrouble; }
    void releaseSoundDevice() override { soundDeviceRunning = false; }
    bool claimTimer(int& resolution) override {
        if (!timer)
            return false;
        // The resolution is written only when the claim succeeds.
        resolution = 1;
        ++timerClaims;
        return true;
    }
    void releaseTimer() override { --timerClaims; }
};

} // namespace

TEST(Startup, ChecksRunInOrderAndTheFirstFailureEndsStartUp) {
    struct Case {
        const char* name;
        void (*setup)(FakeEnvironment&);
        StartupResult result;
        std::string text;
        PromptIcon icon;
    };
    // Each case changes one default. "second instance" also clears the MIDI devices, and "no midi"
    // also drops the wave outputs, so each result shows which check runs first.
    const Case cases[] = {
        {"second instance", [](FakeEnvironment& f) { f.otherInstance = true; f.devices.names.clear(); },
         StartupResult::AlreadyRunning, "Tonnika - StepLoom is already running.",
         PromptIcon::Information},
        {"no midi (before the wave check)",
         [](FakeEnvironment& f) { f.devices.names.clear(); f.waveCount = 0; },
         StartupResult::NoMidiDevices, "Unable to detect any midi out devices.\n\nTerminating...",
         PromptIcon::Error},
        {"no wave", [](FakeEnvironment& f) { f.waveCount = 0; }, StartupResult::NoWaveDevices,
         "Unable to detect any wave out devices.\n\nTerminating...", PromptIcon::Error},
        {"no sound device", [](FakeEnvironment& f) { f.soundDevice = false; },
         StartupResult::NoSoundDevice, "Unable To Create Direct Sound Object.\n\nTerminating...",
         PromptIcon::Error},
        {"no sound device, and why",
         [](FakeEnvironment& f) {
             f.soundDevice = false;
             f.soundTrouble = "jack: no JACK server is running";
         },
         StartupResult::NoSoundDevice,
         "Unable To Create Direct Sound Object.\n\njack: no JACK server is running\n\n"
         "Terminating...",
         PromptIcon::Error},
        {"no timer", [](FakeEnvironment& f) { f.timer = false; }, StartupResult::NoTimer,
         "Unable to create high resolution timer.\n\nTerminating...", PromptIcon::Error},
        {"mapper fails", [](FakeEnvironment& f) { f.devices.failing = {-1}; },
         StartupResult::MidiOpenFailed, "Unable to open midi output device.\n\nTerminating...",
         PromptIcon::Error},
    };
    for (const auto& c : cases) {
        EngineRig rig;
        rig.engine->MidiOut.detach();
        FakeEnvironment env;
        // Two devices by default, so the MIDI check passes unless a case clears them.
        env.devices.names = {"StepLoom GM Synth", "Port A"};
        c.setup(env);
        ScriptedPrompts prompts;
        const auto outcome = RunStartupChecks(*rig.engine, env, prompts);
        EXPECT_EQ(outcome.result, c.result) << c.name;
        ASSERT_EQ(prompts.shown.size(), 1u) << c.name;
        EXPECT_EQ(prompts.shown[0].text, c.text) << c.name;
        EXPECT_EQ(prompts.shown[0].title, "Tonnika - StepLoom") << c.name;
        EXPECT_EQ(prompts.shown[0].icon, c.icon) << c.name;
        EXPECT_EQ(env.timerClaims, 0) << c.name; // a failed mapper gives the timer back
        // A check that fails after the sound device started stops it: nothing may render into
        // the engine once start-up has returned.
        EXPECT_FALSE(env.soundDeviceRunning) << c.name;
        EXPECT_FALSE(rig.engine->MidiOut.isOpen()) << c.name;
    }
}

TEST(Startup, SuccessOpensTheMapperAndListsTheDevices) {
    EngineRig rig;
    rig.engine->MidiOut.detach();
    FakeEnvironment env;
    env.devices.names = {"StepLoom GM Synth", "A very long ALSA port name that goes on and on"};
    ScriptedPrompts prompts;
    const auto outcome = RunStartupChecks(*rig.engine, env, prompts);
    EXPECT_EQ(outcome.result, StartupResult::Ok);
    EXPECT_TRUE(prompts.shown.empty());
    // "Midi Mapper" comes first, then each device name; the long name is cut to its first 31
    // characters.
    EXPECT_EQ(outcome.deviceMenu,
              (std::vector<std::string>{"Midi Mapper", "StepLoom GM Synth",
                                        "A very long ALSA port name that"}));
    // Index -1 is the mapper, the same index the "mapper fails" case makes fail.
    EXPECT_EQ(env.devices.opened, std::vector<int>{-1});
    EXPECT_TRUE(rig.engine->MidiOut.isOpen());
    // Two, one for each device name given above.
    EXPECT_EQ(rig.engine->vars.MidiOutCount, 2);

    // Starting playback first shows that ShutdownEngine stops the transport as well as closing
    // MIDI and releasing the timer.
    rig.engine->transport.play();
    ShutdownEngine(*rig.engine, env);
    EXPECT_FALSE(rig.engine->transport.playing());
    EXPECT_FALSE(rig.engine->MidiOut.isOpen());
    EXPECT_EQ(env.timerClaims, 0);
}
