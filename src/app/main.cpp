/*
 * Runs a headless command when the arguments name one; otherwise it prints the help or the
 * version, or opens the window when a display is available.
 */
#include "app/HeadlessCommands.h"
#include "app/StartupOptions.h"

#include <QStringList>

#include <cstdio>

#ifdef STEPLOOM_WITH_GUI
#include "app/Application.h"
#endif

int main(int argc, char** argv) {
    // A negative code means the arguments named no headless command.
    if (const int code = steploom::runHeadlessCommand(argc, argv); code >= 0) return code;
    QStringList args;
    // Starts at 1 to skip argv[0], the program name, as ParseCommandLine expects.
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const steploom::StartupOptions options = steploom::ParseCommandLine(args);
    if (options.help) {
        std::fputs(steploom::UsageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("steploom %s\n", STEPLOOM_VERSION);
        return 0;
    }
#ifdef STEPLOOM_WITH_GUI
    if (!steploom::DisplayAvailable()) {
        std::fprintf(stderr, "%s\n", steploom::NoDisplayText());
        // Exit code 2 means no window could be shown.
        return 2;
    }
    steploom::Application application(argc, argv);
    return application.run();
#else
    // A build without windows: only the commands above.
    std::fprintf(stderr, "%s\n", steploom::NoDisplayText());
    return 2;
#endif
}
