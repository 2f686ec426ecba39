// The live timing check: the real program plays a project through a real sound server
// (a private PulseAudio with a null sink, or a JACK server on its dummy driver), the server's
// output is recorded, and the onsets in the recording are compared with the step grid.
//
// The project alternates a kit snare (even rows) and a click sample on a wave track (odd rows),
// so each hit sounds alone over at most the previous one's tail. A sample trigger must land on
// its exact frame, a kit note on the synth's 64-frame boundary nearest to its step (within
// 0.75 ms), no step may be lost or doubled, and the program must report no underrun.
//
// When a server or recorder is not installed, or cannot be started here, the test is skipped
// with the reason; it never passes without having listened.
#include "ClickSample.h"
#include "FileTestSupport.h"
#include "OnsetSearch.h"
#include "SoundAlone.h"

#include "audio/Mixer.h"
#include "audio/OfflineRenderer.h"
#include "audio/SampleClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace steploom;
using namespace steploom::test;

namespace {

const QString SoundFontFile = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
constexpr int Tempo = 240;
constexpr int StepMs = 62; // 62.5 ms, rounded as the step timer rounds it
// The rate the private servers run at (each test sets it): the program plays at the server's
// own rate, so the recording holds its frames.
int Rate = Mixer::SampleRate;
double framesPerMs() { return Rate / 1000.0; }
double stepFrames() { return StepMs * framesPerMs(); } // 2734.2 at 44100 Hz
constexpr int KitTrack = 2;
constexpr int KitInstrument = 38; // acoustic snare
constexpr int KitVelocity = 100;
constexpr int WaveTrack = 0;
constexpr int PlaySeconds = 8;
constexpr int SynthBlock = 64;

std::vector<float> clickTemplate() {
    std::vector<float> t;
    for (std::int16_t v : clickSamples())
        t.push_back(v / 32768.0f);
    return t;
}

// The first 256 frames (left channel) of the snare sounding alone from frame 0, rendered by the
// same synth and SoundFont the program is given.
std::vector<float> kitTemplate() {
    return test::soundAlone(SoundFontFile.toStdString(),
                            {static_cast<std::uint32_t>(KitNoteOnWord(KitInstrument, KitVelocity)),
                             static_cast<std::uint32_t>(KitNoteOffWord(KitInstrument))},
                            256, Rate);
}

// A WAV recording as float frames. Recorders stopped by a signal may leave the data size
// unset, so a data chunk runs to the end of the file when its size does not fit.
struct Recording {
    int rate = 0;
    int channels = 0;
    std::vector<float> frames;
    QString error;
};

std::uint32_t le(const QByteArray& b, qsizetype at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + i])) << (8 * i);
    return v;
}

Recording readWav(const QString& path) {
    Recording r;
    const QByteArray b = readBytes(path);
    if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE") {
        r.error = QStringLiteral("not a WAV file (%1 bytes)").arg(b.size());
        return r;
    }
    int tag = 0, bits = 0;
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray id = b.mid(at, 4);
        qsizetype size = le(b, at + 4, 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            tag = static_cast<int>(le(b, body, 2));
            r.channels = static_cast<int>(le(b, body + 2, 2));
            r.rate = static_cast<int>(le(b, body + 4, 4));
            bits = static_cast<int>(le(b, body + 14, 2));
            if (tag == 0xFFFE && size >= 26)
                tag = static_cast<int>(le(b, body + 24, 2)); // the extensible format's subtype
        } else if (id == "data") {
            if (size == 0 || body + size > b.size()) size = b.size() - body;
            const int width = bits / 8;
            if (r.channels <= 0 || width <= 0 ||
                !((tag == 1 && bits == 16) || (tag == 1 && bits == 32) ||
                  (tag == 3 && bits == 32))) {
                r.error = QStringLiteral("unsupported format %1, %2 bits").arg(tag).arg(bits);
                return r;
            }
            const qsizetype count = size / width;
            r.frames.reserve(count);
            for (qsizetype i = 0; i < count; ++i) {
                const std::uint32_t v = le(b, body + i * width, width);
                if (tag == 3) {
                    float f;
                    std::memcpy(&f, &v, 4);
                    r.frames.push_back(f);
                } else if (bits == 16) {
                    r.frames.push_back(static_cast<std::int16_t>(v) / 32768.0f);
                } else {
                    r.frames.push_back(
                        static_cast<float>(static_cast<std::int32_t>(v) / 2147483648.0));
                }
            }
            r.frames.resize(r.frames.size() - r.frames.size() % r.channels);
            return r;
        }
        at = body + size + (size & 1);
    }
    r.error = QStringLiteral("no data chunk");
    return r;
}

