/*
 * Implements the command-line render. parse walks the arguments once, gathering the flag options
 * directly and the valued ones as strings, then checks the combinations and values after the loop
 * and derives the audio format from --format or the output name. run turns the parsed fields into
 * AudioExportOptions, prepares the export with the project loader, and reports missing samples. It
 * then runs the job on a second thread while this one polls its progress every 100 ms for the
 * terminal line. SoundFont warnings are printed only after a successful render.
 */
#include "app/RenderCommand.h"

#include "app/ExportProjectLoader.h"
#include "song/AudioExport.h"
#include "system/SoundFontPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <chrono>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <future>

namespace steploom {

namespace {

// The whole text must be a decimal number in range: "12x", " 5", "+5" and values too large for int
// are all refused.
std::optional<int> wholeNumber(const char* text, int first, int last) {
    int value = 0;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || value < first || value > last) return std::nullopt;
    return value;
}

bool endsWith(const QString& name, const char* extension) {
    // Case-insensitive, so OUT.FLAC counts as a .flac name.
    return name.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
}

} // namespace

std::optional<RenderCommand> RenderCommand::parse(int argc, char** argv, std::string& error) {
    RenderCommand r;
    int files = 0;
    bool songGiven = false, patternGiven = false, passesGiven = false;
    std::string formatName, bitsGiven, rateGiven, stemsGiven, threadsGiven;
    // --format, --bits, --rate, --stems and --threads take a value; each may be given once.
    const auto valued = [&](const std::string& a, int& i, const char* option, std::string& value) {
        // A repeated option, or one at the end with no value after it, is not taken here and falls
        // through to the unknown-option branch, which refuses with an empty error.
        if (a != option || !value.empty() || i + 1 >= argc) return false;
        value = argv[++i];
        // The placeholder lets "given but empty" differ from "not given"; the format, bits and
        // rate checks refuse it as an unknown value, the threads check as a non-number.
        if (value.empty()) value = " "; // given, but empty: refused below
        return true;
    };
    // The options and the two file names may come in any order.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // A second --song, like a second --pattern or --passes, falls to the unknown-option
        // branch.
        if (a == "--song" && !songGiven) {
            songGiven = true;
        } else if (a == "--pattern" && !patternGiven && i + 1 < argc) {
            const auto n = wholeNumber(argv[++i], 1, 100);
            if (!n) {
                error = "--pattern takes a pattern number from 1 to 100";
                return std::nullopt;
            }
            patternGiven = true;
            // --pattern switches off the song default and keeps the 1-based number; run converts
            // it.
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
        } else if (valued(a, i, "--format", formatName) || valued(a, i, "--bits", bitsGiven) ||
                   valued(a, i, "--rate", rateGiven) || valued(a, i, "--stems", stemsGiven) ||
                   valued(a, i, "--threads", threadsGiven)) {
        } else if (a.size() > 1 && a[0] == '-') {
            // An unknown option returns with `error` left empty, so the usage line is shown.
            return std::nullopt;
        } else if (files == 0) {
            r.input = QString::fromLocal8Bit(argv[i]);
            ++files;
        } else if (files == 1) {
            r.output = QString::fromLocal8Bit(argv[i]);
            ++files;
        } else {
            // A third file name is refused the same way.
            return std::nullopt;
        }
    }
    if (files != 2) return std::nullopt;
    // --song with --pattern, or --passes without --pattern, is a usage error.
    if ((songGiven && patternGiven) || (passesGiven && !patternGiven)) return std::nullopt;
    if (!formatName.empty() && formatName != "wav" && formatName != "flac") {
        error = "--format takes wav or flac";
        return std::nullopt;
    }
    if (!bitsGiven.empty() && bitsGiven != "16" && bitsGiven != "24") {
        error = "--bits takes 16 or 24";
        return std::nullopt;
    }
    if (!rateGiven.empty()) {
        if (rateGiven != "44100" && rateGiven != "48000") {
            error = "--rate takes 44100 or 48000";
            return std::nullopt;
        }
        // Only the two listed rates reach stoi, so it cannot throw here.
        r.rate = std::stoi(rateGiven);
    }
    if (stemsGiven == " ") {
        error = "--stems takes a folder";
        return std::nullopt;
    }
    // An absent --stems leaves an empty folder, which run reads as "no stems".
    r.stemsFolder = QString::fromLocal8Bit(stemsGiven.c_str());
    if (!threadsGiven.empty()) {
        const auto n = wholeNumber(threadsGiven.c_str(), 1, MaxThreads);
        if (!n) {
            error = "--threads takes a number from 1 to " + std::to_string(MaxThreads);
            return std::nullopt;
        }
        r.threads = *n;
    }
    // The format: as told, else as the output's name says.
    const bool flac = formatName.empty() ? endsWith(r.output, ".flac") : formatName == "flac";
    const char* extension = flac ? ".flac" : ".wav";
    if (!endsWith(r.output, extension)) {
        error = std::string("the output name must end in ") + extension + ": " +
                r.output.toStdString();
        return std::nullopt;
    }
    // Anything but "24" is 16-bit, since other values were refused above.
    const bool deep = bitsGiven == "24";
    r.format = flac ? (deep ? AudioFileFormat::Flac24 : AudioFileFormat::Flac16)
                    : (deep ? AudioFileFormat::Wav24 : AudioFileFormat::Wav16);
    return r;
}

