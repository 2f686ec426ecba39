#include "EngineRig.h"
#include "files/CrashGuard.h"
#include "files/RecoveryOffer.h"
#include "platform/Prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace steploom;
using steploom::test::EngineRig;

namespace {

constexpr qint64 ProjectFileSize = 311113;

// A modified project with something in every section.
void makeProject(Engine& e) {
    MakeKitCell(e.store.KitCells[17][3], 38, 100);
    MakeSynthCell(e.store.SynthCells[1599][7], 7, 60, 90);
    storeWord(e.store.SynthCells[1599][7].length, 2.5f);
    storeWord(e.store.WaveTriggers[42][5], std::int16_t{-1});
    e.store.setDescription(4, "Chorus");
    e.store.SongArrangement[0] = 5;
    e.mixer.setKitInstrument(2, 40);
    e.mixer.setSynthVolume(1, 77);
    e.mixer.setWaveFrequency(6, 4410);
    e.vars.Tempo.store(133);
    e.vars.SongLoopStart.store(3);
    e.setPatternLastStep(11);
    e.markModified();
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <typename T> T at(const QByteArray& b, qint64 offset) {
    T v{};
    std::memcpy(&v, b.constData() + offset, sizeof v);
    return v;
}

// Real faults rather than raised signals: a write through a wild pointer and a stack overflow
// (the handler then runs on its own stack).
int* volatile wildPointer = nullptr;
volatile int recursionLimit = -1; // never reached; the compiler cannot know that

void wildWrite() {
    *wildPointer = 1;
}

int overflow(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == recursionLimit) return 0;
    return overflow(depth + 1) + frame[0];
}

} // namespace

