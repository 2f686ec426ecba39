// The MIDI input: the byte parser, the sustain pedal, and the two targets a note reaches, the
// piano window (as a click on the key that sounds the note) and the main window (written at the
// synth cursor in write mode, else heard on the cursor track). A fake input feeds bytes through
// the parser into the input queue, as the input threads do, and the UI side drains it.
#include "PianoRig.h"

#include "editor/PatternEditor.h"
#include "editor/SynthCursorMidiInput.h"
#include "engine/Cells.h"
#include "piano/PianoKeys.h"
#include "piano/PianoMidiInput.h"
#include "piano/PianoRecorder.h"
#include "piano/SongText.h"
#include "midi/JackMidiClient.h"
#include "midi/JackMidiPortOut.h"
#include "midi/MidiInput.h"
#include "midi/MidiInputParser.h"
#include "midi/MidiInputQueue.h"
#include "midi/MidiInputRouter.h"
#include "system/Prompts.h"
#include "song/ModMIDI.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace steploom;
using namespace steploom::test;
using Kind = MidiInputEvent::Kind;

namespace {

std::string describe(const std::vector<MidiInputEvent>& events) {
    std::string s;
    for (const auto& e : events) {
        switch (e.kind) {
        case Kind::Clock:
            s += "clk ";
            continue;
        case Kind::Start:
            s += "start ";
            continue;
        case Kind::Continue:
            s += "cont ";
            continue;
        case Kind::Stop:
            s += "stop ";
            continue;
        case Kind::SongPosition:
            s += "spp" + std::to_string(e.songPosition) + " ";
            continue;
        default:
            break;
        }
        s += e.kind == Kind::NoteOn ? "on" : e.kind == Kind::NoteOff ? "off" : "ped";
        s += std::to_string(e.channel) + ":" + std::to_string(e.note) + "/" +
             std::to_string(e.value) + " ";
    }
    return s;
}

std::vector<MidiInputEvent> parse(const std::vector<std::uint8_t>& bytes) {
    MidiInputParser p;
    std::vector<MidiInputEvent> out;
    p.feed(bytes.data(), bytes.size(), 0, [&](const MidiInputEvent& e) { out.push_back(e); });
    return out;
}

// A fake MIDI input: bytes go through a parser into the queue on their own thread, stamped on
// the engine's clock, as the ALSA and JACK callbacks do.
struct FakeInput {
    MidiInputQueue queue;
    MidiInputParser parser;
    void play(const std::vector<std::uint8_t>& bytes, Nanos when) {
        std::thread t([&] {
            parser.feed(bytes.data(), bytes.size(), when,
                        [&](const MidiInputEvent& e) { queue.push(e); });
        });
        t.join();
    }
};

// Records what a target receives.
struct RecordingTarget : MidiNoteTarget {
    std::string log;
    void noteOn(int note, int velocity, Nanos) override {
        log += "on" + std::to_string(note) + "/" + std::to_string(velocity) + " ";
    }
    void noteOff(int note, Nanos) override { log += "off" + std::to_string(note) + " "; }
};

} // namespace

TEST(MidiInputParser, TurnsBytesIntoNoteAndPedalEvents) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"note on and off", {0x90, 60, 100, 0x80, 60, 40}, "on0:60/100 off0:60/40 "},
        {"running status, velocity 0 is a release",
         {0x93, 60, 100, 62, 90, 60, 0},
         "on3:60/100 on3:62/90 off3:60/0 "},
        {"the beat clock passes through a message and its running status undisturbed",
         {0x90, 0xF8, 60, 0xFE, 100, 0xFA, 64, 0xFB, 0xFC, 70, 0xFF, 0xF9},
         "clk on0:60/100 start cont stop on0:64/70 "},
        {"song position pointer: 14 bits, least significant first",
         {0xF2, 0x05, 0x01, 0xF2, 0x7F, 0x7F, 0xF2, 0x00},
         "spp133 spp16383 "},
        {"sustain pedal; other controllers and messages ignored",
         {0xB0, 64, 127, 0xB0, 7, 100, 0xC0, 5, 0xE0, 0, 64, 0xB0, 64, 0},
         "ped0:64/127 ped0:64/0 "},
        {"running status across ignored data",
         {0xB1, 64, 100, 1, 2, 64, 10},
         "ped1:64/100 ped1:64/10 "},
        {"sysex skipped to its end", {0xF0, 0x7E, 0x90, 0x10, 0xF7, 0x90, 61, 1}, "on0:61/1 "},
        {"sysex ended by a status", {0xF0, 1, 2, 3, 0x91, 62, 5}, "on1:62/5 "},
        {"sysex cancels running status", {0x90, 60, 1, 0xF0, 0xF7, 61, 1}, "on0:60/1 "},
        {"truncated message dropped", {0x90, 60, 0x80, 60, 0}, "off0:60/0 "},
        {"data without status dropped", {60, 100, 0x90, 61, 2}, "on0:61/2 "},
        {"system common cancels running status",
         {0x90, 60, 1, 0xF2, 1, 2, 61, 1, 0xF6, 62, 1},
         "on0:60/1 spp257 "},
        {"stray end of exclusive", {0xF7, 60, 1, 0x99, 36, 127}, "on9:36/127 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(parse(c.bytes)), c.expected) << c.what;

    // Split anywhere: the same events as in one piece.
    const std::vector<std::uint8_t> all = {0x90, 60, 100,  62,   0xF8, 90,
                                           0xF0, 1,  0xF7, 0xB0, 64,   127};
    MidiInputParser p;
    std::vector<MidiInputEvent> pieces;
    for (std::uint8_t b : all)
        if (auto e = p.feed(b, 7)) pieces.push_back(*e);
    EXPECT_EQ(describe(pieces), describe(parse(all)));
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.front().when, 7);
}

