// Carries the MIDI input's events to the target that takes them (the piano window while it is
// open, else the main window) and keeps the sustain pedal: a note released while the pedal is
// down keeps sounding until the pedal comes up; struck again meanwhile, it is played anew.
// When the target changes, the notes still down on the old one are released there first.
// UI thread only.
#pragma once

#include "midi/MidiInputEvent.h"
#include "midi/MidiNoteTarget.h"

#include <array>

namespace steploom {

class MidiInputQueue;

class MidiInputRouter {
public:
    void setTarget(MidiNoteTarget* target);
    // The target is going away: forget it and its notes without telling it anything.
    void dropTarget() {
        current = nullptr;
        down.fill(Up);
    }
    MidiNoteTarget* target() const { return current; }

    void handle(const MidiInputEvent& event);
    // Every event waiting in `queue`, in arrival order; the number handled.
    int drain(MidiInputQueue& queue);
    // Releases every note still down or held by the pedal, and lifts the pedal.
    void releaseAll(Nanos when);

    bool pedalDown() const { return pedal; }
    bool sounding(int note) const { return note >= 0 && note < 128 && down[note] != Up; }

private:
    enum State : unsigned char { Up, Down, Held };
    MidiNoteTarget* current = nullptr;
    std::array<State, 128> down{};
    bool pedal = false;
};

} // namespace steploom
