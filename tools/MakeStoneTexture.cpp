// Writes data/stone.jpg, the default background picture of the grid panels: a light grey-beige
// stone surface made of layered value noise with a few darker veins and grain. Run once by
// hand (the JPG is kept in the repository):
//   g++ -std=c++20 -fPIC tools/MakeStoneTexture.cpp $(pkg-config --cflags --libs Qt6Gui) \
//       -o /tmp/make-stone && /tmp/make-stone data/stone.jpg
#include <QColor>
#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Smooth value noise on a lattice that wraps at `period`, so the picture tiles seamlessly.
struct ValueNoise {
    int period;
    std::vector<float> lattice;
    explicit ValueNoise(int p, std::uint32_t seed) : period(p), lattice(p * p) {
        for (float& v : lattice) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        }
    }
    float at(int x, int y) const {
        x = ((x % period) + period) % period;
        y = ((y % period) + period) % period;
        return lattice[y * period + x];
    }
    float sample(float x, float y) const {
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const float fx = x - x0, fy = y - y0;
        const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
        const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
        return a + (b - a) * sy;
    }
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const char* out = argc > 1 ? argv[1] : "stone.jpg";
    const int w = 600, h = 200;
    QImage img(w, h, QImage::Format_RGB32);
    std::vector<ValueNoise> octaves;
    for (int o = 0; o < 6; ++o)
        octaves.emplace_back(8 << o, 977u + 31u * o);
    ValueNoise veins(12, 4242u);
    std::uint32_t grain = 7u;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float n = 0, amp = 0.5f, norm = 0;
            for (int o = 0; o < 6; ++o) {
                const float scale = static_cast<float>(8 << o) / w;
                n += amp * octaves[o].sample(x * scale, y * scale);
                norm += amp;
                amp *= 0.55f;
            }
            n /= norm;
            // Veins: thin dark lines where a warped noise field crosses a level.
            const float warp = veins.sample(x * 12.0f / w + n, y * 12.0f / w + n);
            const float vein = std::exp(-std::pow((warp - 0.5f) * 40.0f, 2.0f));
            grain = grain * 1664525u + 1013904223u;
            const float g = (static_cast<float>(grain >> 24) / 255.0f - 0.5f) * 0.06f;
            float v = 0.70f + (n - 0.5f) * 0.45f + g - vein * 0.10f;
            v = std::clamp(v, 0.0f, 1.0f);
            const int base = static_cast<int>(v * 255.0f);
            img.setPixel(
                x, y,
                qRgb(std::min(255, base + 6), std::min(255, base + 3), std::max(0, base - 6)));
        }
    }
    if (!img.save(QString::fromLocal8Bit(out), "JPG", 80)) {
        std::fprintf(stderr, "could not write %s\n", out);
        return 1;
    }
    return 0;
}
