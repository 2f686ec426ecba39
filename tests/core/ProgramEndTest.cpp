// The windowed program ended from outside (logout sends SIGTERM, Ctrl+C in a terminal SIGINT):
// it ends in order with status 0 and the --audio=wav: file is complete, its header sizes
// matching the sound it holds.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

std::uint32_t le32(const QByteArray& b, int at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

} // namespace

TEST(ProgramEnd, TermAndIntEndInOrderAndFinishTheWavFile) {
    if (!STEPLOOM_GUI_BUILD)
        GTEST_SKIP() << "this build has no windowed program";
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString wav = dir.filePath("out.wav");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", dir.path());
        p.setProcessEnvironment(env);
        p.start(STEPLOOM_BINARY,
                {"--audio=wav:" + wav, "--no-splash", "--demo", "--autoplay", "--verbose"});
        ASSERT_TRUE(p.waitForStarted());
        // Long enough to be playing (the window, the SoundFont and the demo are up).
        for (int i = 0; i < 100 && QFile(wav).size() < 200'000; ++i)
            QThread::msleep(50);
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(p.readAllStandardError().contains("frames played")); // --verbose's line
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        ASSERT_GT(b.size(), 200'000);
        EXPECT_EQ(le32(b, 4), static_cast<std::uint32_t>(b.size() - 8));
        EXPECT_EQ(le32(b, 40), static_cast<std::uint32_t>(b.size() - 44));
    }
}
