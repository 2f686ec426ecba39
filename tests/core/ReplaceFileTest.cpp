// Saving over a file: the new content goes to a private file beside the target and takes the
// name only once complete, with the mode a new file gets; a failure leaves the old file whole
// and nothing beside it; a link planted at the name is replaced, never written through.
#include "system/ReplaceFile.h"
#include "FileTestSupport.h"
#include "audio/WavWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace steploom;
using namespace steploom::test;

namespace {

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                               QDir::System);
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

} // namespace

TEST(ReplaceFile, ReplacesWholeWithTheUmasksModeOrLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath("out.wav");
    ASSERT_TRUE(writeBytes(target, "old"));
    ::chmod(QFile::encodeName(target).constData(), 0600);

    const mode_t saved = ::umask(027);
    ReplacementFile f(target.toStdString());
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.write("new", 3));
    EXPECT_EQ(readBytes(target), "old") << "the name shows the old file until commit";
    EXPECT_EQ(entries(dir.path()).size(), 2);
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(readBytes(target), "new");
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(NewFileMode(), 0640u);
    ::umask(saved);
    EXPECT_EQ(entries(dir.path()), QStringList{"out.wav"});

    // Dropped before commit: the old file stays, nothing is left beside it.
    {
        ReplacementFile dropped(target.toStdString());
        ASSERT_TRUE(dropped.open());
        ASSERT_TRUE(dropped.write("partial", 7));
    }
    EXPECT_EQ(readBytes(target), "new");
    EXPECT_EQ(entries(dir.path()), QStringList{"out.wav"});

    // A rename that fails (the name is a folder that is not empty): nothing changes.
    const QString folder = dir.filePath("taken");
    ASSERT_TRUE(QDir().mkpath(folder + "/inside"));
    EXPECT_FALSE(WriteFileReplacing(folder.toStdString(), "x", 1));
    EXPECT_TRUE(QFileInfo(folder + "/inside").isDir());
    EXPECT_EQ(entries(dir.path()), (QStringList{"out.wav", "taken"}));

    // A folder that does not exist: false, nothing made.
    EXPECT_FALSE(WriteFileReplacing(dir.filePath("no/such/x.wav").toStdString(), "x", 1));
}

TEST(ReplaceFile, ALinkPlantedAtTheNameIsReplacedNotWrittenThrough) {
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim");
    ASSERT_TRUE(writeBytes(victim, "precious"));
    const QString target = dir.filePath("take.wav");
    ASSERT_TRUE(QFile::link(victim, target));
    ASSERT_TRUE(WriteFileReplacing(target.toStdString(), "take", 4));
    EXPECT_EQ(readBytes(victim), "precious");
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(readBytes(target), "take");

    // The same for a finished file moved into place, and for a WAV writer.
    const QString from = dir.filePath("finished");
    ASSERT_TRUE(writeBytes(from, "recording"));
    ::chmod(QFile::encodeName(from).constData(), 0600);
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QFile::link(victim, target));
    ASSERT_TRUE(MoveFileIntoPlace(from.toStdString(), target.toStdString()));
    EXPECT_EQ(readBytes(victim), "precious");
    EXPECT_EQ(readBytes(target), "recording");
    EXPECT_EQ(modeOf(target), NewFileMode()) << "the private file's 0600 stays on the saved file";
    EXPECT_FALSE(QFile::exists(from));

    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QFile::link(victim, target));
    WavWriter w;
    ASSERT_TRUE(w.open(target.toStdString()));
    EXPECT_TRUE(QFileInfo(target).isSymLink()) << "the name is untouched until the file is done";
    const float frame[] = {0.5f, -0.5f};
    ASSERT_TRUE(w.write(frame, 1));
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(readBytes(victim), "precious");
    EXPECT_EQ(readBytes(target).size(), 48);
    EXPECT_EQ(entries(dir.path()), (QStringList{"take.wav", "victim"}));
}
