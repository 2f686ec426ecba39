/*
 * Tests three pieces of desktop start-up: file-type registration, the single-instance lock and
 * command-line parsing. Registration writes a MIME package and a desktop entry under the user's
 * data folder, and the `DataHome` guard points `XDG_DATA_HOME` at a temporary folder so nothing
 * lands in the real home. The lock tests share one temporary folder across nested scopes and a
 * forked child. Parsing is checked through tables of argument lists against the expected project
 * path, song path, options and error text.
 */
#include "app/RegisterFileTypes.h"
#include "app/SingleInstance.h"
#include "app/StartupOptions.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace steploom;

namespace {

// Gives an empty string when the file cannot be opened, so a missing file fails the later
// `contains` checks instead of throwing.
QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Points XDG_DATA_HOME at a folder for the test's lifetime.
struct DataHome {
    QTemporaryDir dir;
    // Members initialise in declaration order, so the old value and whether it was set are
    // captured before the constructor body overwrites the variable.
    QByteArray saved = qgetenv("XDG_DATA_HOME");
    // Kept apart from `saved` so that an unset variable is unset again afterwards, rather than
    // restored as an empty one.
    bool had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    DataHome() { qputenv("XDG_DATA_HOME", dir.path().toUtf8()); }
    ~DataHome() {
        if (had)
            qputenv("XDG_DATA_HOME", saved);
        else
            qunsetenv("XDG_DATA_HOME");
    }
};

} // namespace

TEST(RegisterFileTypes, WritesTheMimePackageAndDesktopEntryUnderTheUsersDataFolder) {
    DataHome home;
    const FileTypeRegistration r = RegisterFileTypes();
    ASSERT_TRUE(r.ok);
    // The data folder is fresh, so the first run must write both files.
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.mimePackage, home.dir.filePath(QStringLiteral("mime/packages/steploom.xml")));
    EXPECT_EQ(r.desktopEntry, home.dir.filePath(QStringLiteral("applications/steploom.desktop")));

    const QString mime = readText(r.mimePackage);
    for (const char* glob : {"*.slf", "*.slz", "*.sng"})
        EXPECT_TRUE(mime.contains(QStringLiteral("<glob pattern=\"%1\"/>").arg(glob))) << glob;
    EXPECT_TRUE(mime.contains(QStringLiteral("<comment>Tonnika - StepLoom File</comment>")));
    const QString desktop = readText(r.desktopEntry);
    EXPECT_TRUE(desktop.contains(QStringLiteral("\nExec=steploom /open %f\n")))
        << desktop.toStdString();
    EXPECT_TRUE(desktop.contains(QStringLiteral("\nMimeType=application/x-steploom;\n")));
    // The database tool, where installed, builds its cache in the same folder only.
    if (r.toolsRun > 0) {
        EXPECT_TRUE(QFileInfo::exists(home.dir.filePath(QStringLiteral("mime/mime.cache"))));
    }

    // Every start rewrites nothing when the files already hold the same.
    const FileTypeRegistration again = RegisterFileTypes();
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(again.toolsRun, 0);
}

TEST(RegisterFileTypes, ProgramPathIsQuotedForTheDesktopEntry) {
    EXPECT_TRUE(DesktopEntryText(QStringLiteral("/opt/Step Loom/steploom"))
                    .contains(QStringLiteral("\nExec=\"/opt/Step Loom/steploom\" /open %f\n")));
    // Worked case: "/opt/100%/$x" becomes "/opt/100%%/\\$x" inside quotes, with the percent
    // doubled and a backslash pair before the dollar in the file text.
    EXPECT_TRUE(DesktopEntryText(QStringLiteral("/opt/100%/$x"))
                    .contains(QStringLiteral("\nExec=\"/opt/100%%/\\\\$x\" /open %f\n")));
}

TEST(RegisterFileTypes, UnwritableFolderIsSilent) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("mime")));
    // A plain file called "mime" stops the `mime/packages` folder from being created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    // Passing the folder explicitly bypasses `XDG_DATA_HOME`.
    const FileTypeRegistration r = RegisterFileTypes(dir.path());
    EXPECT_FALSE(r.ok);
    // A failed MIME half does not stop the desktop entry from being written.
    EXPECT_TRUE(QFileInfo::exists(r.desktopEntry)); // the other half is still written
}

