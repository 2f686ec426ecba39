// The windowed program started with a project that holds a song, while the SoundFont is still
// loading (a slow disk, made with STEPLOOM_SOUNDFONT_DELAY_MS): the song opens in song mode and
// plays, its first hit sounds once the synth is ready, and every hit lies on one grid, with no
// pile-up of the steps that fell into the load.
#include "FileTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstring>
#include <vector>

using namespace steploom;
using namespace steploom::test;

namespace {

// Left-channel samples of a 16-bit stereo WAV with a 44-byte header.
std::vector<float> leftOf(const QByteArray& wav) {
    std::vector<float> left;
    for (qsizetype at = 44; at + 4 <= wav.size(); at += 4) {
        std::int16_t v = 0;
        std::memcpy(&v, wav.constData() + at, 2);
        left.push_back(static_cast<float>(v) / 32768.0f);
    }
    return left;
}

// Frames where the sound rises out of near-silence (one hit alone each time).
std::vector<std::int64_t> onsets(const std::vector<float>& left, float threshold, int quiet) {
    std::vector<std::int64_t> found;
    int silentRun = quiet;
    for (std::size_t f = 0; f < left.size(); ++f) {
        if (std::fabs(left[f]) >= threshold) {
            if (silentRun >= quiet) found.push_back(static_cast<std::int64_t>(f));
            silentRun = 0;
        } else {
            ++silentRun;
        }
    }
    return found;
}

} // namespace

TEST(StartWhileLoading, ASongOpenedAtStartPlaysOnTheGridOnceTheSynthIsReady) {
    if (!STEPLOOM_GUI_BUILD)
        GTEST_SKIP() << "this build has no windowed program";
    ProjectRig rig;
    Engine& e = rig.engine;
    ASSERT_TRUE(e.transport.setTempo(240));
    // Every pattern of the song: one short hit on its first step (a pattern lasts 16 x 62 ms).
    for (int p = 0; p < 4; ++p) {
        MakeKitCell(e.store.KitCells[p * StepsPerPattern][0], 42, 127); // closed hi-hat
        e.store.SongArrangement[p] = static_cast<std::uint8_t>(p + 1);
    }
    const QString project = rig.path("song.slf");
    ASSERT_TRUE(rig.file.WriteProject(project));

    const QString wav = rig.path("out.wav");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", rig.dir.path());
    env.insert("XDG_CONFIG_HOME", rig.path("config"));
    env.insert("XDG_DATA_HOME", rig.path("data"));
    env.insert("XDG_RUNTIME_DIR", rig.dir.path());
    env.insert("STEPLOOM_SOUNDFONT_DELAY_MS", "1500");
    p.setProcessEnvironment(env);
    p.start(STEPLOOM_BINARY, {"--audio=wav:" + wav, "--no-splash", project});
    ASSERT_TRUE(p.waitForStarted());
    // Eight seconds of sound: the load (the delay, then the SoundFont itself), then the hits.
    const qint64 wanted = 44 + 8LL * 44100 * 4;
    for (int i = 0; i < 400 && QFile(wav).size() < wanted; ++i)
        QThread::msleep(50);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(20000));
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::vector<float> left = leftOf(f.readAll());
    ASSERT_GE(left.size(), 7u * 44100u) << p.readAllStandardError().toStdString();

    const std::vector<std::int64_t> hits = onsets(left, 0.01f, 4410);
    std::string heard;
    for (std::int64_t h : hits) heard += " " + std::to_string(h);
    ASSERT_GE(hits.size(), 3u) << "hits heard at" << heard << " of " << left.size();
    // Nothing before the synth was ready (the load alone takes 1.5 s).
    EXPECT_GE(hits[0], 44100 * 3 / 2);
    // One pattern apart each, on the 64-frame blocks the synth starts notes on.
    const double patternFrames = 16 * 62 * 44.1;
    for (std::size_t k = 1; k < hits.size(); ++k)
        EXPECT_NEAR(static_cast<double>(hits[k] - hits[k - 1]), patternFrames, 64.0)
            << "hit " << k << " at frame " << hits[k];
}
