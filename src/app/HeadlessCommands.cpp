/*
 * Runs the commands info, convert, export-midi and render without a window. runHeadlessCommand
 * takes the global options out of argv wherever they stand, names the command by the first word
 * left, and returns -1 when that word is none of the four. Each command splits its own words with
 * splitArguments, loads the project into a HeadlessProject over SilentSoundBuffers, and writes
 * text to stdout or a file. Each failure prints one "steploom:" line on stderr and gives exit code
 * 2; success gives 0.
 */
#include "app/HeadlessCommands.h"

#include "app/HeadlessProject.h"
#include "app/RenderCommand.h"
#include "app/SilentSoundBuffers.h"
#include "app/StartupOptions.h"
#include "engine/InstrumentNames.h"
#include "song/ModMIDI.h"
#include "song/SongPlayer.h"
#include "song/StandardMidiFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace steploom {

namespace {

// Exit codes: 0 on success, 2 for every failure, whether a bad argument, an unreadable project or
// a failed write.
constexpr int Ok = 0;
constexpr int BadInput = 2;

// Returns BadInput after printing, so a caller can end with `return fail(...)` in one line.
int fail(const std::string& message) {
    std::fprintf(stderr, "steploom: %s\n", message.c_str());
    return BadInput;
}

// A command name not in the table prints nothing, but the result is still BadInput.
int usage(const char* command) {
    static const struct {
        const char* name;
        const char* text;
    } forms[] = {
        {"info", "steploom info FILE [--json]"},
        {"convert", "steploom convert IN OUT.slf|OUT.slz"},
        {"export-midi", "steploom export-midi FILE OUT.mid [--standard]"},
        {"render", "steploom render FILE OUT.wav|OUT.flac [--song | --pattern N [--passes K]] "
                   "[--format wav|flac] [--bits 16|24] [--rate 44100|48000] [--stems DIR] "
                   "[--threads N]"},
    };
    for (const auto& f : forms)
        if (std::string(command) == f.name) return fail(std::string("usage: ") + f.text);
    return BadInput;
}

// Command-line words are in the local 8-bit encoding, so paths are decoded with fromLocal8Bit.
QString argPath(const char* arg) {
    return QString::fromLocal8Bit(arg);
}

// The suffix test ignores case: "OUT.SLZ" matches ".slz".
bool hasExtension(const QString& path, const char* ext) {
    return path.endsWith(QLatin1String(ext), Qt::CaseInsensitive);
}

// ---- info -------------------------------------------------------------------------------

std::string jsonString(const std::string& utf8) {
    std::string out = "\"";
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char esc[8];
            // esc needs seven bytes, six characters and the terminator, and has eight.
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Shortest text that reads back as the same float. JSON has no number for NaN or the
// infinities (a damaged project may hold them): those are written as the strings "nan",
// "inf" and "-inf".
std::string floatText(float v) {
    if (std::isnan(v)) return "\"nan\"";
    if (std::isinf(v)) return v > 0 ? "\"inf\"" : "\"-inf\"";
    char buf[32];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    // If to_chars reports an error, "0" is written in place of the number.
    return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

// Joins item(0) to item(n-1) with commas inside brackets; n of 0 gives "[]".
template <typename F> std::string jsonArray(int n, F item) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) {
        if (i > 0) out += ',';
        out += item(i);
    }
    return out + "]";
}

// Reads all DescriptionLength bytes of the pattern's field as Latin-1. The length is given, so a
// null byte inside the field does not end the text.
std::string description(const PatternStore& s, int pattern) {
    return QString::fromLatin1(s.PatternDescriptions[pattern], DescriptionLength).toStdString();
}

// Writes one JSON object with no spaces: engine values, arrays of Tracks entries per mixer
// setting, sample paths, the song and the descriptions, then the set cells. Tracks in
// missingSamples are 1-based; rows, tracks and columns in the cell arrays are 0-based.
std::string infoJson(HeadlessProject& p) {
    const Engine& e = p.engine;
    const PatternStore& s = e.store;
    const TrackMixer& m = e.mixer;
    const auto num = [](long v) { return std::to_string(v); };
    std::string j = "{";
    j += "\"tempo\":" + num(e.vars.Tempo.load());
    j += ",\"lastStep\":" + num(e.vars.PatternLastStep.load());
    j += ",\"kitInstruments\":" + jsonArray(Tracks, [&](int t) { return num(m.kitInstrument(t)); });
    j += ",\"kitVolumes\":" + jsonArray(Tracks, [&](int t) { return num(m.kitVolume(t)); });
    j += ",\"synthPrograms\":" + jsonArray(Tracks, [&](int t) { return num(m.synthProgram(t)); });
    j += ",\"synthVolumes\":" + jsonArray(Tracks, [&](int t) { return num(m.synthVolume(t)); });
    j += ",\"waveVolumes\":" + jsonArray(Tracks, [&](int t) { return num(m.waveVolume(t)); });
    j +=
        ",\"waveFrequencies\":" + jsonArray(Tracks, [&](int t) { return num(m.waveFrequency(t)); });
    j += ",\"samplePaths\":" + jsonArray(Tracks, [&](int t) {
             const WaveSlot& slot = p.waveSlots.slot(t);
             // A slot without a sample gives an empty string, so the array keeps one entry per
             // track.
             return jsonString(slot.holdsSample() ? slot.path.toStdString() : std::string());
         });
    // The samples not found: no sound, their stored path and triggers kept.
    const auto& missing = p.missingSamples();
    j += ",\"missingSamples\":" + jsonArray(static_cast<int>(missing.size()), [&](int i) {
             return "{\"track\":" + num(missing[static_cast<std::size_t>(i)].track + 1) +
                    ",\"storedPath\":" +
                    jsonString(missing[static_cast<std::size_t>(i)].storedPath.toStdString()) +
                    ",\"triggersKept\":true}";
         });
    // These are the paths as the file stores them, kept even for a sample that was not found or
    // not read.
    j += ",\"storedSamplePaths\":" + jsonArray(Tracks, [&](int t) {
             return jsonString(p.file.storedSamples()[t].path.toStdString());
         });
    j += ",\"song\":" + jsonArray(SongEntries, [&](int i) { return num(s.SongArrangement[i]); });
    j += ",\"songLoopStart\":" + num(e.vars.SongLoopStart.load());
    j += ",\"descriptions\":" +
         jsonArray(Patterns, [&](int i) { return jsonString(description(s, i)); });

    // Each set cell adds one inner array. Kit cells give [row, track, noteOn, noteOff], synth
    // cells the same plus length, and wave cells [row, column, trigger]. The first entry of each
    // kind has no leading comma.
    std::string kit, synth, wave;
    for (int row = 0; row < Rows; ++row) {
        for (int t = 0; t < Tracks; ++t) {
            const KitCell& k = s.KitCells[row][t];
            if (IsSet(k))
                kit += (kit.empty() ? "[" : ",[") + num(row) + "," + num(t) + "," +
                       num(loadWord(k.noteOn)) + "," + num(loadWord(k.noteOff)) + "]";
            const SynthCell& c = s.SynthCells[row][t];
            if (IsSet(c))
                synth += (synth.empty() ? "[" : ",[") + num(row) + "," + num(t) + "," +
                         num(loadWord(c.noteOn)) + "," + num(loadWord(c.noteOff)) + "," +
                         floatText(loadWord(c.length)) + "]";
        }
        // Wave triggers are walked by column, WaveColumns per row, inside the same row loop as the
        // tracks.
        for (int col = 0; col < WaveColumns; ++col)
            if (IsSet(s.WaveTriggers[row][col]))
                wave += (wave.empty() ? "[" : ",[") + num(row) + "," + num(col) + "," +
                        num(loadWord(s.WaveTriggers[row][col])) + "]";
    }
    j += ",\"kitCells\":[" + kit + "]";
    j += ",\"synthCells\":[" + synth + "]";
    j += ",\"waveCells\":[" + wave + "]";
    return j + "}";
}

// Pads to three digits with zeros: 7 gives "007" and 42 gives "042".
std::string three(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%03d", v);
    return b;
}

// "Song" lines: the parts and where a looping song continues, 20 parts a line.
std::string songSection(const SongPlayer& song) {
    // With no parts a single "none" line is written, and no loop line follows.
    const int parts = song.songLength();
    if (parts == 0) return "Song          none\n";
    // Where the player continues a looping song: a stored loop start that holds no pattern
    // (outside the song) loops from the first part.
    const int loop = song.loopEntry();
    // loop is counted from 0 and shown from 1, so entry 0 prints as "part 1".
    std::string out = "Song          " + std::to_string(parts) + (parts == 1 ? " part" : " parts") +
                      ", looping from part " + std::to_string(loop + 1) + "\n";
    // The parts print 20 to a line, each as a three-digit pattern number; 45 parts give lines of
    // 20, 20 and 5.
    for (int i = 0; i < parts; i += 20) {
        out += "              ";
        for (int k = i; k < parts && k < i + 20; ++k)
            out += (k > i ? " " : "") + three(song.entryPattern(k));
        out += "\n";
    }
    return out;
}

// "Patterns" lines: each pattern with notes and its cells by kind.
std::string patternsSection(const PatternStore& s) {
    // Only patterns with at least one set cell get a line; the text "all empty" stands for none.
    std::string used;
    for (int pat = 0; pat < Patterns; ++pat) {
        int kit = 0, synth = 0, wave = 0;
        for (int step = 0; step < StepsPerPattern; ++step) {
            // Pattern pat owns StepsPerPattern consecutive rows from pat * StepsPerPattern, so
            // index 1 starts at row StepsPerPattern.
            const int row = pat * StepsPerPattern + step;
            for (int t = 0; t < Tracks; ++t) {
                kit += IsSet(s.KitCells[row][t]);
                synth += IsSet(s.SynthCells[row][t]);
                wave += IsSet(s.WaveTriggers[row][t]);
            }
        }
        // Shown pattern numbers are 1-based, and the description is quoted as read, padding
        // included.
        if (kit + synth + wave > 0)
            used += "  " + three(pat + 1) + " \"" + description(s, pat) + "\"  " +
                    std::to_string(kit) + " kit, " + std::to_string(synth) + " synth, " +
                    std::to_string(wave) + " wave\n";
    }
    return "Patterns      " + std::string(used.empty() ? "all empty\n" : "with notes:\n") + used;
}

// "Kit tracks", "Synth tracks" and "Wave tracks", with the samples not found or not read.
std::string tracksSection(HeadlessProject& p) {
    // Each kit and synth line gives the track from 1, the name from DrumName or ProgramName with
    // its number in parentheses, then the volume.
    const TrackMixer& m = p.engine.mixer;
    std::string out = "Kit tracks\n";
    for (int t = 0; t < Tracks; ++t)
        out += "  " + std::to_string(t + 1) + "  " + DrumName(m.kitInstrument(t)) + " (" +
               std::to_string(m.kitInstrument(t)) + "), volume " + std::to_string(m.kitVolume(t)) +
               "\n";
    out += "Synth tracks\n";
    for (int t = 0; t < Tracks; ++t)
        out += "  " + std::to_string(t + 1) + "  " + ProgramName(m.synthProgram(t)) + " (" +
               std::to_string(m.synthProgram(t)) + "), volume " + std::to_string(m.synthVolume(t)) +
               "\n";
    out += "Wave tracks\n";
    for (int t = 0; t < Tracks; ++t) {
        const WaveSlot& slot = p.waveSlots.slot(t);
        out += "  " + std::to_string(t + 1) + "  ";
        // A slot without a sample prints "free", whether it never had one or its file was missing.
        // The lines after this table tell those cases apart.
        if (slot.holdsSample())
            out += slot.path.toStdString() + ", volume " + std::to_string(m.waveVolume(t)) + ", " +
                   TrackMixer::FrequencyLabel(m.waveFrequency(t)) + "\n";
        else
            out += "free\n";
    }
    // One line per sample that was not found at load, with the path the file stored.
    for (const auto& miss : p.missingSamples())
        out += "  sample of wave track " + std::to_string(miss.track + 1) +
               " not found, its triggers kept: " + miss.storedPath.toStdString() + "\n";
    // A path field the reader skips whole loads nothing but keeps the track's triggers.
    for (int t = 0; t < Tracks; ++t) {
        const ProjectFile::StoredSample& stored = p.file.storedSamples()[t];
        // Leaves out tracks with no stored path, those already reported as not found, and those
        // whose sample did load. What is left are stored paths that were not read.
        if (!stored.path.isEmpty() && !stored.notFound && !p.waveSlots.slot(t).holdsSample())
            out += "  sample path of wave track " + std::to_string(t + 1) +
                   " not read, its triggers kept: " + stored.path.toStdString() + "\n";
    }
    return out;
}

std::string infoText(HeadlessProject& p, const QString& path) {
    const Engine& e = p.engine;
    // A SongPlayer needs a ModMIDI; this one exists only so that song can be built for
    // songSection.
    ModMIDI unusedMidi;
    const SongPlayer song(p.engine, unusedMidi);
    const int lastStep = e.vars.PatternLastStep.load();
    // Only two last steps change the meter: 11 gives 3/4, 7 gives 2/4, and any other value 4/4.
    const char* meter = lastStep == 11 ? "3/4" : lastStep == 7 ? "2/4" : "4/4";
    std::string out;
    out += "Project       " + QFileInfo(path).absoluteFilePath().toStdString() + "\n";
    out += "Tempo         " + std::to_string(e.vars.Tempo.load()) + " beats per minute, " + meter +
           "\n";
    out += songSection(song);
    out += patternsSection(e.store);
    out += tracksSection(p);
    return out;
}

// The words after the command: its options (the names in `flags`, each taken once) and its
// positional arguments, in any order. False for an unknown option.
bool splitArguments(int argc, char** argv, std::initializer_list<const char*> flags,
                    std::vector<std::string>& given, std::vector<QString>& positional) {
    // Starts at 2 because argv[0] is the program and argv[1] the command word.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // A lone "-" is taken as a positional argument, not as an option.
        if (a.size() > 1 && a[0] == '-') {
            bool known = false;
            for (const char* f : flags)
                known = known || a == f;
            if (!known) return false;
            // A repeated option is stored twice; callers that allow one flag reject it by the size
            // of given.
            given.push_back(a);
        } else {
            positional.push_back(argPath(argv[i]));
        }
    }
    return true;
}

