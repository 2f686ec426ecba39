// The program's command line as a shell user meets it: --help and --version print and end,
// a start without a display says so in one line, a bare file opens like /open, and a second
// start with a file hands it to the running window (which opens it and remembers it as a
// recent file) instead of saying "already running".
#include "app/StartupOptions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Exit status and both output streams of one finished child process.
struct Result {
    int code;
    QString out, err;
};

// Starts the built binary with the given arguments and environment, waits at most ms milliseconds,
// then reads all of stdout and stderr decoded as local 8-bit text.
Result run(const QStringList& args, const QProcessEnvironment& env, int ms = 20000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(STEPLOOM_BINARY, args);
    p.waitForFinished(ms);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Moves HOME and the XDG folders into the temporary directory so the settings, data and runtime
// socket of each run stay there; the runtime folder is the directory root, which is where the
// later test looks for the socket.
QProcessEnvironment homeIn(const QTemporaryDir& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", dir.path());
    return env;
}

} // namespace

TEST(CommandLine, BareFilesHelpAndVersion) {
    using steploom::ParseCommandLine;
    struct Case {
        QStringList args;
        QString project, song;
        bool help, version;
    };
    // Separate words "My" and "Beat.slf" become one project path joined by a blank; a .sng file is
    // a song, a .txt file is neither, and -h still takes the file that follows it.
    const Case cases[] = {
        {{"--no-splash", "My", "Beat.slf"}, "My Beat.slf", "", false, false},
        {{"tune.sng"}, "", "tune.sng", false, false},
        {{"notes.txt"}, "", "", false, false},
        {{"-h", "beat.slz"}, "beat.slz", "", true, false},
        {{"--version"}, "", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const steploom::StartupOptions o = ParseCommandLine(c.args);
        EXPECT_EQ(o.projectPath, c.project);
        EXPECT_EQ(o.songPath, c.song);
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.version, c.version);
    }
}

TEST(CommandLine, SyncChoice) {
    using steploom::SyncSource;
    struct Case {
        QStringList args;
        std::optional<SyncSource> sync;
        bool error;
    };
    // Values must match exactly in lower case: "Link" and an empty value are errors, and leaving
    // out --sync gives nullopt, which differs from SyncSource::None.
    const Case cases[] = {
        {{}, std::nullopt, false},
        {{"--sync=link"}, SyncSource::Link, false},
        {{"--sync=jack", "beat.slf"}, SyncSource::Jack, false},
        {{"--sync=midi"}, SyncSource::MidiClock, false},
        {{"--sync=none"}, SyncSource::None, false},
        {{"--sync=Link"}, std::nullopt, true},
        {{"--sync="}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const steploom::StartupOptions o = steploom::ParseCommandLine(c.args);
        EXPECT_EQ(o.sync, c.sync);
        EXPECT_EQ(!o.error.isEmpty(), c.error) << o.error.toStdString();
        if (c.error) {
            EXPECT_TRUE(o.error.contains("none, link, jack or midi"));
        }
    }
}

TEST(CommandLine, HelpVersionAndNoDisplay) {
    QTemporaryDir dir;
    QProcessEnvironment env = homeIn(dir);
    // With every display variable removed the window cannot start.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    const Result help = run({"--help"}, env);
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith("usage: steploom")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("export-midi"));
    const Result version = run({"--version"}, env);
    EXPECT_EQ(version.code, 0);
    // The version line is the program name followed by the version fixed at build time.
    EXPECT_EQ(version.out.trimmed(), QStringLiteral("steploom " STEPLOOM_VERSION));
    // No display: one line naming the commands that need none, status 2 (not a crash).
    const Result none = run({}, env);
    EXPECT_EQ(none.code, 2);
    // Exactly one newline, so the whole complaint is a single line.
    EXPECT_EQ(none.err.count('\n'), 1) << none.err.toStdString();
    EXPECT_TRUE(none.err.contains("render"));
}

TEST(CommandLine, SecondStartHandsTheFileToTheRunningWindow) {
    // Skipped in builds that have no window.
    if (!STEPLOOM_GUI_BUILD) GTEST_SKIP() << "this build has no windowed program";
    QTemporaryDir dir;
    QProcessEnvironment env = homeIn(dir);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A project to hand over, made by the program itself.
    const QString project = dir.filePath("handed.slf");
    {
        // f is used only for its path: a seed folder from the fuzz corpus, whose files are
        // converted one by one until one becomes a project.
        QFile f(QString::fromUtf8(STEPLOOM_TEST_DATA "/fuzz/slz_reader"));
        const QStringList seeds = QDir(f.fileName()).entryList(QDir::Files);
        ASSERT_FALSE(seeds.isEmpty());
        bool made = false;
        for (const QString& s : seeds)
            if (run({"convert", f.fileName() + "/" + s, project}, env).code == 0) {
                made = true;
                break;
            }
        ASSERT_TRUE(made) << "no seed project converts";
    }

    QProcess first;
    first.setProcessEnvironment(env);
    // The null audio output and no splash screen let the first instance run headless under the
    // offscreen platform.
    first.start(STEPLOOM_BINARY, {"--audio=null", "--no-splash"});
    ASSERT_TRUE(first.waitForStarted());
    // The socket appears once the window is up.
    for (int i = 0; i < 200 && !QFile::exists(dir.filePath("steploom.socket")); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(dir.filePath("steploom.socket")));

    // The second start exits with status 0 once the file has been handed over, rather than
    // reporting a failure.
    const Result second = run({"--audio=null", project}, env);
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains("handed to the running window")) << second.err.toStdString();

    // Gives the running window time to open the file before it is told to end.
    QThread::msleep(500);
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
    // The running window opened it: it is the first recent file.
    QSettings settings(dir.filePath("config/Tonnika/Tonnika - StepLoom.ini"),
                       QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    bool found = false;
    for (const QString& k : keys)
        if (settings.value(k).toString() == project) found = true;
    EXPECT_TRUE(found) << keys.join(',').toStdString();
}