// What the program says about its sound on exit with --verbose.
struct SoundReport {
    QString server;
    long long latency = -1, played = -1, underruns = -1, late = -1, dropped = -1;
    double longestWaitMs = 0.0; // 0 when the device does not tell
};

std::optional<SoundReport> parseReport(const QString& err) {
    static const QRegularExpression line(QStringLiteral(
        R"(steploom: sound through (\S+) \(latency (\d+) frames\): (\d+) frames played, )"
        R"((\d+) underruns, (\d+) late events, (\d+) dropped events)"));
    const QRegularExpressionMatch m = line.match(err);
    if (!m.hasMatch()) return std::nullopt;
    SoundReport r;
    r.server = m.captured(1);
    r.latency = m.captured(2).toLongLong();
    r.played = m.captured(3).toLongLong();
    r.underruns = m.captured(4).toLongLong();
    r.late = m.captured(5).toLongLong();
    r.dropped = m.captured(6).toLongLong();
    static const QRegularExpression wait(QStringLiteral(R"(longest wait for the device ([\d.]+) ms)"));
    if (const QRegularExpressionMatch w = wait.match(err); w.hasMatch())
        r.longestWaitMs = w.captured(1).toDouble();
    return r;
}

// One hit found in the recording and where it falls on the step grid.
enum class Kind { Kit, Sample };

struct Hit {
    std::int64_t frame;
    Kind kind;
    double score;
    long step = 0;      // steps after the first hit heard
    double error = 0.0; // frames after its place on the grid
};

struct Errors {
    double maxMs = 0.0, meanMs = 0.0, maxFrames = 0.0;
    int count = 0;
};

Errors errorsOf(const std::vector<Hit>& hits, Kind kind) {
    Errors e;
    double sum = 0.0;
    for (const Hit& h : hits) {
        if (h.kind != kind) continue;
        ++e.count;
        e.maxFrames = std::max(e.maxFrames, std::fabs(h.error));
        sum += std::fabs(h.error);
    }
    e.maxMs = e.maxFrames / framesPerMs();
    e.meanMs = e.count ? sum / e.count / framesPerMs() : 0.0;
    return e;
}

// A helper process (sound server or recorder) that is ended by a signal when it goes. Its
// output goes to a file: a pipe nobody reads while the test waits would fill and stall it.
class Helper {
public:
    Helper(const QProcessEnvironment& env, const QString& logFile, int endSignal = SIGTERM)
        : log(logFile), signal(endSignal) {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(log);
    }
    ~Helper() { end(); }

    bool start(const QString& program, const QStringList& args) {
        process.start(program, args);
        return process.waitForStarted(5000);
    }
    // Ends the process at once with SIGKILL.
    void kill() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Ends the process with its signal (then SIGKILL after five seconds); returns its output.
    QString end() {
        if (process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process.processId()), signal);
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(2000);
            }
        }
        return QString::fromLocal8Bit(readBytes(log));
    }

private:
    QProcess process;
    QString log;
    int signal;
};

bool waitFor(const std::function<bool()>& ready, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (ready()) return true;
        QThread::msleep(50);
    }
    return ready();
}

int runQuietly(const QProcessEnvironment& env, const QString& program, const QStringList& args,
               QString* out = nullptr) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return -1;
    }
    if (out) *out = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString findTool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// A private sound server and a recorder of everything it plays.