bool has(const std::vector<std::string>& given, const char* flag) {
    for (const std::string& g : given)
        if (g == flag) return true;
    return false;
}

int info(int argc, char** argv) {
    std::vector<std::string> given;
    std::vector<QString> files;
    // given.size() > 1 catches "--json --json", which splitArguments lets through.
    if (!splitArguments(argc, argv, {"--json"}, given, files) || files.size() != 1 ||
        given.size() > 1)
        return usage("info");
    const bool json = has(given, "--json");
    SilentSoundBuffers sound;
    HeadlessProject p(sound);
    std::string error;
    // The loader fills error with its own message, which is printed as it is.
    if (!p.load(files[0], error)) return fail(error);
    const std::string text = json ? infoJson(p) + "\n" : infoText(p, files[0]);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // A write error on stdout shows in fflush's result, which turns into a message and exit code
    // 2.
    return std::fflush(stdout) == 0 ? Ok : fail("cannot write the output");
}

// ---- convert ----------------------------------------------------------------------------

int convert(int argc, char** argv) {
    std::vector<std::string> given;
    std::vector<QString> files;
    // convert knows no options, so any word starting with "-" fails as unknown and prints the
    // usage.
    if (!splitArguments(argc, argv, {}, given, files) || files.size() != 2) return usage("convert");
    const QString in = files[0];
    const QString out = files[1];
    // The output name is checked before the project is read, so a wrong extension fails without
    // loading anything.
    if (!hasExtension(out, ".slf") && !hasExtension(out, ".slz"))
        return fail("the output name must end in .slf or .slz: " + out.toStdString());
    SilentSoundBuffers sound;
    HeadlessProject p(sound);
    std::string error;
    if (!p.load(in, error)) return fail(error);
    // Missing samples give a warning but do not stop the conversion.
    p.warnMissingSamples();
    if (!p.file.WriteProject(out)) return fail("unable to save the file " + out.toStdString());
    return Ok;
}

