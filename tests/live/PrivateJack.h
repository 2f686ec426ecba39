// A private JACK server for the live tests that play with other JACK clients: its own server
// name (no other JACK user of the machine is touched, and nothing here may start a server by
// itself), the dummy driver (it keeps time without a card), synchronous mode (every client runs
// in every cycle, so a sound output never skips a cycle that JACK counts), real-time scheduling
// when allowed (it is for root), else without. JACK_DEFAULT_SERVER is set for this process, so
// the program's own JACK clients and the tools started with run() or a QProcess find it.
//
// A test derives its fixture from PrivateJackTest, lists the tools it needs, and calls
// startServer() from SetUp(); a missing tool or a server that does not start skips the test
// with the reason.
#pragma once

#include "midi/JackMidiClient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <thread>
#include <unistd.h>

namespace steploom::test {

template <typename F> bool waitFor(F&& done, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Runs a tool to its end (at most five seconds); its exit code, -1 when it hung.
// Gives a program the test starts a private home: HOME and the XDG folders under `home` (made;
// the runtime folder private to its owner), windows offscreen and no display.
inline void usePrivateHome(QProcessEnvironment& env, const QString& home) {
    for (const char* sub : {"", "/config", "/data", "/cache", "/run"})
        QDir().mkpath(home + sub);
    QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
}

inline int run(const QString& tool, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitCode();
}

inline QString tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Whether jack_lsp lists a port whose full name contains `name`.
inline bool jackListsPort(const QString& name) {
    QString out;
    run(tool("jack_lsp"), {}, &out);
    return out.contains(name);
}

inline void stopProcess(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished();
    }
}

class PrivateJackTest : public ::testing::Test {
protected:
    // From SetUp(): skips (GTEST_SKIP) when a tool is missing or the server does not start;
    // check IsSkipped() after it.
    void startServer(std::initializer_list<const char*> tools, int rate = 44100,
                     int period = 256) {
        for (const char* t : {"jackd", "jack_lsp"})
            if (tool(t).isEmpty())
                GTEST_SKIP() << t << " is not installed (tools/deps.sh test installs it)";
        for (const char* t : tools)
            if (tool(t).isEmpty())
                GTEST_SKIP() << t << " is not installed (tools/deps.sh test installs it)";
        serverName = QStringLiteral("steploom_live_%1").arg(getpid());
        setenv("JACK_DEFAULT_SERVER", serverName.toLocal8Bit().constData(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        ASSERT_FALSE(JackMidiClient::serverRunning()) << "a server of this name runs already";
        for (bool realtime : {true, false}) {
            jackd.setProcessChannelMode(QProcess::MergedChannels);
            jackd.start(tool("jackd"), {realtime ? "-R" : "--no-realtime", "-S", "-d", "dummy",
                                        "-r", QString::number(rate), "-p",
                                        QString::number(period)});
            if (jackd.waitForStarted(3000) &&
                waitFor([] { return JackMidiClient::serverRunning(); }, 4000) &&
                waitFor([] { return run(tool("jack_lsp"), {}) == 0; }, 3000))
                return;
            stopProcess(jackd);
        }
        GTEST_SKIP() << "jackd -d dummy did not start here";
    }

    void TearDown() override {
        for (QProcess* p : helpers)
            stopProcess(*p);
        stopProcess(jackd);
        unsetenv("JACK_DEFAULT_SERVER");
    }

    // Starts a JACK tool that runs until the test ends; false when it did not start.
    bool startHelper(QProcess& p, const char* name, const QStringList& args) {
        helpers.push_back(&p);
        p.start(tool(name), args);
        return p.waitForStarted(3000);
    }

    // xrun reports of the server so far.
    int xruns() {
        serverLog += QString::fromLocal8Bit(jackd.readAll());
        return static_cast<int>(serverLog.count(QStringLiteral("xrun"), Qt::CaseInsensitive));
    }

    QString serverName;
    QProcess jackd;
    QString serverLog;
    std::vector<QProcess*> helpers;
};

} // namespace steploom::test