class SoundServer {
public:
    virtual ~SoundServer() = default;
    virtual const char* name() const = 0;
    // Empty on success, else why the server could not be started (the test is skipped).
    virtual QString start(const QString& folder, QProcessEnvironment& env) = 0;
    virtual QString startRecorder(const QString& wavPath) = 0;
    virtual QString stopRecorder() = 0;
    // The server's own buffering, as its tools describe it.
    virtual QString buffering() { return {}; }
    // Whether the program's output has reached the server.
    virtual bool programConnected() = 0;
    // Ends the server; returns what it logged about late cycles.
    virtual QStringList endServer() { return {}; }
    // Ends the server the way a crash or a restart does (the program is not asked).
    virtual void killServer() = 0;
};

class PulseServer : public SoundServer {
public:
    const char* name() const override { return "pulse"; }

    QString start(const QString& folder, QProcessEnvironment& e) override {
        for (const char* tool : {"pulseaudio", "parecord", "pactl"})
            if (findTool(tool).isEmpty())
                return QStringLiteral("%1 is not installed (tools/deps.sh test installs it)")
                    .arg(tool);
        const QString runtime = e.value("XDG_RUNTIME_DIR");
        e.insert("PULSE_RUNTIME_PATH", runtime + "/pulse");
        e.insert("PULSE_STATE_PATH", folder + "/pulse-state");
        e.insert("PULSE_SERVER", "unix:" + runtime + "/pulse/native");
        env = e;
        const QString script = folder + "/server.pa";
        // The null sink in the program's own format, so the server never converts it, and
        // without rewinds: on a stream's start the null sink's rewinds can stop it asking for
        // sound for over a second, which the program takes for a dead device.
        writeBytes(script, "load-module module-native-protocol-unix auth-anonymous=1\n"
                           "load-module module-null-sink sink_name=steploom_test "
                           "format=float32le rate=" + QByteArray::number(Rate) +
                               " channels=2 norewinds=1\n"
                               "set-default-sink steploom_test\n");
        server.emplace(env, folder + "/pulseaudio.log");
        // --system=no lets root run a per-user server; -n skips the user's default script.
        if (!server->start(findTool("pulseaudio"),
                           {"--daemonize=no", "--system=no", "--realtime=yes",
                            "--high-priority=yes", "--exit-idle-time=-1", "-n", "-F", script,
                            "--disallow-exit", "--use-pid-file=no", "--log-target=stderr",
                            "--log-level=debug"}))
            return QStringLiteral("pulseaudio did not start");
        if (!waitFor([&] { return runQuietly(env, findTool("pactl"), {"info"}) == 0; }, 5000))
            return QStringLiteral("pulseaudio did not answer: ") + server->end().right(800);
        return {};
    }

    QString startRecorder(const QString& wavPath) override {
        recorder.emplace(env, wavPath + ".log", SIGINT);
        if (!recorder->start(findTool("parecord"),
                             {"--device=steploom_test.monitor", "--rate=" + QString::number(Rate), "--channels=2",
                              "--format=s16le", "--file-format=wav", wavPath}))
            return QStringLiteral("parecord did not start");
        // Recording once the server lists the recorder's stream.
        const bool listed = waitFor(
            [&] {
                QString out;
                runQuietly(env, findTool("pactl"), {"list", "short", "source-outputs"}, &out);
                return !out.trimmed().isEmpty();
            },
            5000);
        return listed ? QString() : QStringLiteral("parecord did not connect: ") + recorder->end();
    }

    QString stopRecorder() override { return recorder ? recorder->end() : QString(); }

    bool programConnected() override {
        QString out;
        runQuietly(env, findTool("pactl"), {"list", "short", "sink-inputs"}, &out);
        return !out.trimmed().isEmpty();
    }

    // A server that crashes: SIGKILL, no goodbye to its clients.
    void killServer() override {
        if (recorder) recorder->end();
        server->kill();
    }

