// The machine's MIDI outputs in device-menu order: -1 "Midi Mapper" and 0 "StepLoom GM Synth"
// are both the built-in synth (present when a SoundFont is loaded), then the ALSA sequencer
// output ports under their port names (cut to 31 characters); while a JACK server runs, then
// the program's own JACK port "StepLoom Out" and the JACK MIDI ports of other programs that
// take MIDI, under their full names. Without a SoundFont the ports are numbered from 0 and the
// mapper opens the first port. Without an ALSA sequencer (no /dev/snd/seq) there are no ALSA
// ports. No JACK client is made unless a JACK server's socket exists, and none ever starts one.
// The program's own ALSA ports are not listed (a choice of "StepLoom In" would send the output
// back into the input).
//
// Once the own ports are open (openOwnPorts(), at program start), every output opened here
// also goes out of "StepLoom Out" (FanOutMidiOut); the own JACK entry is the own ports alone.
// UI thread only; the outputs it opens may be used from any thread.
#pragma once

#include "midi/MidiOut.h"

#include <memory>
#include <string>
#include <vector>

namespace steploom {

class Mixer;
class OwnMidiPorts;
class SampleClock;

class SystemMidiDevices final : public MidiDevices {
public:
    static constexpr const char* MapperName = "Midi Mapper";
    static constexpr const char* SynthName = "StepLoom GM Synth";
    static constexpr std::size_t MaxNameLength = 31;

    // `clock` places the words sent to ports on the wall clock (each is sent when its frame is
    // heard); without one they are sent as they come.
    explicit SystemMidiDevices(Mixer& engine, const SampleClock* clock = nullptr);
    ~SystemMidiDevices();

    // Opens the program's own "StepLoom In" and "StepLoom Out" (JACK, ALSA), kept until this
    // goes; the outputs opened afterwards carry their words there too.
    void openOwnPorts();
    // The own ports (null before openOwnPorts()).
    OwnMidiPorts* ownPorts() const { return own.get(); }
    // Whether an own "StepLoom Out" exists (the MIDI clock has a port to go to).
    bool hasOwnOutput() const;

    // Lists the ALSA and JACK ports again (count(), name() and open() use the list of the last
    // call).
    void refresh();
    // Whether the device is a port of another program or JACK rather than the built-in synth.
    bool isExternal(int device) const;

    int count() override;
    std::string name(int device) override;
    std::unique_ptr<MidiOut> open(int device) override;

private:
    int portBase() const; // device number of the first port
    int portCount() const { return static_cast<int>(ports.size() + jackPorts.size()); }

    std::unique_ptr<MidiOut> openChosen(int device, bool& synth, bool& viaJack);

    Mixer& engine;
    const SampleClock* clock;
    std::unique_ptr<OwnMidiPorts> own;
    std::vector<std::string> ports;
    // Full JACK names of the entries after the ALSA ports ("" for the own "StepLoom Out").
    std::vector<std::string> jackPorts;
};

} // namespace steploom
