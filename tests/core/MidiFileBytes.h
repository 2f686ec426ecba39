// Standard MIDI Files made in code for the background-music tests: a drum hit on every beat of
// two 4/4 bars, at a chosen tempo, optionally wrapped as an RMI file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace steploom::test {

inline void appendVlq(std::vector<std::uint8_t>& t, std::uint32_t v) {
    std::uint8_t b[5];
    int n = 0;
    b[n++] = v & 0x7F;
    while (v >>= 7)
        b[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
    while (n)
        t.push_back(b[--n]);
}

inline void appendBe32(std::vector<std::uint8_t>& f, std::uint32_t n) {
    for (int s = 24; s >= 0; s -= 8)
        f.push_back(static_cast<std::uint8_t>(n >> s));
}

// Format 0, division 480: a tempo event, then `beats` side-stick hits on channel 10 (running
// status for the note-offs), a beat apart; the track ends at the last bar line.
inline std::vector<std::uint8_t> DrumBars(std::uint32_t tempoMicros, int beats = 8) {
    std::vector<std::uint8_t> t;
    appendVlq(t, 0);
    t.insert(t.end(), {0xFF, 0x51, 3, std::uint8_t(tempoMicros >> 16),
                       std::uint8_t(tempoMicros >> 8), std::uint8_t(tempoMicros)});
    for (int i = 0; i < beats; ++i) {
        appendVlq(t, i ? 480 - 60 : 0);
        t.insert(t.end(), {0x99, 37, 120});
        appendVlq(t, 60);
        t.insert(t.end(), {37, 0}); // running status: a note-on of velocity 0
    }
    appendVlq(t, 480 - 60);
    t.insert(t.end(), {0xFF, 0x2F, 0});
    std::vector<std::uint8_t> f = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                                   0,   0,   1,   0x01, 0xE0, 'M', 'T', 'r', 'k'};
    appendBe32(f, static_cast<std::uint32_t>(t.size()));
    f.insert(f.end(), t.begin(), t.end());
    return f;
}

// The same MIDI file inside a RIFF "RMID" file.
inline std::vector<std::uint8_t> AsRmi(const std::vector<std::uint8_t>& smf) {
    const auto le = [](std::vector<std::uint8_t>& f, std::uint32_t n) {
        for (int s = 0; s < 32; s += 8)
            f.push_back(static_cast<std::uint8_t>(n >> s));
    };
    std::vector<std::uint8_t> f = {'R', 'I', 'F', 'F'};
    le(f, static_cast<std::uint32_t>(4 + 8 + smf.size() + (smf.size() & 1)));
    f.insert(f.end(), {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
    le(f, static_cast<std::uint32_t>(smf.size()));
    f.insert(f.end(), smf.begin(), smf.end());
    if (smf.size() & 1) f.push_back(0);
    return f;
}

} // namespace steploom::test