    // The server's own account of streams that ran dry (the program's stream) or overflowed
    // (the recorder's).
    QStringList endServer() override {
        QStringList lines = server->end().split('\n');
        lines.removeIf([](const QString& l) {
            return !l.contains("underrun on", Qt::CaseInsensitive) &&
                   !l.contains("underrun of", Qt::CaseInsensitive) &&
                   !l.contains("overrun", Qt::CaseInsensitive);
        });
        return lines;
    }

    QString buffering() override {
        // The program's stream while it plays: what the server holds for it and the sink's
        // own latency.
        QString out;
        runQuietly(env, findTool("pactl"), {"list", "sink-inputs"}, &out);
        static const QRegularExpression latency(QStringLiteral(R"((Buffer Latency:[^\n]*))"));
        static const QRegularExpression sinkLatency(QStringLiteral(R"((Sink Latency:[^\n]*))"));
        return latency.match(out).captured(1) + ", " + sinkLatency.match(out).captured(1);
    }

private:
    QProcessEnvironment env;
    std::optional<Helper> server, recorder;
};

class JackServer : public SoundServer {
public:
    const char* name() const override { return "jack"; }

    QString start(const QString& folder, QProcessEnvironment& e) override {
        logFolder = folder;
        for (const char* tool : {"jackd", "jack_capture", "jack_lsp"})
            if (findTool(tool).isEmpty())
                return QStringLiteral("%1 is not installed (tools/deps.sh test installs it)")
                    .arg(tool);
        // A server of its own name, so no other JACK user on the machine is touched.
        e.insert("JACK_DEFAULT_SERVER",
                 QStringLiteral("steploom_live_%1").arg(QCoreApplication::applicationPid()));
        e.insert("JACK_NO_START_SERVER", "1");
        env = e;
        // The dummy driver keeps time without a card. Synchronous mode: every client runs in
        // every cycle and the cycle waits for it, so the recording holds exactly what each
        // client wrote; real-time scheduling when allowed (it is for root), else without.
        for (bool realtime : {true, false}) {
            server.emplace(env, logFolder + "/jackd.log");
            QStringList args = {
                realtime ? "-R" : "--no-realtime", "-S", "-d", "dummy", "-r", QString::number(Rate), "-p", "256"};
            if (!server->start(findTool("jackd"), args))
                return QStringLiteral("jackd did not start");
            if (waitFor([&] { return runQuietly(env, findTool("jack_lsp"), {}) == 0; }, 4000)) {
                mode = realtime ? "real-time" : "not real-time";
                return {};
            }
            startLog += server->end().right(600);
        }
        return QStringLiteral("jackd did not answer: ") + startLog;
    }

    QString startRecorder(const QString& wavPath) override {
        recorder.emplace(env, wavPath + ".log", SIGINT);
        // What reaches system:playback, following the connections the program makes later.
        if (!recorder->start(findTool("jack_capture"),
                             {"--disable-console", "--no-stdin", "--port", "system:playback_1",
                              "--port", "system:playback_2", wavPath}))
            return QStringLiteral("jack_capture did not start");
        const bool connected = waitFor(
            [&] {
                QString out;
                runQuietly(env, findTool("jack_lsp"), {}, &out);
                return out.contains("jack_capture:");
            },
            5000);
        return connected ? QString()
                         : QStringLiteral("jack_capture did not connect: ") + recorder->end();
    }

    QString stopRecorder() override { return recorder ? recorder->end() : QString(); }

    bool programConnected() override {
        QString out;
        runQuietly(env, findTool("jack_lsp"), {}, &out);
        return out.contains("StepLoom:");
    }

    QStringList endServer() override {
        QStringList lines = server->end().split('\n');
        lines.removeIf([](const QString& l) { return !l.contains("xrun", Qt::CaseInsensitive); });
        return lines;
    }

    // A server that is stopped and started again (as a desktop's sound server is restarted):
    // it tells its clients it shuts down.
    void killServer() override {
        if (recorder) recorder->end();
        server->end();
    }