TEST(MidiInputRouter, SustainHoldsReleasedNotesUntilPedalUp) {
    FakeInput input;
    RecordingTarget target;
    MidiInputRouter router;
    router.setTarget(&target);
    input.play({0x90, 60, 80, 0xB0, 64, 127, 0x80, 60, 0, 0x90, 62, 70, 0x80, 62, 0}, 0);
    EXPECT_EQ(router.drain(input.queue), 5);
    EXPECT_EQ(target.log, "on60/80 on62/70 ");
    EXPECT_TRUE(router.sounding(60));
    // Struck again while held: played anew, still held by the pedal after its release.
    input.play({0x90, 60, 90, 0x80, 60, 0}, 0);
    router.drain(input.queue);
    EXPECT_EQ(target.log, "on60/80 on62/70 on60/90 ");
    input.play({0xB0, 64, 0}, 0);
    router.drain(input.queue);
    EXPECT_EQ(target.log, "on60/80 on62/70 on60/90 off60 off62 ");
    // Pedal up: releases act at once again; a note held down through pedal up keeps sounding.
    input.play({0x90, 64, 50, 0xB0, 64, 100, 0xB0, 64, 0, 0x80, 64, 0}, 0);
    router.drain(input.queue);
    EXPECT_EQ(target.log, "on60/80 on62/70 on60/90 off60 off62 on64/50 off64 ");

    // A change of target releases what still sounds on the old one.
    RecordingTarget other;
    input.play({0x90, 65, 1, 0xB0, 64, 127, 0x90, 67, 2, 0x80, 67, 0}, 0);
    router.drain(input.queue);
    router.setTarget(&other);
    EXPECT_EQ(target.log.substr(target.log.size() - 12), "off65 off67 ");
    EXPECT_FALSE(router.sounding(65));
    input.play({0x80, 65, 0}, 0); // its release no longer reaches anyone
    router.drain(input.queue);
    EXPECT_EQ(other.log, "");
}

TEST(MidiInputQueue, DropsWhenFullAndCounts) {
    MidiInputQueue q;
    for (int i = 0; i < MidiInputQueue::Capacity + 5; ++i)
        q.push({});
    EXPECT_EQ(q.dropped(), 5u);
}

// The piano: an incoming note is a click on the key that sounds it, at the incoming velocity.
TEST(PianoMidiInput, PlaysTheKeyWithVelocityChordAndLight) {
    for (int chord : {0, 3}) { // "Normal", "Major"
        PianoRig midi, mouse;
        for (PianoRig* rig : {&midi, &mouse}) {
            rig->piano.setReverb(false);
            rig->piano.setChord(chord);
        }
        PianoMidiInput input(midi.piano);
        const int position = input.positionOf(60);
        ASSERT_EQ(position, 15) << "O3C sounds middle C under the default octave option";
        input.noteOn(60, 90, 0);
        mouse.piano.setVolume(90);
        mouse.piano.ProcessMouseKey(position);
        EXPECT_EQ(midi.words(), mouse.words()) << "chord " << chord;
        EXPECT_TRUE(midi.heard.lights[position]);
        EXPECT_EQ(midi.heard.notes, mouse.heard.notes);
        const auto on = midi.notesOn();
        EXPECT_EQ(on.size(), chord == 0 ? 1u : 3u);
        for (const auto& e : midi.midi()) {
            if ((e.word & 0xF0) == 0x90) {
                EXPECT_EQ((e.word >> 16) & 0x7F, 90u) << "the incoming velocity is kept";
            }
        }
        input.noteOff(60, 0);
        EXPECT_FALSE(midi.heard.lights[position]);
        EXPECT_EQ(midi.notesOff().front(), 60);
    }
}

