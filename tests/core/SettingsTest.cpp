/*
 * Checks the helpers that keep program state in an ini file. These are SettingsStore values under
 * named groups, the ModRecent list of recent files, the recent samples, the last device, the panel
 * colours and the folder the file dialogs start in. Tests that write settings use SettingsFolder,
 * so their ini lives in a temporary folder. Messages go to ScriptedPrompts, which records what
 * would have been shown. The dialog-folder tests change folder state that lives outside any
 * object: the first clears the current folder at its end, and the second swaps HOME and the XDG
 * variables and restores them afterwards.
 */
#include "editor/PanelSettings.h"
#include "files/FileDialogKind.h"
#include "files/ModRecent.h"
#include "files/ModRegistry.h"
#include "files/SettingsStore.h"
#include "files/ShowFileDialog.h"
#include "FileTestSupport.h"
#include "system/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace steploom;

namespace {

// Gives a test its own temporary folder holding an ini file with the program's file name; the
// folder and file go when the struct does.
struct SettingsFolder {
    QTemporaryDir dir;
    QString ini() const { return dir.filePath(QStringLiteral("Tonnika - StepLoom.ini")); }
};

// Collects the paths of the visible recent entries from entry 1, the newest, up to
// ModRecent::Entries, so the menu can be compared with a plain list.
std::vector<QString> entries(const ModRecent& r) {
    std::vector<QString> out;
    for (int k = 1; k <= ModRecent::Entries; ++k)
        if (r.entryVisible(k)) out.push_back(r.path(k));
    return out;
}

} // namespace

TEST(SettingsStore, ValuesSurviveARestartUnderTheirSubKeys) {
    SettingsFolder f;
    {
        SettingsStore s(f.ini());
        s.SaveSetting(QStringLiteral("LastUsedDevice"), QStringLiteral("2"));
        // A path with a comma and a space must come back whole from the ini text.
        s.write(QString::fromLatin1(RecentFilesKey), QStringLiteral("1."),
                QStringLiteral("/music/a, b.slf"));
        s.write(QString::fromLatin1(LastFolderKey), QStringLiteral("Folder"),
                QStringLiteral("/music"));
        s.write(QString::fromLatin1(SettingsKey), QStringLiteral("Long"), QString(300, 'x'));
    }
    SettingsStore s(f.ini());
    // A key that was never written gives the default passed in.
    EXPECT_EQ(s.GetSetting(QStringLiteral("LastUsedDevice"), QStringLiteral("0")), "2");
    EXPECT_EQ(s.GetSetting(QStringLiteral("volume"), QStringLiteral("100")), "100");
    EXPECT_EQ(s.read(QString::fromLatin1(RecentFilesKey), QStringLiteral("1.")).value(),
              "/music/a, b.slf");
    EXPECT_EQ(s.read(QString::fromLatin1(LastFolderKey), QStringLiteral("Folder")).value(),
              "/music");
    // A value longer than its read buffer counts as absent.
    EXPECT_EQ(s.GetSetting(QStringLiteral("Long"), QStringLiteral("none")), "none");
    // hasKey asks whether a group exists; nothing above writes RecentSamplesKey, so that group
    // stays absent.
    EXPECT_TRUE(s.hasKey(QString::fromLatin1(SettingsKey)));
    EXPECT_FALSE(s.hasKey(QString::fromLatin1(RecentSamplesKey)));

    // The program's own file (named, not written, here).
    EXPECT_TRUE(
        SettingsStore().fileName().endsWith(QStringLiteral("/Tonnika/Tonnika - StepLoom.ini")));

    // The raw file shows how group names are stored: the recent-files group, whose name holds a
    // space, appears as [Recent%20Files], as Qt's ini format encodes it.
    QFile file(f.ini());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[Recent%20Files]")) << text.constData();
    EXPECT_TRUE(text.contains("[Settings]"));
}

