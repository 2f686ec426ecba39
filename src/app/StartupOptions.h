// What the program's command line asks for at start: a project or piano song, named alone or
// after "/open" (opened at the main window's first activation), the options --audio=,
// --buffer=, --soundfont=, --sync=, --no-splash and --verbose, and --help and --version. A pure
// function of the argument list; any thread.
#pragma once

#include "midi/SyncSource.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace steploom {

enum class AudioChoice { Auto, Jack, Pulse, Alsa, Null, WavFile };

struct StartupOptions {
    QString projectPath; // a .slf or .slz file to open
    QString songPath;    // a .sng file for the piano window
    AudioChoice audio = AudioChoice::Auto;
    QString audioWavPath; // --audio=wav:FILE
    QString audioText = QStringLiteral("auto"); // the --audio value as given (makeAudioOutput)
    int bufferFrames = 256;                      // --buffer=FRAMES, 16..8192
    bool verbose = false;                        // --verbose: the sound counters at exit
    QString soundFont;    // --soundfont=FILE
    // --sync=none|link|jack|midi: the outside beat grid to follow, over the saved choice.
    std::optional<SyncSource> sync;
    bool noSplash = false;
    bool help = false;    // --help or -h: print the usage and end
    bool version = false; // --version: print the version and end
    QStringList otherOptions; // "--" options of other parts of the program, left to them
    QString error;            // one line for stderr when an option's value is bad
};

// `args` are the arguments after the program name. The options may stand anywhere. The rest
// is the command line proper: the words after a leading "/open", or all of them without it
// (`steploom beat.slz`), joined with single blanks, are the path (so a path with blanks arrives
// whole even when the shell split it); a path in double quotes loses its quotes. A path ending
// in ".slf" or ".slz" (any case) is a project, one ending in ".sng" a piano song; any other
// command line is ignored.
StartupOptions ParseCommandLine(const QStringList& args);

// What --help prints: the forms of the command line, the options and the headless commands.
const char* UsageText();
// The line printed when there is no display to show the window on.
const char* NoDisplayText();
// Whether a window can be shown: a display server is named, or Qt is told which platform to
// use (offscreen included).
bool DisplayAvailable();

} // namespace steploom