TEST(PianoMidiInput, FollowsTheOctaveOptionAndPlaysKeylessNotesUnlit) {
    PianoRig rig;
    rig.piano.setReverb(false);
    PianoMidiInput input(rig.piano);
    ASSERT_TRUE(rig.piano.setOctaveOption(3)); // one octave up: O3C sounds 72
    EXPECT_EQ(input.positionOf(72), 15);
    EXPECT_EQ(input.positionOf(36), 0);
    input.noteOn(72, 64, 0);
    EXPECT_TRUE(rig.heard.lights[15]);
    // No key for 20: it sounds with the instrument on the piano's channel, nothing lit.
    rig.heard.lights.clear();
    input.noteOn(20, 33, 0);
    EXPECT_TRUE(rig.heard.lights.empty());
    EXPECT_EQ(rig.notesOn(), (std::vector<int>{72, 20}));
    input.noteOff(72, 0);
    input.noteOff(20, 0);
    EXPECT_FALSE(rig.heard.lights[15]);
    EXPECT_EQ(rig.notesOff(), (std::vector<int>{72, 20}));
}

// The main window: write mode enters the note at the cursor as a typed note key does.
TEST(SynthCursorMidiInput, WritesAtTheCursorInWriteMode) {
    EngineRig rig;
    Engine& e = *rig.engine;
    PatternEditor editor(e);
    SynthCursorMidiInput input(e, editor);
    ASSERT_TRUE(editor.setCursorTrack(2));
    ASSERT_TRUE(editor.setCursorStep(14));
    editor.setWriteMode(true);
    editor.setCurrentNoteLength(3);
    rig.log->clear();
    input.noteOn(67, 20, 0);
    const SynthCell& cell = e.store.SynthCells[e.vars.PatternStartRow.load() + 14][2];
    const int volume = e.mixer.synthVolume(2);
    EXPECT_EQ(loadWord(cell.noteOn), SynthNoteOnWord(2, 67, volume));
    EXPECT_EQ(loadWord(cell.noteOff), SynthNoteOffWord(2, 67));
    EXPECT_EQ(loadWord(cell.length), 3.0f);
    EXPECT_TRUE(e.modified());
    EXPECT_EQ(editor.cursorStep(), 15);
    input.noteOn(69, 20, 0);
    EXPECT_EQ(editor.cursorStep(), 15) << "the cursor stops at step 16";
    input.noteOff(67, 0);
    const auto words = rig.midi();
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].word, static_cast<std::uint32_t>(SynthNoteOnWord(2, 67, volume)));
    EXPECT_EQ(words[2].word, static_cast<std::uint32_t>(SynthNoteOffWord(2, 67)));
}

TEST(SynthCursorMidiInput, SoundsOnTheCursorTrackOutsideWriteMode) {
    EngineRig rig;
    Engine& e = *rig.engine;
    PatternEditor editor(e);
    SynthCursorMidiInput input(e, editor);
    ASSERT_TRUE(editor.setCursorTrack(5));
    editor.setWriteMode(false);
    const std::int32_t before = loadWord(e.store.SynthCells[0][5].noteOn);
    rig.timers.advance(100);
    rig.log->clear();
    // Placed a fixed delay after arrival, so the 5 ms between the second note and the release
    // are kept.
    input.noteOn(50, 77, 70 * NanosPerMs);
    input.noteOn(52, 78, 105 * NanosPerMs);
    ASSERT_TRUE(editor.setCursorTrack(1)); // the release ends the note where it began
    input.noteOff(50, 110 * NanosPerMs);
    EXPECT_EQ(loadWord(e.store.SynthCells[0][5].noteOn), before) << "nothing written";
    const auto words = rig.midi();
    const Nanos delay = SynthCursorMidiInput::PlacementDelay;
    std::vector<std::pair<std::uint32_t, Nanos>> got;
    for (const auto& w : words)
        if ((w.word & 0xF0) != 0xC0 || w.word == ProgramChangeWord(5, e.mixer.synthProgram(5)))
            got.emplace_back(w.word, w.when);
    const std::vector<std::pair<std::uint32_t, Nanos>> expected = {
        {ProgramChangeWord(5, e.mixer.synthProgram(5)), 100 * NanosPerMs},
        {static_cast<std::uint32_t>(SynthNoteOnWord(5, 50, 77)), 100 * NanosPerMs},
        {ProgramChangeWord(5, e.mixer.synthProgram(5)), 105 * NanosPerMs + delay},
        {static_cast<std::uint32_t>(SynthNoteOnWord(5, 52, 78)), 105 * NanosPerMs + delay},
        {static_cast<std::uint32_t>(SynthNoteOffWord(5, 50)), 110 * NanosPerMs + delay},
    };
    // The first arrived 30 ms before the UI took it: it sounds at once, not in the past.
    EXPECT_EQ(got, expected);
}

