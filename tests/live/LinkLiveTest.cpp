// Ableton Link with a peer no one here wrote: LinkHut (ableton-link-utils) plays its metronome
// into a private JACK server at 132 BPM with Link on, the program follows with --sync=link and
// plays a click sample on every beat (a project at 120 BPM, so following shows), and
// jack_capture records LinkHut's output on one channel and the program's on the other. The
// program's clicks must be 60/132 s apart (within one frame), each within 1 ms of a LinkHut
// click, and a tempo change made in LinkHut (to 140 BPM) must be followed within one beat.
//
// LinkHut is a terminal program: it runs here on a pseudo-terminal and gets its keys there
// ("a" Link on, "e" tempo + 1, space start). Skipped with the reason when a tool is missing
// or the server does not start.
#include "ClickSample.h"
#include "FileTestSupport.h"
#include "PrivateJack.h"

#include "engine/Cells.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace steploom;
using namespace steploom::test;

namespace {

constexpr int Rate = 48000;
const QString SoundFontFile = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");

// LinkHut on a pseudo-terminal: its screen is read (a full terminal would stop it) for the
// tempo it shows, its keys are written. LinkHut takes about one key per screen update and drops
// the rest of a burst, so a tempo is set one key at a time, each waited for on the screen.
class PtyProgram {
public:
    bool start(const QString& program) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        const std::string slave = ptsname(master);
        const std::string path = program.toStdString();
        pid = fork();
        if (pid == 0) {
            setsid();
            const int fd = open(slave.c_str(), O_RDWR);
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) return false;
        reader = std::thread([this] {
            char buf[4096];
            while (!done.load()) {
                pollfd p{master, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0) break;
                const std::lock_guard<std::mutex> lock(screenLock);
                screen.append(buf, static_cast<std::size_t>(n));
                if (screen.size() > 8192) screen.erase(0, screen.size() - 4096);
            }
        });
        return true;
    }
    void keys(const char* text, int times = 1) {
        for (int i = 0; i < times; ++i) {
            [[maybe_unused]] const auto n = write(master, text, std::strlen(text));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The tempo on LinkHut's status line ("enabled | peers | quantum | start stop sync | tempo
    // | beats | metro"), 0 before it shows one.
    double tempoShown() {
        const std::lock_guard<std::mutex> lock(screenLock);
        const std::size_t end = screen.rfind('\r');
        if (end == std::string::npos || end == 0) return 0;
        const std::size_t begin = screen.rfind('\r', end - 1);
        const std::string line =
            screen.substr(begin == std::string::npos ? 0 : begin + 1, end - begin - 1);
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
            fields.push_back(line.substr(from, bar - from));
        fields.push_back(line.substr(from));
        return fields.size() >= 5 ? std::atof(fields[4].c_str()) : 0;
    }
    // Presses "e" (tempo + 1) until LinkHut shows `bpm`; false when it stops answering.
    bool raiseTempoTo(double bpm) {
        if (!waitFor([&] { return tempoShown() > 0; }, 3000)) return false;
        while (tempoShown() < bpm - 0.5) {
            const double before = tempoShown();
            keys("e");
            if (!waitFor([&] { return tempoShown() > before + 0.5; }, 1000)) return false;
        }
        return std::fabs(tempoShown() - bpm) < 0.5;
    }
    ~PtyProgram() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        done.store(true);
        if (reader.joinable()) reader.join();
        if (master >= 0) close(master);
    }

private:
    int master = -1;
    pid_t pid = -1;
    std::atomic<bool> done{false};
    std::thread reader;
    std::mutex screenLock;
    std::string screen;
};

// The first frames of the channels of a WAV file (16-bit, 24-bit or float, plain or extensible).
std::vector<std::vector<float>> readChannels(const QString& path, int& rate) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    const auto u = [&](qsizetype at, int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
        return v;
    };
    int channels = 0, bits = 0, format = 0;
    qsizetype data = -1, size = 0;
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray id = b.mid(at, 4);
        qsizetype len = u(at + 4, 4);
        if (id == "fmt ") {
            format = static_cast<int>(u(at + 8, 2));
            channels = static_cast<int>(u(at + 10, 2));
            rate = static_cast<int>(u(at + 12, 4));
            bits = static_cast<int>(u(at + 22, 2));
            if (format == 0xFFFE) format = static_cast<int>(u(at + 32, 2));
        } else if (id == "data") {
            data = at + 8;
            // A recorder stopped by a signal may leave the size unset.
            if (len == 0 || data + len > b.size()) len = b.size() - data;
            size = len;
            break;
        }
        at += 8 + len + (len & 1);
    }
    if (data < 0 || channels == 0 || bits == 0) return {};
    const int bytes = bits / 8;
    const qsizetype frames = size / (bytes * channels);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels));
    for (qsizetype i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const qsizetype at = data + (i * channels + c) * bytes;
            float v = 0;
            if (format == 3 && bits == 32) {
                const std::uint32_t w = u(at, 4);
                std::memcpy(&v, &w, 4);
            } else if (bits == 16) {
                v = static_cast<std::int16_t>(u(at, 2)) / 32768.0f;
            } else if (bits == 24) {
                v = static_cast<float>(static_cast<std::int32_t>(u(at, 3) << 8) >> 8) / 8388608.0f;
            } else if (bits == 32) {
                v = static_cast<float>(static_cast<std::int32_t>(u(at, 4))) / 2147483648.0f;
            }
            out[static_cast<std::size_t>(c)].push_back(v);
        }
    return out;
}

