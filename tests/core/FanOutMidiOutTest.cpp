// The chosen MIDI output carried also to the program's own "StepLoom Out": every word and reset
// reaches the chosen device and each own port, in order and with its stamp; the beat clock and
// other system messages reach the own ports but never the built-in synth.
#include "midi/FanOutMidiOut.h"
#include "midi/RecordingMidiOut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace steploom;

namespace {

std::string describe(const std::vector<RecordingMidiOut::Entry>& entries) {
    std::string s;
    for (const auto& e : entries)
        s += (e.reset ? std::string("reset") : std::to_string(e.word)) + "@" +
             std::to_string(e.when) + " ";
    return s;
}

} // namespace

TEST(FanOutMidiOut, TheOwnPortsCarryWhatTheChosenOutputCarriesPlusTheClock) {
    const std::uint32_t noteOn = 0x643C90, clock = 0xF8, start = 0xFA, program = 0x05C0;
    struct Case {
        const char* what;
        bool chosen, synth;
        const char* chosenHears;
    };
    const Case cases[] = {
        {"an external port hears everything", true, false, "6569104@1 248@2 250@3 1472@4 reset@5 "},
        {"the built-in synth hears no clock", true, true, "6569104@1 1472@4 reset@5 "},
        {"the own ports alone", false, false, ""},
    };
    for (const Case& c : cases) {
        auto chosenLog = std::make_shared<RecordingMidiOut::Log>();
        auto alsaLog = std::make_shared<RecordingMidiOut::Log>();
        auto jackLog = std::make_shared<RecordingMidiOut::Log>();
        std::unique_ptr<MidiOut> chosen;
        if (c.chosen) chosen = std::make_unique<RecordingMidiOut>(chosenLog);
        FanOutMidiOut out(std::move(chosen), c.synth,
                          {std::make_shared<RecordingMidiOut>(alsaLog),
                           std::make_shared<RecordingMidiOut>(jackLog)});
        out.shortMsg(noteOn, 1);
        out.shortMsg(clock, 2);
        out.shortMsg(start, 3);
        out.shortMsg(program, 4);
        out.reset(5);
        const std::string all = "6569104@1 248@2 250@3 1472@4 reset@5 ";
        EXPECT_EQ(describe(chosenLog->snapshot()), c.chosenHears) << c.what;
        EXPECT_EQ(describe(alsaLog->snapshot()), all) << c.what;
        EXPECT_EQ(describe(jackLog->snapshot()), all) << c.what;
    }
}
