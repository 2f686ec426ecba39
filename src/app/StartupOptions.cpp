/*
 * Splits the argument list into options and the words of one file path. Each "--" word goes to
 * takeOption, which sets one field or records an error for the first bad value. The remaining
 * words become at most one project or piano song path, chosen by its extension. Unknown "--"
 * options are kept for other parts of the program.
 */
#include "app/StartupOptions.h"

namespace steploom {

namespace {

// Compares the end of the text without regard to case, so "Beat.SLZ" counts as a project.
bool endsWithNoCase(const QString& text, const char* tail) {
    return text.endsWith(QLatin1String(tail), Qt::CaseInsensitive);
}

// A bad value leaves its field at the default and fills error only while it is still empty, so the
// first bad option is the one reported.
void takeOption(StartupOptions& o, const QString& arg) {
    if (arg == QLatin1String("--no-splash")) {
        o.noSplash = true;
    } else if (arg == QLatin1String("--help")) {
        o.help = true;
    } else if (arg == QLatin1String("--version")) {
        o.version = true;
    } else if (arg.startsWith(QLatin1String("--audio="))) {
        // mid(8) skips the eight characters of "--audio="; audioText keeps the value even when it
        // is bad.
        const QString v = arg.mid(8);
        o.audioText = v;
        if (v == QLatin1String("auto")) {
            o.audio = AudioChoice::Auto;
        } else if (v == QLatin1String("jack")) {
            o.audio = AudioChoice::Jack;
        } else if (v == QLatin1String("pulse")) {
            o.audio = AudioChoice::Pulse;
        } else if (v == QLatin1String("alsa") ||
                   (v.startsWith(QLatin1String("alsa:")) && v.size() > 5)) {
            o.audio = AudioChoice::Alsa;
        } else if (v == QLatin1String("null")) {
            o.audio = AudioChoice::Null;
        } else if (v.startsWith(QLatin1String("wav:")) && v.size() > 4) {
            o.audio = AudioChoice::WavFile;
            // mid(4) skips "wav:", so "wav:out.wav" gives the path out.wav.
            o.audioWavPath = v.mid(4);
        } else if (o.error.isEmpty()) {
            o.error = QStringLiteral("bad --audio value \"%1\": use auto, jack, pulse, alsa, "
                                     "alsa:DEVICE, null or wav:FILE")
                          .arg(v);
        }
    } else if (arg.startsWith(QLatin1String("--buffer="))) {
        bool ok = false;
        // toInt leaves ok false for anything that is not a number: "--buffer=abc" and the
        // out-of-range "--buffer=8" both give the error and keep 256.
        const int frames = arg.mid(9).toInt(&ok);
        if (ok && frames >= 16 && frames <= 8192)
            o.bufferFrames = frames;
        else if (o.error.isEmpty())
            o.error = QStringLiteral("--buffer takes a number of frames from 16 to 8192");
    } else if (arg.startsWith(QLatin1String("--sync="))) {
        // word holds the UTF-8 bytes that the string_view points at for the whole if statement.
        const QByteArray word = arg.mid(7).toUtf8();
        if (const auto s = syncFromWord(std::string_view(word.constData(), word.size())))
            o.sync = *s;
        else if (o.error.isEmpty())
            o.error = QStringLiteral("bad --sync value \"%1\": use none, link, jack or midi")
                          .arg(arg.mid(7));
    } else if (arg == QLatin1String("--verbose")) {
        o.verbose = true;
    } else if (arg.startsWith(QLatin1String("--soundfont="))) {
        // mid(12) skips "--soundfont="; an empty file name is an error.
        o.soundFont = arg.mid(12);
        if (o.soundFont.isEmpty() && o.error.isEmpty())
            o.error = QStringLiteral("--soundfont needs a file");
    } else {
        // Any other "--" word is passed on untouched, with its value.
        o.otherOptions << arg;
    }
}

} // namespace

StartupOptions ParseCommandLine(const QStringList& args) {
    StartupOptions o;
    QStringList words;
    // Options may stand anywhere; "-h" is the only single-dash option, and every other word counts
    // toward the path.
    for (const QString& arg : args) {
        if (arg.startsWith(QLatin1String("--")))
            takeOption(o, arg);
        else if (arg == QLatin1String("-h"))
            o.help = true;
        else
            words << arg;
    }
    // Only a leading "/open" is dropped; one later in the line stays part of the path.
    if (!words.isEmpty() && words.first() == QLatin1String("/open")) words.removeFirst();
    if (words.isEmpty()) return o;
    // The words are joined with single blanks: "my" and "beat.slz" give "my beat.slz".
    QString path = words.join(' ');
    // The quotes are stripped only when there is one at each end; the size check keeps a lone '"'
    // from counting as both.
    if (path.size() >= 2 && path.startsWith('"') && path.endsWith('"'))
        path = path.mid(1, path.size() - 2);
    // Any other extension leaves both paths empty.
    if (endsWithNoCase(path, ".slf") || endsWithNoCase(path, ".slz"))
        o.projectPath = path;
    else if (endsWithNoCase(path, ".sng"))
        o.songPath = path;
    return o;
}

const char* UsageText() {
    return "usage: steploom [OPTIONS] [FILE | /open FILE]\n"
           "  Opens the StepLoom window; FILE is a project (.slf, .slz) or a piano song (.sng).\n"
           "  When the program already runs, FILE is handed to the running window.\n"
           "\n"
           "options:\n"
           "  --audio=auto|jack|pulse|alsa[:DEVICE]|null|wav:FILE   the sound output\n"
           "  --buffer=FRAMES      frames per sound buffer, 16..8192 (default 256)\n"
           "  --soundfont=FILE     the General MIDI SoundFont of the built-in synth\n"
           "  --sync=none|link|jack|midi   follow Ableton Link, the JACK transport or the\n"
           "                       MIDI clock of the chosen input (over the saved choice)\n"
           "  --no-splash          no splash window at start\n"
           "  --verbose            the sound output's counters on stderr at exit\n"
           "  --help, --version    print this text or the version and end\n"
           "\n"
           "commands without a window:\n"
           "  steploom info FILE [--json]\n"
           "  steploom convert IN OUT.slf|OUT.slz\n"
           "  steploom export-midi FILE OUT.mid [--standard]\n"
           "  steploom render FILE OUT.wav|OUT.flac [--song | --pattern N [--passes K]]\n"
           "                  [--format wav|flac] [--bits 16|24] [--rate 44100|48000]\n"
           "                  [--stems DIR] [--threads N]\n"
           "  A command's options may come before or after its files, and the options above\n"
           "  before or after the command (render uses --soundfont). info --json writes a note\n"
           "  length that is no finite number as the string \"nan\", \"inf\" or \"-inf\".\n";
}

const char* NoDisplayText() {
    return "steploom: no display to show the window on; without one use the commands info, "
           "convert, export-midi and render (steploom --help)";
}

// Only whether the variables are set is checked; no display is contacted, so a named but
// unreachable server still gives true.
bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name)) return true;
    return false;
}

} // namespace steploom
