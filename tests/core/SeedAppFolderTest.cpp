// Seeding the user's data folder from the installed data: missing files (sub-folders included)
// are copied, files already there are kept as the user left them.
#include "app/SeedAppFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace steploom;

namespace {

void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SeedAppFolder, CopiesWhatIsMissingAndKeepsTheUsersFiles) {
    QTemporaryDir installed, user;
    put(installed.filePath("stone.jpg"), "picture");
    put(installed.filePath("chords.txt"), "installed chords");
    put(installed.filePath("robot/robot1.sng"), "melody");
    put(user.filePath("chords.txt"), "my chords");

    EXPECT_EQ(SeedAppFolder(installed.path(), user.path()), 2);
    EXPECT_EQ(read(user.filePath("stone.jpg")), "picture");
    EXPECT_EQ(read(user.filePath("robot/robot1.sng")), "melody");
    EXPECT_EQ(read(user.filePath("chords.txt")), "my chords");
    EXPECT_EQ(SeedAppFolder(installed.path(), user.path()), 0);
    EXPECT_EQ(SeedAppFolder(installed.filePath("none"), user.path()), 0);
}

TEST(SeedAppFolder, TheRobotMelodiesReachTheUsersFolderOnce) {
    // The program's own data folder holds the eight melodies; a melody the user recorded over
    // is kept.
    QTemporaryDir user;
    put(user.filePath("robot3.sng"), "mine");
    SeedAppFolder(QStringLiteral(STEPLOOM_SOURCE_DATA_DIR), user.path());
    for (int i = 1; i <= 8; ++i) {
        const QString file = user.filePath(QStringLiteral("robot%1.sng").arg(i));
        EXPECT_TRUE(QFileInfo(file).size() > 0) << i;
    }
    EXPECT_EQ(read(user.filePath("robot3.sng")), "mine");
}