TEST(ModRecent, KeepsFourPathsMostRecentFirstWithoutDuplicates) {
    struct Case {
        const char* name;
        std::vector<QString> opened;
        std::vector<QString> expected;
    };
    // Paths compare without regard to case. A repeated path keeps the spelling already listed and
    // moves that entry to the top, and a fifth distinct path pushes out the oldest: 1,2,3,4,2
    // gives 2,4,3,1.
    const Case cases[] = {
        {"same file twice", {"/a/one.slf", "/a/one.slf"}, {"/a/one.slf"}},
        {"different case keeps the listed case",
         {"/a/One.slf", "/a/two.slf", "/A/ONE.SLF"},
         {"/a/One.slf", "/a/two.slf"}},
        {"fifth file drops the oldest",
         {"/1.slf", "/2.slf", "/3.slf", "/4.slf", "/5.slf"},
         {"/5.slf", "/4.slf", "/3.slf", "/2.slf"}},
        {"third entry moves to the top",
         {"/1.slf", "/2.slf", "/3.slf", "/4.slf", "/2.slf"},
         {"/2.slf", "/4.slf", "/3.slf", "/1.slf"}},
    };
    for (const Case& c : cases) {
        ModRecent r;
        for (const QString& p : c.opened)
            r.AddRecentFile(p);
        EXPECT_EQ(entries(r), c.expected) << c.name;
        // The separator in front of the recent entries shows while any entry is listed and hides
        // on an empty list.
        EXPECT_TRUE(r.separatorVisible()) << c.name;
    }
    ModRecent r;
    EXPECT_FALSE(r.separatorVisible());
    r.AddRecentFile(QStringLiteral("/music/Beat one.slz"));
    // A caption holds only the file name after the last / or \, and the &n prefix makes the digit
    // the menu accelerator.
    r.AddRecentFile(QStringLiteral("C:\\old\\win.slf"));
    EXPECT_EQ(r.caption(1), "&1 win.slf");
    EXPECT_EQ(r.caption(2), "&2 Beat one.slz");
    // An entry number with nothing listed has an empty caption.
    EXPECT_EQ(r.caption(3), "");
    r.AddRecentFile(QStringLiteral("/music/Rock & Roll.slf"));
    // A literal & in a file name is doubled so the menu shows it instead of taking it as an
    // accelerator.
    EXPECT_EQ(r.caption(1), "&1 Rock && Roll.slf");
}

TEST(ModRecent, MissingFileIsReportedAndRemoved) {
    ModRecent r;
    r.AddRecentFile(QStringLiteral("/a/gone.slf"));
    r.AddRecentFile(QStringLiteral("/a/two.slf"));
    ScriptedPrompts prompts;
    // Entry 2 is gone.slf, because it was added first and two.slf went above it. The warning names
    // only the file name, and the entry leaves the list.
    r.RemoveMissingRecent(2, prompts);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text,
              "Unable to locate the file gone.slf\n\nIt will be removed from the menu.");
    EXPECT_EQ(prompts.shown[0].title, "Tonnika - StepLoom");
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Warning);
    EXPECT_EQ(entries(r), std::vector<QString>{"/a/two.slf"});

    // Removing the last remaining entry empties the menu and hides its separator.
    r.RemoveMissingRecent(1, prompts);
    EXPECT_TRUE(entries(r).empty());
    EXPECT_FALSE(r.separatorVisible());
}

// A recent entry removed after its message stays removed: the stored list is the menu's list.
TEST(ModRecent, ARemovedEntryStaysRemovedAtTheNextStart) {
    SettingsFolder f;
    SettingsStore store(f.ini());
    ModRecent first;
    // The paths are added oldest first, so the list reads /1, /2, /3 from the top.
    for (const char* p : {"/3.slf", "/2.slf", "/1.slf"})
        first.AddRecentFile(QString::fromLatin1(p));
    // Entries are stored under the keys 1., 2., … of RecentFilesKey, which is what lets the writes
    // below add a third and fourth key.
    first.SaveRecentFiles(store);

    // Next run: the second entry cannot be found and leaves the menu.
    ModRecent second;
    second.LoadRecentFiles(store);
    EXPECT_EQ(entries(second), (std::vector<QString>{"/1.slf", "/2.slf", "/3.slf"}));
    ScriptedPrompts prompts;
    // Entry 2 is /2.slf; saving right after the message stores the shortened list.
    second.RemoveMissingRecent(2, prompts);
    second.SaveRecentFiles(store);

    ModRecent third;
    third.LoadRecentFiles(store);
    EXPECT_EQ(entries(third), (std::vector<QString>{"/1.slf", "/3.slf"}));

    // Settings of an earlier version may list a path twice: it is shown once.
    store.write(QString::fromLatin1(RecentFilesKey), QStringLiteral("3."),
                QStringLiteral("/1.SLF"));
    store.write(QString::fromLatin1(RecentFilesKey), QStringLiteral("4."),
                QStringLiteral("/3.slf"));
    ModRecent fourth;
    fourth.LoadRecentFiles(store);
    // /1.SLF under 3. matches /1.slf under 1. without regard to case, and /3.slf under 4. repeats
    // the path under 2., so each path is listed once, at its first place.
    EXPECT_EQ(entries(fourth), (std::vector<QString>{"/1.slf", "/3.slf"}));
}