// The frames where a sound starts after at least `quietFrames` of near silence.
std::vector<std::int64_t> onsets(const std::vector<float>& s, float threshold, int quietFrames) {
    std::vector<std::int64_t> out;
    std::int64_t lastLoud = -quietFrames - 1;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::fabs(s[i]) < threshold) continue;
        if (static_cast<std::int64_t>(i) - lastLoud > quietFrames)
            out.push_back(static_cast<std::int64_t>(i));
        lastLoud = static_cast<std::int64_t>(i);
    }
    return out;
}

class LinkLive : public PrivateJackTest {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(STEPLOOM_BINARY))
            GTEST_SKIP() << "the program is not built: " << STEPLOOM_BINARY;
        if (!QFileInfo::exists(SoundFontFile))
            GTEST_SKIP() << "no SoundFont at " << SoundFontFile.toStdString();
        startServer({"jack_capture", "LinkHut"}, Rate, 256);
    }
};

TEST_F(LinkLive, FollowsLinkHutsBeatAndTempo) {
    if (IsSkipped()) return;
    // The project: the click on wave track 0 on every beat, at its own rate; 120 BPM.
    ProjectRig rig;
    Engine& e = rig.engine;
    ASSERT_TRUE(e.transport.setTempo(120));
    ASSERT_TRUE(e.mixer.setWaveFrequency(0, Rate / 10));
    for (int row = 0; row < StepsPerPattern; row += 4)
        storeWord<WaveCell>(e.store.WaveTriggers[row][0], -1);
    const QString click = rig.path("click.wav");
    ASSERT_TRUE(writeBytes(click, clickWav(Rate)));
    ASSERT_TRUE(rig.samples.OpenWaveFile(click, 0));
    const QString project = rig.path("link.slf");
    ASSERT_TRUE(rig.file.WriteProject(project));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    usePrivateHome(env, rig.path("home"));

    // LinkHut: Link on, 120 + 12 = 132 BPM, playing.
    PtyProgram hut;
    ASSERT_TRUE(hut.start(tool("LinkHut")));
    ASSERT_TRUE(waitFor([] { return jackListsPort("LinkHut:out_1"); }, 5000))
        << "LinkHut made no JACK port";
    hut.keys("a");
    ASSERT_TRUE(hut.raiseTempoTo(132)) << "LinkHut shows " << hut.tempoShown() << " BPM";
    hut.keys(" ");

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(STEPLOOM_BINARY, {"/open", project, "--audio=jack", "--sync=link",
                                    "--soundfont=" + SoundFontFile, "--no-splash", "--autoplay"});
    ASSERT_TRUE(program.waitForStarted(5000));
    helpers.push_back(&program);
    ASSERT_TRUE(waitFor([] { return jackListsPort("StepLoom:out_1"); }, 20000))
        << "the program made no JACK port: " << program.readAll().toStdString();

    // The program plays at its own 120 BPM (--autoplay) until it has found LinkHut; the
    // recording starts once it follows.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const QString wav = rig.path("heard.wav");
    QProcess recorder;
    ASSERT_TRUE(startHelper(recorder, "jack_capture",
                            {"--disable-console", "--no-stdin", "--bitdepth", "16", "--port",
                             "LinkHut:out_1", "--port", "StepLoom:out_1", wav}));
    std::this_thread::sleep_for(std::chrono::seconds(6));
    ASSERT_TRUE(hut.raiseTempoTo(140)) << "LinkHut shows " << hut.tempoShown() << " BPM";
    std::this_thread::sleep_for(std::chrono::seconds(5));
    recorder.terminate(); // SIGTERM: jack_capture finishes its file
    recorder.waitForFinished(5000);
    stopProcess(program);

    int rate = 0;
    const auto channels = readChannels(wav, rate);
    ASSERT_EQ(channels.size(), 2u) << "no two-channel recording at " << wav.toStdString();
    ASSERT_EQ(rate, Rate);
    const auto hut_ = onsets(channels[0], 0.05f, Rate / 20);
    const auto ours = onsets(channels[1], 0.05f, Rate / 20);
    const auto peak = [](const std::vector<float>& c) {
        float m = 0;
        for (float v : c) m = std::max(m, std::fabs(v));
        return m;
    };
    std::printf("[ live ] %zu LinkHut clicks, %zu program clicks over %.1f s (peaks %.3f, %.3f)\n",
                hut_.size(), ours.size(), static_cast<double>(channels[0].size()) / Rate,
                peak(channels[0]), peak(channels[1]));
    const QString said = QString::fromLocal8Bit(program.readAll());
    if (!said.isEmpty()) std::printf("[ live ] the program said: %s\n", qPrintable(said));
    ASSERT_GE(hut_.size(), 20u);
    ASSERT_GE(ours.size(), 12u);

    // The tempo change (eight key presses, one at a time): from the first LinkHut interval that
    // is no longer 60/132 s to the first one at 60/140 s.
    const double beat132 = 60.0 * Rate / 132, beat140 = 60.0 * Rate / 140;
    std::int64_t rampAt = -1, changeAt = -1;
    // (The recording may begin on a click it caught only in part: the ramp is looked for once
    // LinkHut has been heard at 132 BPM.)
    bool heard132 = false;
    for (std::size_t i = 1; i < hut_.size(); ++i) {
        const double d = static_cast<double>(hut_[i] - hut_[i - 1]);
        if (std::fabs(d - beat132) <= 3) heard132 = true;
        if (heard132 && rampAt < 0 && std::fabs(d - beat132) > 100) rampAt = hut_[i - 1];
        if (std::fabs(d - beat140) <= 24) {
            changeAt = hut_[i - 1];
            break;
        }
    }
    for (std::size_t i = 1; i < hut_.size(); ++i)
        std::printf("[ live ] LinkHut interval %lld frames\n",
                    static_cast<long long>(hut_[i] - hut_[i - 1]));
    for (std::size_t i = 1; i < ours.size(); ++i)
        std::printf("[ live ] program interval %lld frames (at %lld)\n",
                    static_cast<long long>(ours[i] - ours[i - 1]), static_cast<long long>(ours[i]));
    ASSERT_GE(changeAt, 0) << "LinkHut never played at 140 BPM";
    ASSERT_GE(rampAt, 0);

    // LinkHut's own beat is steady where both its neighbouring intervals are within three frames
    // of its tempo. After a tempo change Link's peers re-measure the session's clock for a while
    // and LinkHut's beat wobbles by up to a couple of milliseconds; the program follows the
    // session there too, so phase and spacing are measured where LinkHut's beat is steady (the
    // clicks left out are counted).
    const auto nominal = [&](std::int64_t at) { return at < rampAt ? beat132 : beat140; };
    const auto steadyHut = [&](std::size_t i) {
        if (i == 0 || i + 1 >= hut_.size()) return false;
        const double n = nominal(hut_[i]);
        return std::fabs(static_cast<double>(hut_[i] - hut_[i - 1]) - n) <= 3 &&
               std::fabs(static_cast<double>(hut_[i + 1] - hut_[i]) - n) <= 3;
    };
    const auto nearestHut = [&](std::int64_t o) {
        return static_cast<std::size_t>(
            std::min_element(hut_.begin(), hut_.end(),
                             [&](auto a, auto b) { return std::llabs(a - o) < std::llabs(b - o); }) -
            hut_.begin());
    };
    // Each program click lies within 1 ms of a LinkHut click (before the change, and from one
    // beat after it on).
    double worst = 0, sum = 0;
    int measured = 0, unsteady = 0;
    for (std::int64_t o : ours) {
        if (o >= rampAt && o < changeAt + static_cast<std::int64_t>(beat132)) continue;
        const std::size_t near = nearestHut(o);
        if (!steadyHut(near)) {
            ++unsteady;
            continue;
        }
        const double error = static_cast<double>(o - hut_[near]) * 1000.0 / Rate;
        EXPECT_LE(std::fabs(error), 1.0) << "program click at frame " << o;
        worst = std::max(worst, std::fabs(error));
        sum += error;
        ++measured;
    }
    std::printf("[ live ] phase error against LinkHut: mean %.3f ms, worst %.3f ms (%d clicks; "
                "%d left out where LinkHut's own beat was not steady)\n",
                measured ? sum / measured : 0.0, worst, measured, unsteady);
    EXPECT_GE(measured, 5);
    // The program's own spacing: 60/132 s before the change, 60/140 s after it, within a frame
    // of the whole number of frames nearest (the onsets are whole frames).
    int spaced = 0;
    for (std::size_t i = 1; i < ours.size(); ++i) {
        if (!steadyHut(nearestHut(ours[i])) || !steadyHut(nearestHut(ours[i - 1]))) continue;
        const double d = static_cast<double>(ours[i] - ours[i - 1]);
        if (ours[i] <= rampAt) {
            EXPECT_LE(std::fabs(d - std::round(beat132)), 1.0) << "at frame " << ours[i];
            ++spaced;
        } else if (ours[i - 1] >= changeAt + static_cast<std::int64_t>(beat132)) {
            EXPECT_LE(std::fabs(d - std::round(beat140)), 1.0) << "at frame " << ours[i];
            ++spaced;
        }
    }
    std::printf("[ live ] %d of the program's intervals measured against the tempo\n", spaced);
    EXPECT_GE(spaced, 3);
    // Followed within one beat: a program click on LinkHut's second click at 140 BPM.
    EXPECT_TRUE(std::any_of(ours.begin(), ours.end(), [&](std::int64_t o) {
        return std::llabs(o - (changeAt + static_cast<std::int64_t>(std::lround(beat140)))) <= 48;
    })) << "no program click one beat after the tempo change";
}

} // namespace
