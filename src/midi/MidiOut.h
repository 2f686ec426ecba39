// MIDI output: an open device that takes short messages.
//
// A message word holds the status byte in bits 0-7, the first data byte in bits 8-15 and the
// second in bits 16-23. `when` is the time the message belongs to, on the timer service's clock
// (TimerService::stamp()): the built-in synth plays it at that moment plus its fixed latency,
// external ports send it at once. shortMsg and reset may be called from any thread at the same
// time; a send that fails is dropped.
#pragma once

#include "audio/TimerService.h"

#include <cstdint>
#include <memory>
#include <string>

namespace steploom {

class MidiOut {
public:
    virtual ~MidiOut() = default;
    virtual void shortMsg(std::uint32_t word, Nanos when) = 0;
    // midiOutReset: all notes off and all sound off on the 16 channels.
    virtual void reset(Nanos when) = 0;
};

// The MIDI output devices of the machine, in device-menu order.
// Device -1 is "Midi Mapper" (the built-in General MIDI synth); 0..count()-1 are the devices
// under their own names. UI thread only.
class MidiDevices {
public:
    virtual ~MidiDevices() = default;
    virtual int count() = 0;                  // midiOutGetNumDevs
    virtual std::string name(int device) = 0; // midiOutGetDevCaps product name, max 31 chars
    virtual std::unique_ptr<MidiOut> open(int device) = 0; // nullptr when it cannot be opened
};

} // namespace steploom