    QString buffering() override {
        QString out;
        runQuietly(env, findTool("jack_bufsize"), {}, &out);
        QString ports;
        runQuietly(env, findTool("jack_lsp"), {"-l", "system:playback_1"}, &ports);
        static const QRegularExpression latency(QStringLiteral(R"(playback latency = [^\n]*)"));
        return QStringLiteral("period %1 frames, dummy driver, %2, system:playback_1 %3")
            .arg(out.trimmed())
            .arg(QString::fromLatin1(mode))
            .arg(latency.match(ports).captured(0));
    }

private:
    QProcessEnvironment env;
    std::optional<Helper> server, recorder;
    QString startLog, logFolder;
    const char* mode = "";
};

// The measured hits of one recording.
struct Measured {
    std::vector<Hit> hits;
    Errors kit, sample;
    double seconds = 0.0;
    std::int64_t firstKitFrame = 0;
};

// Finds every hit in the recording and places it on the step grid: steps counted from the
// first hit heard, the clicks (which sound on their exact frames) place the grid to the frame
// (their mean offset), then every hit is measured against it. Fails (fatally) when the
// recording cannot be read, holds fewer than `minimumHits`, or a step was lost or doubled.
void measure(const QString& wav, const QString& context, std::size_t minimumHits, Measured& m) {
    const Recording rec = readWav(wav);
    ASSERT_TRUE(rec.error.isEmpty()) << rec.error.toStdString() << "\n" << context.toStdString();
    ASSERT_EQ(rec.rate, Rate);
    const Channel left{rec.frames, rec.channels, 0};
    m.seconds = static_cast<double>(left.size()) / Rate;

    // The gates keep out matches on faint tails (a hit is at least a tenth as loud as its
    // template).
    const std::vector<float> clickT = clickTemplate(), kitT = kitTemplate();
    std::vector<Hit>& hits = m.hits;
    for (const Onset& o : matchAll(left, clickT, 0.9, 0.01 * energyOf(clickT), 1000))
        hits.push_back({o.frame, Kind::Sample, o.score});
    for (const Onset& o : matchAll(left, kitT, 0.9, 0.01 * energyOf(kitT), 1000))
        hits.push_back({o.frame, Kind::Kit, o.score});
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.frame < b.frame; });
    ASSERT_GE(hits.size(), minimumHits)
        << "the recording holds " << hits.size() << " hits in " << left.size() << " frames\n"
        << context.toStdString();

    const std::int64_t origin = hits.front().frame;
    double offsetSum = 0.0;
    int clicks = 0;
    for (Hit& h : hits) {
        h.step = std::lround((h.frame - origin) / stepFrames());
        if (h.kind == Kind::Sample) {
            offsetSum += (h.frame - origin) - h.step * stepFrames();
            ++clicks;
        }
    }
    ASSERT_GT(clicks, 0);
    const double offset = offsetSum / clicks;
    for (Hit& h : hits)
        h.error = (h.frame - origin) - (h.step * stepFrames() + offset);

    // No step lost or doubled, and the kinds alternate as the rows do.
    const Kind firstKind = hits.front().kind;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const Hit& h = hits[i];
        ASSERT_EQ(h.step, static_cast<long>(i))
            << "hit " << i << " at frame " << h.frame << " falls on step " << h.step
            << (h.step > static_cast<long>(i) ? ": a step was lost" : ": a step sounded twice");
        const Kind expected =
            i % 2 == 0 ? firstKind : (firstKind == Kind::Kit ? Kind::Sample : Kind::Kit);
        EXPECT_EQ(h.kind == Kind::Kit, expected == Kind::Kit) << "step " << i;
    }
    m.kit = errorsOf(hits, Kind::Kit);
    m.sample = errorsOf(hits, Kind::Sample);
    const auto firstKit =
        std::find_if(hits.begin(), hits.end(), [](const Hit& h) { return h.kind == Kind::Kit; });
    m.firstKitFrame = firstKit == hits.end() ? 0 : firstKit->frame;
}