namespace {

// The SoundFont of the render: the one asked for with --soundfont, else the installed one.
std::string renderSoundFont(const QString& soundFont) {
    // The file name is encoded for the file system before the SoundFont search.
    return FindSoundFont(QFile::encodeName(soundFont).toStdString());
}

// A warning on stderr when the SoundFont is not the one asked for, or when there is none.
void warnSoundFont(const QString& soundFont, const std::string& chosen, bool loaded) {
    const std::string requested = QFile::encodeName(soundFont).toStdString();
    // With no SoundFont asked for, the only warning is that none was found at all.
    if (requested.empty()) {
        if (!loaded)
            std::fprintf(stderr, "steploom: warning: no General MIDI SoundFont found; kit and "
                                 "synth tracks are silent\n");
        return;
    }
    const std::string notice = SoundFontNotice(requested, chosen, loaded);
    // A notice of several lines is split so that each line gets its own "steploom: warning:"
    // prefix.
    std::size_t from = 0;
    while (from < notice.size()) {
        std::size_t end = notice.find('\n', from);
        if (end == std::string::npos) end = notice.size();
        std::fprintf(stderr, "steploom: warning: %s\n", notice.substr(from, end - from).c_str());
        from = end + 1;
    }
}

} // namespace

bool RenderCommand::run(std::string& error) const {
    AudioExportOptions o;
    o.song = song;
    // From the 1-based command-line number to the export's 0-based index; in song mode pattern is
    // 0, so this gives -1.
    o.pattern = pattern - 1;
    o.passes = passes;
    o.format = format;
    o.sampleRate = rate;
    o.output = output;
    o.stems = !stemsFolder.isEmpty();
    o.stemsFolder = stemsFolder;
    o.soundFont = renderSoundFont(soundFont);
    o.threads = threads;
    // The stems folder must already exist; it is not created.
    if (o.stems && !QFileInfo(stemsFolder).isDir()) {
        error = "no such folder: " + stemsFolder.toStdString();
        return false;
    }
    AudioExport job(o);
    ExportProjectLoader loader(input);
    if (!job.prepare(loader, error)) {
        // The export's no-song result is replaced with a hint to render a pattern instead.
        if (error == AudioExport::NoSong)
            error = input.toStdString() + " has no song; render a pattern with --pattern N";
        return false;
    }
    for (const ExportProjectLoader::MissingSample& m : loader.missingSamples())
        std::fprintf(stderr,
                     "steploom: warning: the sample of wave track %d was not found (%s); it "
                     "plays nothing, its triggers are kept\n",
                     m.track + 1, m.storedPath.toStdString().c_str());
    // The render runs on its own threads; this one shows the progress on a terminal.
    const bool onTerminal = isatty(STDERR_FILENO) != 0;
    // The lambda holds `job` by reference; that holds because result.get() below waits for it
    // before this function returns.
    auto result = std::async(std::launch::async, [&job] {
        std::string e;
        const bool ok = job.run(e);
        return std::make_pair(ok, e);
    });
    int shown = -1;
    // Polls every 100 ms; a progress of 0.426 prints 42, and the line is redrawn only when the
    // whole percent changes, with \r overwriting it in place.
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int percent = static_cast<int>(job.progress() * 100);
        if (onTerminal && percent != shown) {
            shown = percent;
            std::fprintf(stderr, "\rrendering: %3d%%", percent);
            std::fflush(stderr);
        }
    }
    const auto [ok, reason] = result.get();
    // On failure the progress line is only ended, so the error prints on a line of its own.
    if (onTerminal) std::fprintf(stderr, ok ? "\rrendering: 100%%\n" : "\n");
    if (ok) warnSoundFont(soundFont, o.soundFont, job.soundFontLoaded());
    error = reason;
    return ok;
}

} // namespace steploom