// ---- export-midi ------------------------------------------------------------------------

// The song window's form (one track, division = tempo), or with --standard the form other
// programs read best (a tempo track, a track per instrument, 480 ticks a quarter note).
int exportMidi(int argc, char** argv) {
    std::vector<std::string> given;
    std::vector<QString> files;
    if (!splitArguments(argc, argv, {"--standard"}, given, files) || files.size() != 2 ||
        given.size() > 1)
        return usage("export-midi");
    const bool standard = has(given, "--standard");
    const QString in = files[0];
    const QString out = files[1];
    SilentSoundBuffers sound;
    HeadlessProject p(sound);
    std::string error;
    if (!p.load(in, error)) return fail(error);
    ModMIDI midi;
    SongPlayer song(p.engine, midi);
    // A project whose song has no parts is refused before any output file is made.
    if (song.songLength() == 0) return fail(in.toStdString() + " has no song to export");
    // --standard selects SaveStandardMIDI on the engine; without it the song player writes its own
    // form.
    const bool saved =
        standard ? SaveStandardMIDI(p.engine, out.toStdString()) : song.SaveMIDI(out.toStdString());
    if (!saved) return fail("unable to save the file " + out.toStdString());
    // Written all the same: the name is the user's choice, but another program would take
    // the file for what its name says.
    if (!hasExtension(out, ".mid") && !hasExtension(out, ".midi"))
        std::fprintf(stderr,
                     "steploom: warning: %s does not end in .mid; it is written as a MIDI file\n",
                     out.toLocal8Bit().constData());
    return Ok;
}

