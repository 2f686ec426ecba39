// Fuzzes the MIDI input parser with any byte stream: fed whole, byte by byte and in two
// pieces, it must yield the same events, and every event must be well formed (channel 0..15,
// data 0..127, a note-on with a velocity, a pedal only for controller 64). The events then go
// through the sustain router into a target that checks every release matches a note down.
#include "midi/MidiInputParser.h"
#include "midi/MidiInputRouter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace steploom;

namespace {

struct CheckingTarget final : MidiNoteTarget {
    std::array<int, 128> down{};
    void noteOn(int note, int velocity, Nanos) override {
        if (note < 0 || note > 127 || velocity < 1 || velocity > 127) __builtin_trap();
        ++down[note];
    }
    void noteOff(int note, Nanos) override {
        if (note < 0 || note > 127 || down[note] == 0) __builtin_trap();
        down[note] = 0;
    }
};

bool same(const MidiInputEvent& a, const MidiInputEvent& b) {
    return a.kind == b.kind && a.channel == b.channel && a.note == b.note && a.value == b.value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<MidiInputEvent> whole, bytes, split;
    MidiInputParser a, b, c;
    a.feed(data, size, 0, [&](const MidiInputEvent& e) { whole.push_back(e); });
    for (std::size_t i = 0; i < size; ++i)
        if (auto e = b.feed(data[i])) bytes.push_back(*e);
    const std::size_t half = size / 2;
    c.feed(data, half, 0, [&](const MidiInputEvent& e) { split.push_back(e); });
    c.feed(data + half, size - half, 0, [&](const MidiInputEvent& e) { split.push_back(e); });
    if (whole.size() != bytes.size() || whole.size() != split.size()) __builtin_trap();
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const MidiInputEvent& e = whole[i];
        if (!same(e, bytes[i]) || !same(e, split[i])) __builtin_trap();
        if (e.channel > 15 || e.note > 127 || e.value > 127) __builtin_trap();
        if (e.kind == MidiInputEvent::Kind::NoteOn && e.value == 0) __builtin_trap();
        if (e.kind == MidiInputEvent::Kind::Sustain && e.note != 64) __builtin_trap();
    }
    CheckingTarget target;
    MidiInputRouter router;
    router.setTarget(&target);
    for (const MidiInputEvent& e : whole)
        router.handle(e);
    router.releaseAll(0);
    for (int n : target.down)
        if (n != 0) __builtin_trap();
    return 0;
}
