// The microphone capture on a real sound server: a private PulseAudio with a null sink, whose
// monitor is the default source. The program's own engine plays a 440 Hz tone into the sink
// through the sound card output, the capture records the monitor through the default input,
// and the recording must hold that tone, whole, at 44100 Hz stereo; saved, it is a WAV file of
// exactly the frames captured.
//
// When PulseAudio is not installed or cannot start here, the test is skipped with the reason;
// it never passes without having listened.
#include "piano/Capture.h"
#include "audio/Mixer.h"
#include "audio/MusicSound.h"
#include "audio/PcmMusicVoice.h"
#include "audio/RtAudioInputStream.h"
#include "audio/RtAudioOutput.h"
#include "audio/SampleClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace steploom;

namespace {

bool waitFor(const std::function<bool()>& ready, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (ready()) return true;
        QThread::msleep(50);
    }
    return ready();
}

// A private PulseAudio for this process: its sockets and state in a temporary folder.
class PrivatePulse {
public:
    ~PrivatePulse() {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000)) {
                server.kill();
                server.waitForFinished(2000);
            }
        }
    }

    // Empty on success, else why the server could not be started.
    QString start(const QString& folder) {
        const QString pulseaudio = QStandardPaths::findExecutable("pulseaudio");
        pactl = QStandardPaths::findExecutable("pactl");
        if (pulseaudio.isEmpty() || pactl.isEmpty())
            return "pulseaudio or pactl is not installed (tools/deps.sh test installs them)";
        const QString runtime = folder + "/run";
        QDir().mkpath(runtime + "/pulse");
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("PULSE_RUNTIME_PATH", runtime + "/pulse");
        env.insert("PULSE_STATE_PATH", folder + "/state");
        env.insert("PULSE_SERVER", "unix:" + runtime + "/pulse/native");
        const QString script = folder + "/server.pa";
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly)) return "cannot write the server script";
        f.write("load-module module-native-protocol-unix auth-anonymous=1\n"
                "load-module module-null-sink sink_name=steploom_capture "
                "format=s16le rate=44100 channels=2\n"
                "set-default-sink steploom_capture\n"
                "set-default-source steploom_capture.monitor\n");
        f.close();
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.setStandardOutputFile(folder + "/pulseaudio.log");
        server.start(pulseaudio, {"--daemonize=no", "--system=no", "--exit-idle-time=-1", "-n",
                                  "-F", script, "--disallow-exit", "--disable-shm=yes",
                                  "--use-pid-file=no", "--log-target=stderr"});
        if (!server.waitForStarted(5000)) return "pulseaudio did not start";
        const bool answered = waitFor(
            [&] {
                QProcess p;
                p.setProcessEnvironment(env);
                p.start(pactl, {"info"});
                return p.waitForFinished(3000) && p.exitStatus() == QProcess::NormalExit &&
                       p.exitCode() == 0;
            },
            5000);
        if (!answered) return "pulseaudio did not answer";
        // This process talks to the private server only, and never to a JACK server.
        for (const char* name : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_SERVER"})
            setenv(name, env.value(name).toLocal8Bit().constData(), 1);
        setenv("PULSE_SOURCE", "steploom_capture.monitor", 1);
        setenv("JACK_DEFAULT_SERVER", "steploom_no_such_server", 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        return {};
    }

private:
    QProcess server;
    QProcessEnvironment env;
    QString pactl;
};

// Rising zero crossings a second of the left channel.
double frequencyOf(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    int rises = 0;
    for (std::size_t f = from + 1; f < to; ++f)
        if (s[2 * (f - 1)] < 0 && s[2 * f] >= 0) ++rises;
    return rises * 44100.0 / static_cast<double>(to - from);
}

} // namespace

TEST(LiveCapture, RecordsTheToneThatThePulseAudioSinkPlays) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PrivatePulse pulse;
    if (const QString why = pulse.start(dir.path()); !why.isEmpty())
        GTEST_SKIP() << "PulseAudio could not be started here: " << why.toStdString();

    // The tone, played by the engine through the sound card output.
    Mixer audio;
    SampleClock clock(audio);
    RtAudioOutput output(RtAudioOutput::Server::Pulse);
    if (!output.start(clock)) GTEST_SKIP() << "no output stream on the private PulseAudio";
    std::vector<float> tone(2 * 44100);
    for (int i = 0; i < 44100; ++i)
        tone[2 * i] = tone[2 * i + 1] =
            0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * i / 44100.0));
    audio.setMusic(Mixer::MusicBackground,
                   std::make_unique<PcmMusicVoice>(
                       MusicSound::fromInterleaved(tone.data(), 44100, 2, 44100), true));

    ScriptedPrompts prompts;
    RtAudioInputStream mic;
    Capture capture(mic, prompts, &audio);
    capture.StartCapture();
    ASSERT_TRUE(prompts.shown.empty()) << prompts.shown[0].text;
    ASSERT_TRUE(capture.isRecording());
    EXPECT_EQ(mic.kind(), "pulse");
    const bool filled = waitFor(
        [&] {
            capture.keepRoom();
            return capture.frames() >= 3 * 44100;
        },
        15000);
    capture.StopCapture();
    output.stop();
    ASSERT_TRUE(filled) << "only " << capture.frames() << " frames arrived";
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(capture.CaptureMode(), "stopped");
    EXPECT_EQ(capture.captured().droppedFrames(), 0);

    // The last second holds the tone on both channels.
    const std::vector<std::int16_t> s = capture.captured().samples();
    const std::size_t frames = s.size() / 2;
    const std::size_t from = frames - 44100;
    double energy = 0;
    for (std::size_t f = from; f < frames; ++f)
        energy += double(s[2 * f]) * s[2 * f] + double(s[2 * f + 1]) * s[2 * f + 1];
    const double rms = std::sqrt(energy / (2.0 * 44100)) / 32768.0;
    // Window by window: a server that ran dry for a moment leaves a gap, not another pitch.
    std::vector<double> pitches;
    for (std::size_t f = from; f + 4410 <= frames; f += 4410) {
        pitches.push_back(frequencyOf(s, f, f + 4410));
        std::printf("%.0f ", pitches.back());
    }
    std::printf("\n");
    std::sort(pitches.begin(), pitches.end());
    EXPECT_NEAR(pitches[pitches.size() / 2], 440.0, 11.0);
    EXPECT_GT(rms, 0.2); // 0.5 peak: 0.35 RMS, whatever the server's volume rounding
    std::printf("[ live ] %zu frames captured from %s, last second %.1f Hz at RMS %.3f\n", frames,
                mic.kind().c_str(), frequencyOf(s, from, frames), rms);

    const QString path = dir.filePath("capture test.wav");
    capture.SaveCapture(path.toStdString());
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(QFileInfo(path).size(), static_cast<qint64>(44 + 4 * frames));
    capture.CloseAllMci();
}