TEST(ModRegistry, SampleSavingStopsAtTheFirstFreeSlot) {
    SettingsFolder f;
    SettingsStore store(f.ini());
    std::array<QString, SampleSlotCount> slotPaths;
    for (int i = 0; i <= 4; ++i)
        slotPaths[i] = QStringLiteral("/s/%1.wav").arg(i);
    SaveRecentSamples(store, slotPaths);
    slotPaths[2].clear();
    slotPaths[3] = QStringLiteral("/s/new3.wav");
    // SaveRecentSamples writes slot i under key "i." and stops at the first slot with no path.
    // This second save therefore rewrites slots 0 and 1 only and leaves the values already stored
    // for 2 to 4, so neither the cleared slot nor new3.wav reaches the file.
    SaveRecentSamples(store, slotPaths);

    const auto loaded = LoadRecentSamples(store);
    EXPECT_EQ(loaded[0], "/s/0.wav");
    EXPECT_EQ(loaded[2], "/s/2.wav");
    EXPECT_EQ(loaded[3], "/s/3.wav");
    EXPECT_EQ(loaded[4], "/s/4.wav");
    // Slot 5 was never written and loads as an empty path.
    EXPECT_EQ(loaded[5], "");
}

TEST(ModRegistry, LastRunsSamplesAreOpenedIntoTheirSlots) {
    test::ProjectRig rig;
    SettingsStore store(rig.path(QStringLiteral("settings.ini")));
    const QString recentSamples = QString::fromLatin1(RecentSamplesKey);
    // Slots 0 and 2 name WAV files the rig made; slot 1 names a file that does not exist.
    store.write(recentSamples, QStringLiteral("0."), rig.wav(QStringLiteral("kick.wav")));
    store.write(recentSamples, QStringLiteral("1."), rig.path(QStringLiteral("gone.wav")));
    store.write(recentSamples, QStringLiteral("2."), rig.wav(QStringLiteral("snare.wav")));
    // Each stored path is opened into the slot of its key. A missing file gets one message, its
    // slot stays empty, and its key is deleted from the store.
    LoadRecentSamples(store, rig.samples);

    EXPECT_EQ(rig.samples.slot(0).name, "kick");
    EXPECT_FALSE(rig.samples.slot(1).holdsSample());
    EXPECT_EQ(rig.samples.slot(2).name, "snare");
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].text, "Unable to open the file gone.wav");
    // After its message the missing sample leaves the list: the next start is silent.
    EXPECT_FALSE(store.read(recentSamples, QStringLiteral("1.")).has_value());
    EXPECT_TRUE(store.read(recentSamples, QStringLiteral("2.")).has_value());
    {
        // A fresh rig loads the same store: with key 1. deleted there is nothing to report, and
        // slot 2 still loads.
        test::ProjectRig nextStart;
        LoadRecentSamples(store, nextStart.samples);
        EXPECT_TRUE(nextStart.prompts.shown.empty());
        EXPECT_EQ(nextStart.samples.slot(2).name, "snare");
    }

    // Slot 1 is free, so only "0." is written; "1." and "2." of the earlier exit stay.
    SettingsStore fresh(rig.path(QStringLiteral("fresh.ini")));
    SaveRecentSamples(fresh, rig.samples);
    const auto saved = LoadRecentSamples(fresh);
    EXPECT_EQ(saved[0], rig.samples.slot(0).path);
    EXPECT_EQ(saved[2], "");
}

TEST(ModRegistry, DeviceAndNumbers) {
    SettingsFolder f;
    SettingsStore store(f.ini());
    // With no stored device the result is 0.
    EXPECT_EQ(LoadLastUsedDevice(store), 0);
    // A negative device is not saved, so the SettingsKey group is still missing afterwards.
    SaveLastUsedDevice(store, -1);
    EXPECT_FALSE(store.hasKey(QString::fromLatin1(SettingsKey)));
    SaveLastUsedDevice(store, 3);
    EXPECT_EQ(LoadLastUsedDevice(store), 3);

    // LeadingNumber reads the digits at the start of the text and ignores the rest; text that
    // starts without a digit gives 0.
    EXPECT_EQ(LeadingNumber(QStringLiteral("12632256xyz")), 12632256);
    EXPECT_EQ(LeadingNumber(QStringLiteral("abc")), 0);
}

