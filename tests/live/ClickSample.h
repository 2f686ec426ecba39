// The click sample the live tests put on a wave track: full scale on its first frame, dying
// away within 64 frames, so a step's onset in a recording is its exact frame.
#pragma once

#include "FileTestSupport.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace steploom::test {

inline std::vector<std::int16_t> clickSamples() {
    std::vector<std::int16_t> s;
    for (int i = 0; i < 64; ++i)
        s.push_back(static_cast<std::int16_t>(30000 * std::pow(0.9, i) * (i % 2 ? -1 : 1)));
    return s;
}

// The click as a mono 16-bit WAV file at `rate`.
inline QByteArray clickWav(int rate) {
    const std::vector<std::int16_t> s = clickSamples();
    WavShape shape;
    shape.frames = static_cast<std::uint32_t>(s.size());
    shape.rate = static_cast<std::uint32_t>(rate);
    QByteArray bytes = makeWav(shape);
    // makeWav fills the data with a ramp: the click goes in its place, at the end of the file.
    const qsizetype data = bytes.size() - static_cast<qsizetype>(s.size() * 2);
    std::memcpy(bytes.data() + data, s.data(), s.size() * 2);
    return bytes;
}

} // namespace steploom::test