// Every hit within its tolerance of the one grid: a kit note on the synth's 64-frame boundary
// within 0.75 ms, a sample trigger within one frame.
void expectOnTheGrid(const Measured& m) {
    for (const Hit& h : m.hits) {
        if (h.kind == Kind::Kit) {
            EXPECT_LE(std::fabs(h.error) / framesPerMs(), 0.75)
                << "kit hit of step " << h.step << " at frame " << h.frame;
            EXPECT_EQ((h.frame - m.firstKitFrame) % SynthBlock, 0)
                << "kit hit of step " << h.step << " is off the synth's 64-frame blocks";
        } else {
            EXPECT_LE(std::fabs(h.error), 1.0)
                << "sample trigger of step " << h.step << " at frame " << h.frame;
        }
    }
}

class LiveTiming : public ::testing::Test {
protected:
    // The project (a snare on even rows, the click on odd rows, the click played at its own
    // rate so the recording holds its samples unchanged) and the program's and the servers'
    // own folders, so no user setting is read or touched. Skips without the SoundFont or the
    // program.
    void prepare();
    QStringList programArguments(const SoundServer& sound) const {
        // "/open FILE": the program does not open a bare file argument.
        return {"/open",
                project,
                QStringLiteral("--audio=%1").arg(sound.name()),
                "--soundfont=" + SoundFontFile,
                "--no-splash",
                "--autoplay",
                "--verbose"};
    }
    void check(SoundServer& sound);
    void comesBack(SoundServer& sound);

    ProjectRig rig;
    QString project, click;
    QProcessEnvironment env;
};

