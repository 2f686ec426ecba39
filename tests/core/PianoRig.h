// A piano model on a headless engine for tests: virtual clock, recorded MIDI words, and a
// listener that records lights, commands and control changes.
#pragma once

#include "EngineRig.h"
#include "piano/PianoKeyboard.h"

#include <map>
#include <vector>

namespace steploom::test {

struct RecordingPianoListener : PianoListener {
    std::map<int, bool> lights;
    std::vector<PianoCommand> commands;
    std::vector<PianoControl> controls;
    QString notes;
    void keyLit(int position, bool on) override { lights[position] = on; }
    void playedNotesChanged(const QString& text) override { notes = text; }
    void controlChanged(PianoControl c) override { controls.push_back(c); }
    void commandRequested(PianoCommand c) override { commands.push_back(c); }
};

struct PianoRig : EngineRig {
    RecordingPianoListener heard;
    PianoKeyboard piano{*engine};

    PianoRig() { piano.setListener(&heard); }

    // Virtual-key codes of the US layout.
    static constexpr int Shift = 16, Alt = 18, Tab = 9, Backslash = 220;

    void press(int vk, int shiftState = 0) { piano.keyPressed(vk, shiftState); }
    void release(int vk, int shiftState = 0) { piano.keyReleased(vk, shiftState); }
    void tap(int vk, int shiftState = 0) {
        press(vk, shiftState);
        release(vk, shiftState);
    }

    // Notes of the note-on words on `status` (channel 11 unless told), in order.
    std::vector<int> notesOn(int status = 0x9B) {
        std::vector<int> out;
        for (const auto& e : midi())
            if (!e.reset && (e.word & 0xFF) == static_cast<unsigned>(status) &&
                ((e.word >> 16) & 0x7F) != 0)
                out.push_back(static_cast<int>((e.word >> 8) & 0x7F));
        return out;
    }
    std::vector<int> notesOff(int status = 0x8B) {
        std::vector<int> out;
        for (const auto& e : midi())
            if (!e.reset && (e.word & 0xFF) == static_cast<unsigned>(status))
                out.push_back(static_cast<int>((e.word >> 8) & 0x7F));
        return out;
    }
    std::vector<std::uint32_t> words() {
        std::vector<std::uint32_t> out;
        for (const auto& e : midi())
            out.push_back(e.reset ? 0xFFFFFFFFu : e.word);
        return out;
    }
};

} // namespace steploom::test