// ---- render -----------------------------------------------------------------------------

int render(int argc, char** argv, const StartupOptions& global) {
    std::string error;
    std::optional<RenderCommand> command = RenderCommand::parse(argc, argv, error);
    // An empty error means the words did not form a render command, and the usage line is shown;
    // otherwise the parser's own message is printed.
    if (!command) return error.empty() ? usage("render") : fail(error);
    // Of the global options only the SoundFont reaches the render; it is set after parsing, so the
    // render's own words cannot change it.
    command->soundFont = global.soundFont;
    return command->run(error) ? Ok : fail(error);
}

// The program's options that apply to every start (--audio=, --buffer=, --soundfont=,
// --no-splash, --verbose); they may stand before or after the command word.
bool isGlobalOption(const std::string& a) {
    // rfind(prefix, 0) == 0 tests for a prefix: "--audio=jack" matches, "--audio" alone does not.
    for (const char* prefix : {"--audio=", "--buffer=", "--soundfont="})
        if (a.rfind(prefix, 0) == 0) return true;
    return a == "--no-splash" || a == "--verbose";
}

} // namespace

// Returns -1 before making a QCoreApplication or checking any option when no command word is
// found. Otherwise it returns the command's exit code.
int runHeadlessCommand(int argc, char** argv) {
    // The global options are taken out wherever they stand; the first word left names the
    // command.
    std::vector<char*> words{argv[0]};
    QStringList globals;
    for (int i = 1; i < argc; ++i) {
        if (isGlobalOption(argv[i]))
            globals << QString::fromLocal8Bit(argv[i]);
        else
            words.push_back(argv[i]);
    }
    // Only the program name is left, or only global options were given: there is no command word.
    if (words.size() < 2) return -1;
    const std::string command = words[1];
    if (command != "info" && command != "convert" && command != "export-midi" &&
        command != "render")
        return -1;
    // An application object is made only if none exists yet. It gets the full argv, globals
    // included, and lives until this function returns.
    std::unique_ptr<QCoreApplication> app;
    if (QCoreApplication::instance() == nullptr)
        app = std::make_unique<QCoreApplication>(argc, argv);
    // The options are checked as a windowed start checks them; only --soundfont acts here (the
    // sound of a render), the others concern the window's sound output.
    const StartupOptions global = ParseCommandLine(globals);
    // An error in any global option ends the command with code 2, even one the command would not
    // use.
    if (!global.error.isEmpty()) return fail(global.error.toStdString());
    const int n = static_cast<int>(words.size());
    // A null entry after the last word mirrors argv's own end marker, and n counts the words
    // without it.
    words.push_back(nullptr);
    char** args = words.data();
    if (command == "info") return info(n, args);
    if (command == "convert") return convert(n, args);
    if (command == "export-midi") return exportMidi(n, args);
    // Only render is left once the command word has passed the check above.
    return render(n, args, global);
}

} // namespace steploom