void LiveTiming::prepare() {
    if (!QFileInfo::exists(SoundFontFile))
        GTEST_SKIP() << "no SoundFont at " << SoundFontFile.toStdString();
    if (!QFileInfo::exists(STEPLOOM_BINARY))
        GTEST_SKIP() << "the program is not built: " << STEPLOOM_BINARY;
    Engine& e = rig.engine;
    ASSERT_TRUE(e.transport.setTempo(Tempo));
    ASSERT_TRUE(e.mixer.setKitInstrument(KitTrack, KitInstrument));
    ASSERT_TRUE(e.mixer.setWaveFrequency(WaveTrack, Rate / 10));
    for (int row = 0; row < StepsPerPattern; ++row) {
        if (row % 2 == 0)
            MakeKitCell(e.store.KitCells[row][KitTrack], KitInstrument, KitVelocity);
        else
            storeWord<WaveCell>(e.store.WaveTriggers[row][WaveTrack], -1);
    }
    click = rig.path("click.wav");
    ASSERT_TRUE(writeBytes(click, clickWav(Rate)));
    ASSERT_TRUE(rig.samples.OpenWaveFile(click, WaveTrack));
    project = rig.path("live.slf");
    ASSERT_TRUE(rig.file.WriteProject(project));

    env = QProcessEnvironment::systemEnvironment();
    const QString home = rig.path("home");
    for (const char* sub : {"", "/config", "/data", "/cache"})
        QDir().mkpath(home + sub);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    // The runtime folder holds the single-instance lock: a program of another session must not
    // receive this project.
    const QString runtime = rig.path("run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
}

void LiveTiming::check(SoundServer& sound) {
    prepare();
    if (IsSkipped() || HasFatalFailure()) return;
    const QString why = sound.start(rig.dir.path(), env);
    if (!why.isEmpty())
        GTEST_SKIP() << sound.name() << " server could not be started here: " << why.toStdString();
    const QString wav = rig.path("heard.wav");
    const QString recorderTrouble = sound.startRecorder(wav);
    if (!recorderTrouble.isEmpty())
        GTEST_SKIP() << sound.name()
                     << " recorder could not be started here: " << recorderTrouble.toStdString();

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(STEPLOOM_BINARY, programArguments(sound));
    ASSERT_TRUE(program.waitForStarted(5000));
    // The program plays for a fixed time from the moment its sound reaches the server: on a
    // loaded machine starting the program alone may take seconds.
    waitFor([&] { return program.state() != QProcess::Running || sound.programConnected(); },
            20000);
    const bool endedEarly = program.waitForFinished(PlaySeconds * 1000);
    const QString buffering = sound.buffering();
    if (!endedEarly) {
        program.terminate(); // SIGTERM: the program stops and ends in order
        program.waitForFinished(10000);
    }
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QThread::msleep(300); // the server plays out what the program handed it
    const QString recorderLog = sound.stopRecorder();
    ASSERT_FALSE(endedEarly) << "the program ended by itself: " << err.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();

    const std::optional<SoundReport> report = parseReport(err);
    ASSERT_TRUE(report) << "no sound line from --verbose:\n" << err.toStdString();
    EXPECT_EQ(report->server, QString::fromLatin1(sound.name()));

    // STEPLOOM_LIVE_KEEP=FOLDER keeps the recording and the project for a listen.
    const QString keep = qEnvironmentVariable("STEPLOOM_LIVE_KEEP");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        for (const QString& f :
             {wav, project, click, rig.path("pulseaudio.log"), rig.path("jackd.log")}) {
            const QString to = keep + "/" + sound.name() + "-" + QFileInfo(f).fileName();
            QFile::remove(to);
            QFile::copy(f, to);
        }
    }
    // The server's own account of late cycles and streams that ran dry, read before any
    // measurement may end the test.
    const QStringList serverXruns = sound.endServer();
    const auto serverUnderruns = serverXruns.filter("underrun", Qt::CaseInsensitive).size();
    // Two passes of the pattern at least: on a loaded machine the program may take seconds to
    // start.
    Measured m;
    measure(wav, err + recorderLog, 2u * StepsPerPattern, m);
    std::printf("[ live ] %s at %d Hz: %zu steps heard over %.2f s of recording\n", sound.name(), Rate,
                m.hits.size(), m.seconds);
    std::printf("[ live ] %s: kit hits %d, error max %.3f ms mean %.3f ms\n", sound.name(),
                m.kit.count, m.kit.maxMs, m.kit.meanMs);
    std::printf("[ live ] %s: sample triggers %d, error max %.2f frames mean %.3f ms\n",
                sound.name(), m.sample.count, m.sample.maxFrames, m.sample.meanMs);
    std::printf("[ live ] %s: program latency %lld frames (%.2f ms); %lld frames played, %lld "
                "underruns, %lld late events, %lld dropped events; server underflows %lld; longest wait for the device %.1f ms\n",
                sound.name(), report->latency, report->latency / framesPerMs(), report->played,
                report->underruns, report->late, report->dropped,
                static_cast<long long>(serverUnderruns), report->longestWaitMs);
    std::printf("[ live ] %s: server %s\n", sound.name(), qPrintable(buffering.simplified()));
    for (const QString& line : serverXruns)
        std::printf("[ live ] %s: server log: %s\n", sound.name(), qPrintable(line.trimmed()));
    std::fflush(stdout);
    if (HasFatalFailure()) return;
    RecordProperty("steps", static_cast<int>(m.hits.size()));
    RecordProperty("kit_max_error_us", static_cast<int>(std::lround(m.kit.maxMs * 1000)));
    RecordProperty("sample_max_error_frames", static_cast<int>(std::lround(m.sample.maxFrames)));
    RecordProperty("latency_frames", static_cast<int>(report->latency));
    RecordProperty("underruns", static_cast<int>(report->underruns));
    expectOnTheGrid(m);
    // An underrun is a gap in the sound: every later step would be heard late. A JACK server
    // tells every client of each late cycle, also when its own driver woke late (the dummy
    // driver's timer on a loaded machine) and no client was; those the program counts too,
    // and the frame-exact onsets above show they cost nothing. The program being late
    // itself is a failure, as is any underrun the server does not explain.
    const auto driverLate = serverXruns.filter("JackTimedDriver::Process XRun").size();
    EXPECT_TRUE(serverXruns.filter("client = StepLoom").isEmpty())
        << "the server waited for the program";
    EXPECT_LE(report->underruns, driverLate)
        << "underruns the server's own late cycles do not explain";
    EXPECT_EQ(report->late, 0);
    EXPECT_EQ(report->dropped, 0);
}