TEST(CrashGuardDeathTest, EveryFaultSignalLeavesTheModifiedProjectAndEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must see this test's folder
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data/recovery.slf"));
    for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        EXPECT_EXIT(
            {
                EngineRig rig;
                makeProject(*rig.engine);
                CrashGuard guard(*rig.engine, path);
                guard.setSamplePaths({QStringLiteral("/samples/kick.wav")});
                guard.install();
                if (sig == SIGABRT) std::abort();
                std::raise(sig);
            },
            testing::KilledBySignal(sig), "")
            << sig;
        EXPECT_EQ(QFileInfo(path).size(), ProjectFileSize) << sig;
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".part"))) << sig;
        QFile::remove(path);
    }
    for (const bool stack : {false, true}) {
        EXPECT_EXIT(
            {
                EngineRig rig;
                makeProject(*rig.engine);
                CrashGuard guard(*rig.engine, path);
                guard.install();
                if (stack) std::exit(overflow(0));
                wildWrite();
            },
            testing::KilledBySignal(SIGSEGV), "")
            << (stack ? "stack overflow" : "wild write");
        EXPECT_EQ(QFileInfo(path).size(), ProjectFileSize);
        QFile::remove(path);
    }
    // An unmodified project is on disk already: nothing is written.
    EXPECT_EXIT(
        {
            EngineRig rig;
            CrashGuard guard(*rig.engine, path);
            guard.install();
            std::raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), "");
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(CrashGuard, RecoveryFileHoldsTheProjectInTheFileLayout) {
    QTemporaryDir dir;
    EngineRig rig;
    Engine& e = *rig.engine;
    makeProject(e);
    CrashGuard guard(e, dir.filePath(QStringLiteral("recovery.slf")));
    std::array<QString, CrashGuard::SampleSlots> samples;
    samples[0] = QStringLiteral("/samples/kick.wav");
    samples[1] = QStringLiteral("/samples/caf\u00e9.wav"); // Latin-1 as the writer stores it
    samples[2] = QStringLiteral("/samples/\u97f3.wav");    // UTF-8 where Latin-1 cannot
    samples[3] = QStringLiteral("/") + QString(300, 'x');  // too long for its field: left out
    guard.setSamplePaths(samples);
    ASSERT_TRUE(guard.writeRecoveryFile());

    const QByteArray b = readAll(guard.recoveryPath());
    ASSERT_EQ(b.size(), ProjectFileSize);
    const struct {
        qint64 offset;
        const char* tag;
    } tags[] = {{0, "SLF "},      {4, "Tmpo"},      {9, "Kins"},      {21, "Kvol"},
                {33, "Sins"},     {45, "Svol"},     {57, "Kdat"},     {102461, "Sdat"},
                {256065, "Tdat"}, {307269, "File"}, {309353, "Wvol"}, {309373, "Frqs"},
                {309393, "Song"}, {309897, "Smpo"}, {309903, "Rmpo"}, {311107, "Qmpo"}};
    for (const auto& t : tags)
        EXPECT_EQ(b.mid(t.offset, 4), QByteArray(t.tag)) << t.tag;
    EXPECT_EQ(static_cast<unsigned char>(b[8]), 133);
    EXPECT_EQ(static_cast<unsigned char>(b[13 + 2]), 40);
    EXPECT_EQ(static_cast<unsigned char>(b[49 + 1]), 77);
    EXPECT_EQ(at<std::int32_t>(b, 61 + (17 * 8 + 3) * 8), KitNoteOnWord(38, 100));
    EXPECT_EQ(at<float>(b, 102465 + (1599 * 8 + 7) * 12 + 8), 2.5f);
    EXPECT_EQ(at<std::int16_t>(b, 256069 + (42 * 16 + 5) * 2), -1);
    EXPECT_EQ(QByteArray(b.constData() + 307273), "/samples/kick.wav");
    EXPECT_EQ(QByteArray(b.constData() + 307273 + 260), QByteArray("/samples/caf\xe9.wav"));
    EXPECT_EQ(QByteArray(b.constData() + 307273 + 2 * 260),
              QByteArray("/samples/\xe9\x9f\xb3.wav"));
    EXPECT_EQ(b.mid(307273 + 3 * 260, 260), QByteArray(260, '\0'));
    EXPECT_EQ(at<std::int16_t>(b, 309377 + 6 * 2), 4410);
    EXPECT_EQ(static_cast<unsigned char>(b[309397]), 5);
    EXPECT_EQ(at<std::int16_t>(b, 309901), 11);
    EXPECT_EQ(b.mid(309907 + 4 * 12, 12), QByteArray("Chorus      "));
    EXPECT_EQ(at<std::int16_t>(b, 311111), 3);
}

TEST(RecoveryOffer, OffersTheFileOnceWhateverTheAnswer) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recovery.slf"));
    auto leaveFile = [&] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(ProjectFileSize, 'x'));
    };
    struct Case {
        PromptAnswer answer;
        bool loads;
        RecoveryResult result;
        int restores;
        std::size_t messages;
    };
    const Case cases[] = {
        {PromptAnswer::Yes, true, RecoveryResult::Restored, 1, 1},
        {PromptAnswer::No, true, RecoveryResult::Declined, 0, 1},
        {PromptAnswer::Yes, false, RecoveryResult::Failed, 1, 2},
    };
    for (const Case& c : cases) {
        leaveFile();
        ScriptedPrompts prompts;
        prompts.answers.push_back(c.answer);
        int restores = 0;
        const RecoveryResult r = RecoveryOffer(path, prompts, [&](const QString& p) {
            EXPECT_EQ(p, path);
            ++restores;
            return c.loads;
        });
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(restores, c.restores);
        ASSERT_EQ(prompts.shown.size(), c.messages);
        EXPECT_EQ(prompts.shown[0].text, RecoveryQuestion().toStdString());
        EXPECT_EQ(prompts.shown[0].buttons, PromptButtons::YesNo);
        if (c.messages == 2) {
            EXPECT_EQ(prompts.shown[1].text, "Unable to open the file recovery.slf");
        }
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    ScriptedPrompts prompts;
    EXPECT_EQ(RecoveryOffer(path, prompts, {}), RecoveryResult::NoneFound);
    EXPECT_TRUE(prompts.shown.empty());
}
