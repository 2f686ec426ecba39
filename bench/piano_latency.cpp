// Key-to-sound latency of the piano: a key goes down on the piano model (as the piano window
// hands it a key event) while the real synth (Mixer with the GM SoundFont) renders on the
// sample clock in buffers of 256 frames, as the sound device's callback drives it; the figure is
// the number of frames from the key to the first non-zero frame of the output (above the synth's
// reverb floor of -100 dBFS). Prints the figures and exits 0; 2 when no SoundFont is installed.
// Single-threaded: the program's thread is both the UI thread and the clock thread, as in an
// offline render.
#include "engine/Engine.h"
#include "piano/PianoKeyboard.h"
#include "audio/Mixer.h"
#include "audio/OfflineRenderer.h"
#include "audio/SampleClock.h"
#include "system/SoundFontPath.h"
#include "midi/SynthMidiOut.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace steploom;

namespace {

constexpr int BufferFrames = 256;
constexpr double Rate = 44100.0;

// The synth's reverb never quite ends: below -100 dBFS counts as silence, and the first frame
// above it after the key is the first sound.
constexpr float Floor = 1e-5f;

bool Silent(const std::vector<float>& buffer) {
    return std::all_of(buffer.begin(), buffer.end(), [](float s) { return std::fabs(s) < Floor; });
}

} // namespace

int main() {
    Mixer audio;
    const std::string font = FindSoundFont();
    if (font.empty() || !audio.loadSoundFont(font)) {
        std::fprintf(stderr, "piano_latency: no GM SoundFont installed\n");
        return 2;
    }
    SampleClock clock(audio);
    Engine engine(clock, audio);
    engine.MidiOut.attach(std::make_unique<SynthMidiOut>(audio));
    PianoKeyboard piano(engine);
    OfflineRenderer renderer(clock, BufferFrames);

    // The keys of the middle octaves: Q W E R T Y U I O P (virtual-key codes are the letters).
    const int keys[] = {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P'};
    std::vector<std::int64_t> latencies;
    for (int vk : keys) {
        // Silence first: all notes off, then buffers until one is all zeros.
        engine.MidiOut.reset(clock.stamp());
        int waited = 0;
        for (std::vector<float> b = renderer.render(BufferFrames); !Silent(b) && waited < 2000;
             ++waited)
            b = renderer.render(BufferFrames);
        if (waited >= 2000) {
            std::fprintf(stderr, "piano_latency: the output never fell silent\n");
            return 1;
        }
        const std::int64_t keyFrame = renderer.position();
        piano.keyPressed(vk, 0);
        std::int64_t first = -1;
        for (int n = 0; n < 100 && first < 0; ++n) {
            const std::int64_t start = renderer.position();
            const std::vector<float> b = renderer.render(BufferFrames);
            for (int i = 0; i < BufferFrames && first < 0; ++i)
                if (std::fabs(b[2 * i]) >= Floor || std::fabs(b[2 * i + 1]) >= Floor)
                    first = start + i;
        }
        piano.keyReleased(vk, 0);
        if (first >= 0) latencies.push_back(first - keyFrame);
    }
    if (latencies.empty()) {
        std::fprintf(stderr, "piano_latency: no sound came out\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    const auto ms = [](double frames) { return frames * 1000.0 / Rate; };
    const double median = static_cast<double>(latencies[latencies.size() / 2]);
    std::printf("piano key to first non-zero frame (above -100 dBFS) on the sample clock, %d-frame "
                "buffers, %zu "
                "keys:\n  min %lld frames (%.2f ms), median %.0f frames (%.2f ms), max %lld "
                "frames (%.2f ms)\n",
                BufferFrames, latencies.size(), static_cast<long long>(latencies.front()),
                ms(static_cast<double>(latencies.front())), median, ms(median),
                static_cast<long long>(latencies.back()),
                ms(static_cast<double>(latencies.back())));
    // Live, a key comes at any moment of a buffer period and waits for the next callback (up
    // to one buffer), and the rendered buffer is heard one device buffer later.
    const double buffer = ms(BufferFrames);
    std::printf("  live: plus the wait for the next callback (0..%.2f ms) and the device's own "
                "buffer (%.2f ms): %.2f .. %.2f ms\n",
                buffer, buffer, ms(median) + buffer, ms(median) + 2 * buffer);
    return 0;
}