// The server dies while the program plays and a new one starts: the program plays on in time
// without sound, finds the new server within three seconds (it tries every two), and what it
// plays there is on the grid again.
void LiveTiming::comesBack(SoundServer& sound) {
    prepare();
    if (IsSkipped() || HasFatalFailure()) return;
    const QString why = sound.start(rig.dir.path(), env);
    if (!why.isEmpty())
        GTEST_SKIP() << sound.name() << " server could not be started here: " << why.toStdString();
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(STEPLOOM_BINARY, programArguments(sound));
    ASSERT_TRUE(program.waitForStarted(5000));
    const bool connected = waitFor(
        [&] { return program.state() != QProcess::Running || sound.programConnected(); }, 20000);
    ASSERT_TRUE(connected && program.state() == QProcess::Running)
        << "the program did not reach the server: "
        << QString::fromLocal8Bit(program.readAllStandardError()).toStdString();
    QThread::msleep(2000);

    sound.killServer();
    QThread::msleep(500); // the program notices and keeps time on the null output
    const QString again = sound.start(rig.dir.path(), env);
    ASSERT_TRUE(again.isEmpty()) << "the server did not start again: " << again.toStdString();
    QElapsedTimer sinceBack;
    sinceBack.start();
    const QString wav = rig.path("heard-again.wav");
    const QString recorderTrouble = sound.startRecorder(wav);
    ASSERT_TRUE(recorderTrouble.isEmpty()) << recorderTrouble.toStdString();
    const bool back = waitFor(
        [&] { return program.state() != QProcess::Running || sound.programConnected(); }, 10000);
    const double resumeMs = static_cast<double>(sinceBack.elapsed());
    std::printf("[ live ] %s: the program was back on the new server %.0f ms after it started\n",
                sound.name(), resumeMs);
    std::fflush(stdout);
    ASSERT_TRUE(back && program.state() == QProcess::Running)
        << "the program did not come back: "
        << QString::fromLocal8Bit(program.readAllStandardError()).toStdString();
    EXPECT_LE(resumeMs, 3000.0) << "the sound came back later than three seconds";
    QThread::msleep(5000);
    program.terminate();
    program.waitForFinished(10000);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QThread::msleep(300);
    const QString recorderLog = sound.stopRecorder();
    sound.endServer();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("output stopped working"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("sound through %1 again").arg(sound.name())))
        << err.toStdString();

    // Four seconds at least of the new server's sound: a pattern pass and more.
    Measured m;
    measure(wav, err + recorderLog, StepsPerPattern + 8, m);
    if (HasFatalFailure()) return;
    std::printf("[ live ] %s, after the restart: %zu steps heard; kit error max %.3f ms, sample "
                "error max %.2f frames\n",
                sound.name(), m.hits.size(), m.kit.maxMs, m.sample.maxFrames);
    RecordProperty("resume_ms", static_cast<int>(resumeMs));
    expectOnTheGrid(m);
}

TEST_F(LiveTiming, PulseAudio) {
    PulseServer server;
    check(server);
}

TEST_F(LiveTiming, Jack) {
    JackServer server;
    check(server);
}

// The rate PipeWire's JACK and pulse servers and most JACK set-ups run at.
TEST_F(LiveTiming, PulseAudioAt48000) {
    Rate = 48000;
    PulseServer server;
    check(server);
}

TEST_F(LiveTiming, JackAt48000) {
    Rate = 48000;
    JackServer server;
    check(server);
}

TEST_F(LiveTiming, PulseAudioServerRestarts) {
    PulseServer server;
    comesBack(server);
}

TEST_F(LiveTiming, JackServerRestarts) {
    JackServer server;
    comesBack(server);
}

} // namespace
