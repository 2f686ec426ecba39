/*
 * Passes MIDI input events to the current MidiNoteTarget and tracks each note as Up, Down or Held
 * (released while the pedal is down), so every note-on a target hears is later matched by a
 * note-off. drain takes events from the queue in arrival order and hands each to handle. setTarget
 * and releaseAll end whatever still sounds.
 */
#include "midi/MidiInputRouter.h"

#include "midi/MidiInputQueue.h"

namespace steploom {

void MidiInputRouter::setTarget(MidiNoteTarget* target) {
    // Setting the same target again keeps its notes sounding.
    if (target == current) return;
    // The old target would never hear these notes end.
    Nanos when = 0;
    // These note-offs carry time 0, not an arrival time.
    for (int n = 0; n < 128; ++n)
        if (down[n] != Up && current) current->noteOff(n, when);
    down.fill(Up);
    current = target;
}

void MidiInputRouter::releaseAll(Nanos when) {
    for (int n = 0; n < 128; ++n)
        if (down[n] != Up) {
            down[n] = Up;
            if (current) current->noteOff(n, when);
        }
    pedal = false;
}

void MidiInputRouter::handle(const MidiInputEvent& e) {
    const int n = e.note & 0x7F;
    switch (e.kind) {
    case MidiInputEvent::Kind::NoteOn:
        // A Held note struck again becomes Down, so the pedal's release no longer ends it.
        down[n] = Down;
        if (current) current->noteOn(n, e.value, e.when);
        break;
    case MidiInputEvent::Kind::NoteOff:
        // A note-off for a note not down is ignored, for example after a target change cleared the
        // states.
        if (down[n] == Up) break;
        if (pedal) {
            down[n] = Held;
            break;
        }
        down[n] = Up;
        if (current) current->noteOff(n, e.when);
        break;
    case MidiInputEvent::Kind::Sustain:
        if (e.pedalDown()) {
            pedal = true;
            break;
        }
        pedal = false;
        for (int k = 0; k < 128; ++k)
            if (down[k] == Held) {
                down[k] = Up;
                if (current) current->noteOff(k, e.when);
            }
        break;
    default:
        break; // the beat clock goes to the clock source, not to the notes
    }
}

int MidiInputRouter::drain(MidiInputQueue& queue) {
    int count = 0;
    MidiInputEvent e;
    while (queue.take(e)) {
        handle(e);
        ++count;
    }
    return count;
}

} // namespace steploom