TEST(SingleInstance, SecondInstanceSeesTheFirstAndADeadOwnersLockIsTakenOver) {
    QTemporaryDir dir;
    {
        SingleInstance first(dir.path());
        ASSERT_TRUE(first.acquire());
        SingleInstance second(dir.path());
        // `second` never calls `acquire`, yet it sees the lock held by `first`.
        EXPECT_TRUE(second.otherInstanceRunning());
        EXPECT_FALSE(second.lockError());
    }
    {
        // Both earlier instances were destroyed at the end of the block, so their lock no longer
        // counts.
        SingleInstance afterExit(dir.path());
        EXPECT_FALSE(afterExit.otherInstanceRunning());
    }

    // An instance that dies without cleaning up leaves its lock file; the next start takes it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance crashed(dir.path());
        // `_exit` skips C++ destructors, so the child leaves its lock file behind the way a crash
        // would.
        _exit(crashed.acquire() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Exit status 0 means the child's `acquire` succeeded.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    SingleInstance next(dir.path());
    EXPECT_TRUE(QFileInfo::exists(next.lockPath()));
    // The file is still there, but its owner process is gone, so the lock can be taken over.
    EXPECT_TRUE(next.acquire());
}

TEST(StartupOptions, CommandLineForms) {
    struct Case {
        QStringList args;
        QString project;
        QString song;
    };
    // The table covers upper-case extensions and quoted paths. Only a .sng file fills `songPath`,
    // while a .wav fills neither path; options on either side of `/open` are skipped.
    const Case cases[] = {
        {{"/open", "/home/me/beat.slf"}, "/home/me/beat.slf", ""},
        {{"/open", "/home/me/BEAT.SLZ"}, "/home/me/BEAT.SLZ", ""},
        {{"/open", "/home/me/My Songs/beat one.slf"}, "/home/me/My Songs/beat one.slf", ""},
        // A path with blanks that the shell split into words arrives whole.
        {{"/open", "/home/me/My", "Songs/beat.slz"}, "/home/me/My Songs/beat.slz", ""},
        {{"/open", "\"/home/me/My Songs/beat.slf\""}, "/home/me/My Songs/beat.slf", ""},
        {{"/open", "/home/me/tune.SNG"}, "", "/home/me/tune.SNG"},
        {{"/open", "/home/me/kick.wav"}, "", ""},
        {{"/open"}, "", ""},
        // A bare file opens as after /open.
        {{"/home/me/beat.slf"}, "/home/me/beat.slf", ""},
        {{"--no-splash", "/open", "/x/a.slf", "--audio=null"}, "/x/a.slf", ""},
    };
    for (const Case& c : cases) {
        const StartupOptions o = ParseCommandLine(c.args);
        EXPECT_EQ(o.projectPath, c.project) << c.args.join('|').toStdString();
        EXPECT_EQ(o.songPath, c.song) << c.args.join('|').toStdString();
        // Even an unknown extension or a bare `/open` is not treated as an error.
        EXPECT_TRUE(o.error.isEmpty()) << c.args.join('|').toStdString();
    }
}

TEST(StartupOptions, AudioSoundFontAndSplashOptions) {
    StartupOptions o =
        ParseCommandLine({"--audio=wav:/tmp/out.wav", "--soundfont=/sf/GM.sf2", "--no-splash"});
    EXPECT_EQ(o.audio, AudioChoice::WavFile);
    EXPECT_EQ(o.audioWavPath, "/tmp/out.wav");
    EXPECT_EQ(o.soundFont, "/sf/GM.sf2");
    EXPECT_TRUE(o.noSplash);
    EXPECT_EQ(ParseCommandLine({}).audio, AudioChoice::Auto);
    EXPECT_FALSE(ParseCommandLine({}).noSplash);
    // An option the parser does not know is passed through in `otherOptions`.
    EXPECT_EQ(ParseCommandLine({"--demo", "/open", "/a.slf"}).otherOptions, QStringList{"--demo"});
    const StartupOptions live = ParseCommandLine({"--audio=alsa:hw:1", "--buffer=128", "--verbose"});
    EXPECT_EQ(live.audio, AudioChoice::Alsa);
    EXPECT_EQ(live.audioText, "alsa:hw:1");
    EXPECT_EQ(live.bufferFrames, 128);
    EXPECT_TRUE(live.verbose);
    EXPECT_EQ(ParseCommandLine({}).bufferFrames, 256);
    // Each of these must set `error`: an unknown audio kind, a wav target with no path, an empty
    // SoundFont, a buffer of 8 frames, and a buffer that is not a number.
    for (const QStringList& bad :
         {QStringList{"--audio=oss"}, QStringList{"--audio=wav:"}, QStringList{"--soundfont="},
          QStringList{"--buffer=8"}, QStringList{"--buffer=lots"}})
        EXPECT_FALSE(ParseCommandLine(bad).error.isEmpty()) << bad.join(' ').toStdString();
}