TEST(PanelSettings, FirstStartStoredValuesAndCommands) {
    SettingsFolder f;
    QTemporaryDir app;
    SettingsStore store(f.ini());
    PanelSettings p;
    // A store without panel values gives the default colours and stone.jpg in the given folder as
    // the canvas, even though that file does not exist yet.
    p.LoadPanelSettings(store, app.path());
    EXPECT_EQ(p.PanelColor1, 15445895);
    EXPECT_EQ(p.PanelColor2, 14796975);
    EXPECT_EQ(p.CanvasFile, app.filePath(QStringLiteral("stone.jpg")));

    // Choosing a colour drops the canvas picture, and the empty picture is what is saved and
    // loaded back.
    p.setColor1(255); // also what a cancelled colour dialog gives back: the current colour
    EXPECT_EQ(p.CanvasFile, "");
    p.SavePanelSettings(store);
    PanelSettings q;
    q.LoadPanelSettings(store, app.path());
    EXPECT_EQ(q.PanelColor1, 255);
    // PanelColor2 was not changed, so its default is saved and comes back.
    EXPECT_EQ(q.PanelColor2, 14796975);
    EXPECT_EQ(q.CanvasFile, "");

    // Preset 1 without the stone picture: grey panels and the first picture of the folder.
    q.Preset1(app.path());
    // With the folder still empty, Preset1 sets the grey pair and leaves CanvasFile as the folder
    // path with a trailing slash, naming no picture.
    EXPECT_EQ(q.PanelColor1, 13684944);
    EXPECT_EQ(q.PanelColor2, 12632256);
    EXPECT_EQ(q.CanvasFile, app.path() + '/');
    // b.jpg is written before a.jpg, and Preset1 still picks a.jpg, so the choice does not follow
    // creation order.
    for (const char* name : {"b.jpg", "a.jpg"}) {
        QFile pic(app.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(pic.open(QIODevice::WriteOnly));
        pic.write("jpeg");
    }
    q.Preset3();
    q.Preset1(app.path());
    EXPECT_EQ(q.CanvasFile, app.filePath(QStringLiteral("a.jpg")));
    // With the stone picture the colours stay.
    QFile stone(app.filePath(QStringLiteral("stone.jpg")));
    ASSERT_TRUE(stone.open(QIODevice::WriteOnly));
    stone.write("jpeg");
    stone.close();
    q.Preset3();
    // Once stone.jpg exists, Preset1 takes it over a.jpg, and the first panel's colour is 8421631.
    q.Preset1(app.path());
    EXPECT_EQ(q.PanelColor1, 8421631);
    EXPECT_EQ(q.CanvasFile, app.filePath(QStringLiteral("stone.jpg")));
    // Red reads the low byte and Green the next: 8421631 = 255 + 128×256 + 128×65536. Rgb packs
    // the same way: 255 + 192×256 + 128×65536 = 8438015.
    EXPECT_EQ(PanelSettings::Red(8421631), 255);
    EXPECT_EQ(PanelSettings::Green(8421631), 128);
    EXPECT_EQ(PanelSettings::Rgb(255, 192, 128), 8438015);
}

// The folder the file dialogs start in follows the chosen files, becomes the program's folder
// after a compressed save or open, and is what "Folder" keeps between runs. The process's
// working directory never moves.
TEST(FileDialogFolder, FollowsChosenFilesAndIsKeptAsFolder) {
    // rig.path names files in the rig's folder, and rig.file writes and reads projects there.
    test::ProjectRig rig;
    SettingsFolder f;
    SettingsStore store(f.ini());
    const QString workingDir = QDir::currentPath();
    const QString music = rig.path(QStringLiteral("music"));
    ASSERT_TRUE(QDir().mkpath(music));
    // Compares by canonical path, so trailing slashes and symbolic links do not make equal folders
    // differ.
    auto same = [](const QString& a, const QString& b) {
        return QDir(a).canonicalPath() == QDir(b).canonicalPath();
    };

    // With nothing stored, LoadLastFolder makes the given fall-back folder current.
    LoadLastFolder(store, DialogFolder()); // first start: the dialogs' fall-back folder
    EXPECT_TRUE(same(CurrentFolder(), DialogFolder()));
    EXPECT_FALSE(same(DialogFolder(), AppFolder()));

    const QString plain = music + QStringLiteral("/beat.slf");
    // The scripted dialog answers with the full path, the file name and true, and the dialog
    // reports ok; choosing a file in Save As makes that file's folder current.
    rig.prompts.fileAnswers = {{plain.toStdString(), "beat.slf", true}};
    EXPECT_TRUE(ShowFileDialog(rig.prompts, FileDialogKind::SaveProjectAs).ok);
    EXPECT_TRUE(same(CurrentFolder(), music));
    EXPECT_FALSE(ShowFileDialog(rig.prompts, FileDialogKind::OpenProject).ok); // cancelled
    EXPECT_TRUE(same(CurrentFolder(), music));
    // Writing an uncompressed project keeps its own folder current.
    ASSERT_TRUE(rig.file.WriteProject(plain));
    EXPECT_TRUE(same(CurrentFolder(), music));

    // SaveLastFolder stores the cleaned current folder under Folder. After the current folder is
    // cleared, LoadLastFolder restores it from the store rather than falling back.
    SaveLastFolder(store);
    EXPECT_EQ(store.read(QString::fromLatin1(LastFolderKey), QStringLiteral("Folder")).value(),
              QDir::cleanPath(CurrentFolder()));
    SetCurrentFolder(QString());
    LoadLastFolder(store, DialogFolder());
    EXPECT_TRUE(same(CurrentFolder(), music));

    // A compressed save or open leaves the fall-back folder current, never the program's
    // hidden data folder.
    const QString packed = music + QStringLiteral("/beat.slz");
    ASSERT_TRUE(rig.file.WriteProject(packed));
    EXPECT_TRUE(same(CurrentFolder(), DialogFolder()));
    // FollowChosenFile records the file as a dialog's choice would. Reading the compressed project
    // still ends with the fall-back folder current, while reading the plain one ends in music.
    FollowChosenFile(packed);
    ASSERT_TRUE(rig.file.ReadProject(packed, 0));
    EXPECT_TRUE(same(CurrentFolder(), DialogFolder()));
    FollowChosenFile(plain);
    ASSERT_TRUE(rig.file.ReadProject(plain, 0));
    EXPECT_TRUE(same(CurrentFolder(), music));

    // A remembered folder that is gone: the fall-back folder.
    store.write(QString::fromLatin1(LastFolderKey), QStringLiteral("Folder"),
                QStringLiteral("/no/such/folder"));
    // A stored folder that no longer exists is passed over in favour of the given fall-back.
    LoadLastFolder(store, DialogFolder());
    EXPECT_TRUE(same(CurrentFolder(), DialogFolder()));
    EXPECT_EQ(QDir::currentPath(), workingDir);
    // The current folder is cleared again so later tests start from the fall-back.
    SetCurrentFolder(QString());
}

// With nothing chosen yet the dialogs start in "StepLoom" of the user's Music folder (the
// XDG user folder when one is set, else ~/Music), made on first use; the program's own data
// folder stays where it was.
TEST(FileDialogFolder, FallsBackToTheUsersMusicFolder) {
    QTemporaryDir home;
    // The three variables are kept so they can be put back at the end, because the folders below
    // are worked out from them.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME"),
                     oldData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    // Clearing the dialog and app folders makes them be worked out again from the new environment.
    SetDialogFolder(QString());
    SetAppFolder(QString());
    struct Case {
        const char* userDirs; // the user-dirs.dirs file, none when null
        const char* expected; // below HOME
    };
    const Case cases[] = {
        {nullptr, "/Music/StepLoom/"},
        {"XDG_MUSIC_DIR=\"$HOME/Tunes\"\n", "/Tunes/StepLoom/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The file left by the previous case is removed, so each case has the user-dirs file only
        // when it supplies one.
        QFile::remove(home.filePath(QStringLiteral("config/user-dirs.dirs")));
        if (c.userDirs) {
            ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config"))));
            QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write(c.userDirs);
        }
        // DialogFolder ends with a slash, so the expected path keeps one.
        const QString expected = home.path() + QString::fromLatin1(c.expected);
        // With no current folder, CurrentFolder gives the dialog folder.
        SetCurrentFolder(QString());
        EXPECT_EQ(DialogFolder(), expected);
        EXPECT_EQ(CurrentFolder(), expected);
        // Made when a dialog first starts there, not before.
        EXPECT_FALSE(QFileInfo::exists(expected));
        ScriptedPrompts prompts;
        // A prompt with no scripted answer cancels the dialog, but starting it creates the folder.
        EXPECT_FALSE(ShowFileDialog(prompts, FileDialogKind::OpenProject).ok);
        EXPECT_TRUE(QFileInfo(expected).isDir());
        // The program's data folder sits under XDG_DATA_HOME whichever Music folder is chosen.
        EXPECT_EQ(AppFolder(), home.path() + QStringLiteral("/data/Tonnika/StepLoom/"));
    }
    // HOME is put back as it was; an XDG variable that was empty before is unset rather than set
    // to an empty value.
    qputenv("HOME", oldHome);
    for (auto [name, old] : {std::pair{"XDG_CONFIG_HOME", oldConfig}, {"XDG_DATA_HOME", oldData}}) {
        if (old.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, old);
    }
}