// Without a JACK server nothing may start one: no client is made, the lists hold no JACK
// ports, and the own input port is offered all the same.
TEST(JackMidiClient, NoServerNoClient) {
    const QByteArray name =
        "steploom_absent_" + QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray saved = qgetenv("JACK_DEFAULT_SERVER");
    qputenv("JACK_DEFAULT_SERVER", name);
    EXPECT_FALSE(JackMidiClient::serverRunning());
    EXPECT_EQ(JackMidiClient::shared(nullptr), nullptr);
    EXPECT_TRUE(JackMidiClient::listPorts(true).empty());
    EXPECT_EQ(JackMidiPortOut::open("", nullptr), nullptr);
    MidiInput input(nullptr);
    const auto ports = input.ports();
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(ports.front(), "StepLoom In");
    EXPECT_FALSE(JackMidiClient::serverRunning()) << "a JACK server was started";
    if (saved.isEmpty())
        qunsetenv("JACK_DEFAULT_SERVER");
    else
        qputenv("JACK_DEFAULT_SERVER", saved);
}

// While the piano records, a keyed note is a group of the song text and every note, keyed or
// not, goes into the MIDI take with its incoming velocity.
TEST(PianoMidiInput, IncomingNotesGoIntoTheRecordings) {
    PianoRig rig;
    rig.piano.setReverb(false);
    QTemporaryDir dir;
    ModMIDI midi;
    ScriptedPrompts prompts;
    PianoRecorder recorder(rig.piano, midi, prompts, dir.path());
    PianoMidiInput input(rig.piano);
    recorder.setRec(true);
    input.noteOn(60, 90, 0); // the key of O3C
    for (int i = 0; i < 20; ++i)
        recorder.tick();
    input.noteOff(60, 0);
    input.noteOn(20, 33, 0); // no key
    input.noteOff(20, 0);
    for (int i = 0; i < 5; ++i)
        recorder.tick();
    recorder.setRec(false);
    const SongText& text = recorder.player(SongKind).text;
    ASSERT_EQ(text.size(), 5);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), KeyCharOf(15));
    EXPECT_EQ(text[1], char(rig.piano.controls().instrument));
    EXPECT_EQ(text[2], '|');
    const std::vector<std::uint8_t>& take = midi.MidiTake;
    auto holds = [&](std::vector<std::uint8_t> event) {
        return std::search(take.begin(), take.end(), event.begin(), event.end()) != take.end();
    };
    EXPECT_TRUE(holds({0x90, 60, 90}));
    EXPECT_TRUE(holds({0x80, 60, 0}));
    EXPECT_TRUE(holds({0x90, 20, 33}));
    EXPECT_TRUE(holds({0x80, 20, 0}));
}

// The piano places incoming notes a fixed delay after their arrival, as the synth cursor does,
// so the UI's drain does not move them: the 5 ms between the second note and its release are
// kept, and a note taken later than the delay sounds at once, never in the past.
TEST(PianoMidiInput, NotesKeepTheirArrivalTiming) {
    PianoRig rig;
    rig.piano.setReverb(false);
    PianoMidiInput input(rig.piano);
    rig.timers.advance(100);
    rig.log->clear();
    input.noteOn(60, 90, 70 * NanosPerMs);  // a key
    input.noteOn(20, 80, 105 * NanosPerMs); // no key
    input.noteOff(20, 110 * NanosPerMs);
    input.noteOn(62, 70, 108 * NanosPerMs);
    input.noteOff(62, 111 * NanosPerMs);
    const Nanos delay = PianoMidiInput::PlacementDelay;
    std::vector<std::pair<std::uint32_t, Nanos>> got;
    for (const auto& e : rig.midi())
        if ((e.word & 0xF0) != 0xC0) got.emplace_back(e.word, e.when);
    const std::vector<std::pair<std::uint32_t, Nanos>> expected = {
        {0x5A3C9B, 100 * NanosPerMs},         {0x50149B, 105 * NanosPerMs + delay},
        {0x00148B, 110 * NanosPerMs + delay}, {0x463E9B, 108 * NanosPerMs + delay},
        {0x003E8B, 111 * NanosPerMs + delay},
    };
    EXPECT_EQ(got, expected);
    // Typed keys still sound at once.
    rig.log->clear();
    rig.tap('Q');
    for (const auto& e : rig.midi())
        EXPECT_EQ(e.when, 100 * NanosPerMs);
}
