#include "app/RenderCommand.h"

#include "app/HeadlessProject.h"
#include "audio/Mixer.h"
#include "audio/FrameTime.h"
#include "audio/OfflineRenderer.h"
#include "system/SoundFontPath.h"
#include "audio/WavWriter.h"
#include "song/ModMIDI.h"
#include "song/SongPlayer.h"
#include "midi/SynthMidiOut.h"

#include <QFile>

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
    RenderCommand r;
    int files = 0;
    bool songGiven = false, patternGiven = false, passesGiven = false;
    // The options and the two file names may come in any order.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--song" && !songGiven) {
            songGiven = true;
        } else if (a == "--pattern" && !patternGiven && i + 1 < argc) {
            const auto n = wholeNumber(argv[++i], 1, Patterns);
            if (!n) {
                error = "--pattern takes a pattern number from 1 to 100";
                return std::nullopt;
            }
            patternGiven = true;
            r.song = false;
            r.pattern = *n;
        } else if (a == "--passes" && !passesGiven && i + 1 < argc) {
            const auto k = wholeNumber(argv[++i], 1, MaxPasses);
            if (!k) {
                error = "--passes takes a number of passes from 1 to " + std::to_string(MaxPasses);
                return std::nullopt;
            }
            passesGiven = true;
            r.passes = *k;
        } else if (a.size() > 1 && a[0] == '-') {
            return std::nullopt;
        } else if (files == 0) {
            r.input = QString::fromLocal8Bit(argv[i]);
            ++files;
        } else if (files == 1) {
            r.output = QString::fromLocal8Bit(argv[i]);
            ++files;
        } else {
            return std::nullopt;
        }
    }
    if (files != 2) return std::nullopt;
    if ((songGiven && patternGiven) || (passesGiven && !patternGiven)) return std::nullopt;
    if (!r.output.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        error = "the output name must end in .wav: " + r.output.toStdString();
        return std::nullopt;
    }
    return r;
}

namespace {

// The SoundFont of the render: the one asked for with --soundfont, else the installed one; a
// warning on stderr when it is not the one asked for, or when there is none.
void loadRenderSoundFont(Mixer& sound, const QString& soundFont) {
    const std::string requested = QFile::encodeName(soundFont).toStdString();
    const std::string chosen = FindSoundFont(requested);
    const bool loaded = !chosen.empty() && sound.loadSoundFont(chosen);
    if (requested.empty()) {
        if (!loaded)
            std::fprintf(stderr, "steploom: warning: no General MIDI SoundFont found; kit and "
                                 "synth tracks are silent\n");
        return;
    }
    const std::string notice = SoundFontNotice(requested, chosen, loaded);
    std::size_t from = 0;
    while (from < notice.size()) {
        std::size_t end = notice.find('\n', from);
        if (end == std::string::npos) end = notice.size();
        std::fprintf(stderr, "steploom: warning: %s\n", notice.substr(from, end - from).c_str());
        from = end + 1;
    }
}

// The song once (no loop), or the pattern for `ticks` steps.
void startPlayback(Engine& e, SongPlayer& player, SampleClock& clock, const RenderCommand& r,
                   int ticks, Nanos period) {
    if (r.song) {
        e.vars.LoopSong.store(0);
        player.PlaySong(false, 0);
        return;
    }
    e.transport.setPlayRangeLength(1);
    e.setDisplayedPattern(r.pattern - 1);
    e.transport.play();
    clock.setEvent(static_cast<int>(ticks * period / NanosPerMs) - 1, &endAfterThisPass, &e.vars,
                   0, false);
}

// Renders into the WAV file in chunks, with a percentage on a terminal.
class ChunkedRender {
public:
    ChunkedRender(OfflineRenderer& renderer, WavWriter& wav, std::int64_t leadIn,
                  std::int64_t expected)
        : renderer(renderer), wav(wav), leadIn(leadIn), expected(expected) {}

    // Renders up to `end` (a frame of the clock).
    void until(std::int64_t end) {
        while (renderer.position() < end) chunk(std::min(ChunkFrames, end - renderer.position()));
    }
    void chunk(std::int64_t frames) {
        written = renderer.render(wav, frames) && written;
        const auto percent = static_cast<int>(
            std::min<std::int64_t>(100, (renderer.position() - leadIn) * 100 / expected));
        if (onTerminal && percent != shownPercent) {
            shownPercent = percent;
            std::fprintf(stderr, "\rrendering: %3d%%", percent);
            std::fflush(stderr);
        }
    }
    // Ends the percentage line; true when every chunk was written.
    bool finish() const {
        if (onTerminal) std::fprintf(stderr, "\rrendering: 100%%\n");
        return written;
    }

private:
    OfflineRenderer& renderer;
    WavWriter& wav;
    const std::int64_t leadIn, expected;
    const bool onTerminal = isatty(STDERR_FILENO) != 0;
    int shownPercent = -1;
    bool written = true;
};

} // namespace

bool RenderCommand::run(std::string& error) const {
    Mixer sound;
    loadRenderSoundFont(sound, soundFont);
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
    // The mix is written beside the output under a private name of its own and replaces the
    // output only once it is complete; on any failure the output stays as it was.
    WavWriter wav(clock.sampleRate());
    const std::string cannotSave = "unable to save the file " + output.toStdString();
    if (!wav.open(QFile::encodeName(output).toStdString())) {
        error = cannotSave;
        return false;
    }
    e.MidiOut.attach(openSynthOut(sound));
    OfflineRenderer renderer(clock);
    const Nanos period = RoundMs(e.vars.StepMilliseconds.load()) * NanosPerMs;
    startPlayback(e, player, clock, *this, ticks, period);

    // The first step sounds one period after the start: the silent lead-in is left out.
    const std::int64_t rate = clock.sampleRate();
    const std::int64_t leadIn = period * rate / (1000 * NanosPerMs);
    renderer.render(leadIn);
    const std::int64_t musicEnd = framesIn((ticks + 1) * period, rate);
    const std::int64_t expected =
        std::max<std::int64_t>(1, musicEnd - leadIn + framesIn(ReleaseTail, rate));
    const std::string tooLong = "the sound is longer than a WAV file can hold; " +
                                output.toStdString() + " was not written";
    if (expected * WavWriter::Channels * 2 > WavWriter::MaxDataBytes) {
        wav.discard();
        error = tooLong;
        return false;
    }
    ChunkedRender out(renderer, wav, leadIn, expected);
    out.until(musicEnd);
    // The sequencer rests after its last step; the notes still held are released, then their
    // sound dies away.
    e.stepTimer.stop();
    const Nanos waitUntil = clock.now() + MaxReleaseWait;
    while (clock.hasPending() && clock.now() < waitUntil) out.chunk(ChunkFrames);
    out.until(renderer.position() + framesIn(ReleaseTail, rate));
    const bool written = out.finish();
    if (wav.full() || !written || !wav.finish()) {
        error = wav.full() ? tooLong : cannotSave;
        wav.discard();
        return false;
    }
    return true;
}

} // namespace steploom
