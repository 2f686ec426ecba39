/*
 * Checks the path helpers and the file dialog table. FileExists is tested against files, folders
 * and empty input, FileNameOf against mixed separators, and AppFolder against both an
 * XDG_DATA_HOME-based folder and an explicit override. The process environment and the app-folder
 * override are changed while the test runs, then restored. FileDialogSetup::For is compared with
 * the expected save flag, filter count, default extension and title for each listed kind.
 */
#include "editor/FileDialogSetup.h"
#include "files/PathHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace steploom;

TEST(Paths, FileExistsOnlyForNonEmptyRegularFiles) {
    QTemporaryDir dir;
    // A zero-length file must not count as existing, so one is created empty on purpose next to a
    // one-byte file.
    QFile empty(dir.filePath("empty.wav"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile full(dir.filePath("full.wav"));
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    full.write("x");
    full.close();
    EXPECT_TRUE(FileExists(dir.filePath("full.wav")));
    EXPECT_FALSE(FileExists(dir.filePath("empty.wav")));
    EXPECT_FALSE(FileExists(dir.filePath("missing.wav")));
    // A directory and a null QString are both refused, not only paths that are absent.
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_FALSE(FileExists(QString()));
}

TEST(Paths, FileNameOfSplitsAtBothSeparators) {
    // Both slashes split the path and the last one wins, so "a/b\\c d.wav" gives "c d.wav". A
    // trailing separator leaves an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\music\\kick.wav", "kick.wav"},
        {"/home/me/kick.wav", "kick.wav"},
        {"kick.wav", "kick.wav"},
        {"a/b\\c d.wav", "c d.wav"},
        {"folder/", ""},
        {"", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(FileNameOf(QString::fromLatin1(path)), QString::fromLatin1(name)) << path;
}

TEST(Paths, AppFolderIsTheUsersDataFolderCreatedOnDemand) {
    QTemporaryDir dir;
    // The old value is kept so that later tests in the same process see the environment as it was.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    // The empty override makes AppFolder build its path from XDG_DATA_HOME and create that folder.
    SetAppFolder(QString());
    const QString folder = AppFolder();
    EXPECT_EQ(folder, dir.path() + "/Tonnika/StepLoom/");
    EXPECT_TRUE(QDir(folder).exists());

    SetAppFolder(dir.filePath("override"));
    // The override is returned with a trailing slash appended and is created as well.
    EXPECT_EQ(AppFolder(), dir.filePath("override") + "/");
    EXPECT_TRUE(QDir(dir.filePath("override")).exists());
    SetAppFolder(QString());
    // isNull tells an unset variable from one set to an empty value, so each case is restored as
    // it was.
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

TEST(Paths, FileDialogKindsCarryTheirFiltersAndTitles) {
    struct Case {
        FileDialogKind kind;
        bool save;
        std::size_t filters;
        const char* extension;
        const char* title;
    };
    const Case cases[] = {
        {FileDialogKind::OpenProject, false, 5, "", "Tonnika - StepLoom - Open"},
        {FileDialogKind::SaveProjectAs, true, 2, ".slz", "Tonnika - StepLoom - Save As"},
        {FileDialogKind::ImportSample, false, 2, "", "Tonnika - StepLoom - Import Wave Sample"},
        {FileDialogKind::SaveRecording, true, 1, ".wav", "Tonnika - StepLoom - Save Recording As"},
        {FileDialogKind::OpenPianoSong, false, 1, "", "Tonnika - StepLoom - Open"},
        {FileDialogKind::SavePianoSong, true, 2, ".sng", "Tonnika - StepLoom - Save As"},
        {FileDialogKind::ExportMidi, true, 2, ".mid", "Tonnika - StepLoom - Save As"},
        {FileDialogKind::BackgroundPicture, false, 1, ".jpg", "Background Picture"},
        {FileDialogKind::LoadPatterns, false, 3, "", "Tonnika - StepLoom - Load Patterns"},
        {FileDialogKind::BackgroundMusic, false, 4, ".mid", "Open Background Music"},
        {FileDialogKind::ExportStandardMidi, true, 1, ".mid", "Tonnika - StepLoom - Export MIDI"},
    };
    for (const Case& c : cases) {
        const FileDialogSetup setup = FileDialogSetup::For(c.kind);
        EXPECT_EQ(setup.save, c.save) << c.title;
        EXPECT_EQ(setup.filters.size(), c.filters) << c.title;
        EXPECT_EQ(setup.defaultExtension, c.extension) << c.title;
        EXPECT_EQ(setup.title, c.title);
    }
    const FileDialogSetup open = FileDialogSetup::For(FileDialogKind::OpenProject);
    EXPECT_EQ(open.filters[0].first, "Tonnika - Step Loom Files (*.slf,*.slz,*.sng)");
    // QtNameFilter replaces the commas between patterns with spaces, which is the separator Qt
    // name filters use.
    EXPECT_EQ(FileDialogSetup::QtNameFilter(open.filters[0]),
              "Tonnika - Step Loom Files (*.slf *.slz *.sng)");
}
