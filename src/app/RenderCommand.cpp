#include "app/RenderCommand.h"

#include "app/HeadlessProject.h"
#include "platform/AudioEngine.h"
#include "platform/FrameTime.h"
#include "platform/OfflineRenderer.h"
#include "platform/SoundFontPath.h"
#include "platform/WavWriter.h"
#include "song/ModMIDI.h"
#include "song/SongPlayer.h"

#include <QFile>
#include <QTemporaryFile>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace steploom {

namespace {

// Longest wait for the notes still held at the end (a note lasts at most 16 steps of 375 ms).
constexpr Nanos MaxReleaseWait = 30000 * NanosPerMs;
constexpr std::int64_t ChunkFrames = 4096;

std::optional<int> wholeNumber(const char* text, int first, int last) {
    int value = 0;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || value < first || value > last) return std::nullopt;
    return value;
}

// Ends pattern playback after the pass that is running: armed just before the pass's last
// step, as a single-pass start would have set it.
void endAfterThisPass(void* context, TimerId, std::uint64_t) {
    static_cast<EngineVars*>(context)->PlayOnce.store(-1);
}

} // namespace

std::optional<RenderCommand> RenderCommand::parse(int argc, char** argv, std::string& error) {
    if (argc < 4) return std::nullopt;
    RenderCommand r;
    r.input = QString::fromLocal8Bit(argv[2]);
    r.output = QString::fromLocal8Bit(argv[3]);
    bool songGiven = false, patternGiven = false, passesGiven = false;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--song") {
            songGiven = true;
        } else if (a == "--pattern" && i + 1 < argc) {
            const auto n = wholeNumber(argv[++i], 1, Patterns);
            if (!n) {
                error = "--pattern takes a pattern number from 1 to 100";
                return std::nullopt;
            }
            patternGiven = true;
            r.song = false;
            r.pattern = *n;
        } else if (a == "--passes" && i + 1 < argc) {
            const auto k = wholeNumber(argv[++i], 1, MaxPasses);
            if (!k) {
                error = "--passes takes a number of passes from 1 to " + std::to_string(MaxPasses);
                return std::nullopt;
            }
            passesGiven = true;
            r.passes = *k;
        } else {
            return std::nullopt;
        }
    }
    if ((songGiven && patternGiven) || (passesGiven && !patternGiven)) return std::nullopt;
    if (!r.output.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        error = "the output name must end in .wav: " + r.output.toStdString();
        return std::nullopt;
    }
    return r;
}

bool RenderCommand::run(std::string& error) const {
    AudioEngine sound;
    const std::string soundFont = FindSoundFont();
    if (soundFont.empty() || !sound.loadSoundFont(soundFont))
        std::fprintf(stderr, "steploom: warning: no General MIDI SoundFont found; kit and synth "
                             "tracks are silent\n");
    SampleClock clock(sound);
    HeadlessProject p(sound, &clock);
    if (!p.load(input, error)) return false;
    p.warnMissingSamples();
    Engine& e = p.engine;
    ModMIDI midi;
    SongPlayer player(e, midi);
    const int steps = e.vars.PatternLastStep.load() + 1;
    const int ticks = song ? player.songLength() * steps : passes * steps;
    if (song && ticks == 0) {
        error = input.toStdString() + " has no song; render a pattern with --pattern N";
        return false;
    }

    // The mix is written beside the output under a name of its own and replaces the output
    // only once it is complete.
    QTemporaryFile partial(output + QStringLiteral(".XXXXXX"));
    partial.setAutoRemove(true);
    WavWriter wav;
    if (!partial.open() || !wav.open(QFile::encodeName(partial.fileName()).toStdString())) {
        error = "unable to save the file " + output.toStdString();
        return false;
    }
    partial.close();

    e.MidiOut.attach(sound.openSynthOut());
    OfflineRenderer renderer(clock);
    const Nanos period = RoundMs(e.vars.StepMilliseconds.load()) * NanosPerMs;
    if (song) {
        e.vars.LoopSong.store(0); // once, no loop
        player.PlaySong(false, 0);
    } else {
        e.transport.setPlayRangeLength(1);
        e.setDisplayedPattern(pattern - 1);
        e.transport.play();
        clock.setEvent(static_cast<int>(ticks * period / NanosPerMs) - 1, &endAfterThisPass,
                          &e.vars, 0, false);
    }

    // The first step sounds one period after the start: the silent lead-in is left out.
    const std::int64_t rate = clock.sampleRate();
    const std::int64_t leadIn = period * rate / (1000 * NanosPerMs);
    renderer.render(leadIn);
    const std::int64_t musicEnd = framesIn((ticks + 1) * period, rate);
    const std::int64_t expected =
        std::max<std::int64_t>(1, musicEnd - leadIn + framesIn(ReleaseTail, rate));
    const bool onTerminal = isatty(STDERR_FILENO) != 0;
    int shownPercent = -1;
    bool written = true;
    const auto renderChunk = [&](std::int64_t frames) {
        written = renderer.render(wav, frames) && written;
        const auto percent = static_cast<int>(
            std::min<std::int64_t>(100, (renderer.position() - leadIn) * 100 / expected));
        if (onTerminal && percent != shownPercent) {
            shownPercent = percent;
            std::fprintf(stderr, "\rrendering: %3d%%", percent);
            std::fflush(stderr);
        }
    };
    while (renderer.position() < musicEnd)
        renderChunk(std::min(ChunkFrames, musicEnd - renderer.position()));

    // The sequencer rests after its last step; the notes still held are released, then their
    // sound dies away.
    e.vars.StepTimerLive.store(false);
    if (const TimerId id = e.vars.StepTimerId.exchange(0); id != 0) clock.killEvent(id);
    const Nanos waitUntil = clock.now() + MaxReleaseWait;
    while (clock.hasPending() && clock.now() < waitUntil)
        renderChunk(ChunkFrames);
    const std::int64_t tailEnd = renderer.position() + framesIn(ReleaseTail, clock.sampleRate());
    while (renderer.position() < tailEnd)
        renderChunk(std::min(ChunkFrames, tailEnd - renderer.position()));
    if (onTerminal) std::fprintf(stderr, "\rrendering: 100%%\n");

    if (!wav.finish() || !written) {
        error = "unable to save the file " + output.toStdString();
        return false;
    }
    QFile::remove(output);
    if (!QFile::rename(partial.fileName(), output)) {
        error = "unable to save the file " + output.toStdString();
        return false;
    }
    partial.setAutoRemove(false);
    return true;
}

} // namespace steploom
