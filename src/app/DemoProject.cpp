/*
 * Fills the engine with a small demo song: kit hits, synth notes with lengths, and a generated
 * noise sample triggered on the first wave track. It then sets the tempo and marks the project
 * unmodified. Finally it puts the window into write mode with the synth cursor controls set and
 * redraws the pattern.
 */
#include "app/DemoProject.h"

#include "audio/WavWriter.h"
#include "editor/ui/FrmStepLoom.h"
#include "engine/Engine.h"
#include "files/WaveSlots.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdint>
#include <vector>

namespace steploom {

namespace {

// A short 16-bit mono WAV (a decaying noise burst) for the demo's wave track.
QString writeDemoSample() {
    const QString dir = QDir::temp().filePath(QStringLiteral("steploom-demo"));
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/clap.wav");
    // 22050 / 5 = 4410 frames, a fifth of a second.
    const int rate = 22050, frames = rate / 5;
    std::vector<std::int16_t> samples;
    samples.reserve(frames);
    // A fixed seed gives the same burst on every run.
    std::uint32_t seed = 12345;
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // (seed >> 16) is 0..65535; % 2000 − 1000 gives −1000..999, so the noise spans −1.0 to
        // 0.999.
        const double noise = (static_cast<int>(seed >> 16) % 2000 - 1000) / 1000.0;
        // Peaks stay within 16-bit range at 20000. The envelope falls to about 0.37 by frame 1500
        // and about 0.05 at the last frame.
        const auto v = static_cast<std::int16_t>(noise * 20000.0 * std::exp(-i / 1500.0));
        samples.push_back(v);
    }
    WriteMonoWav(QFile::encodeName(path).toStdString(), rate, samples);
    return path;
}

} // namespace

void loadDemo(Engine& engine, WaveSlots& waveSlots, FrmStepLoom& window) {
    PatternStore& s = engine.store;
    TrackMixer& m = engine.mixer;
    // Kit cells take the track's current instrument and volume.
    auto kit = [&](int t, std::initializer_list<int> steps) {
        for (int step : steps)
            MakeKitCell(s.KitCells[step][t], m.kitInstrument(t), m.kitVolume(t));
    };
    kit(0, {0, 4, 8, 10, 12});
    kit(2, {4, 12});
    kit(3, {0, 2, 4, 6, 8, 10, 12});
    kit(4, {14});
    kit(5, {3, 7, 11, 15});
    auto note = [&](int t, int step, int n, float length) {
        MakeSynthCell(s.SynthCells[step][t], t, n, m.synthVolume(t));
        storeWord(s.SynthCells[step][t].length, length);
    };
    for (int step : {0, 3, 6, 8, 11, 14})
        note(2, step, step < 8 ? 36 : 41, 1.5f);
    note(0, 0, 60, 4.0f);
    note(0, 8, 65, 4.0f);
    note(4, 0, 67, 8.0f);
    note(5, 12, 72, 2.0f);
    note(5, 14, 74, 2.0f);
    waveSlots.OpenWaveFile(writeDemoSample(), 0);
    for (int step : {2, 10})
        storeWord<WaveCell>(s.WaveTriggers[step][0], -1);
    // The kit cells of track 3 were already made with its earlier volume; this changes only the
    // track setting.
    m.setKitVolume(3, 85);
    engine.transport.setTempo(128);
    // Cleared after every edit above so the demo starts unmodified.
    engine.vars.Modified.store(0);
    window.editor().setWriteMode(true);
    window.setSynthCursorControls(2, 3);
    window.RefreshPattern();
}

} // namespace steploom
