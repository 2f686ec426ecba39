/*
 * Tests a crash guard that, on a fatal signal, writes the modified project to a recovery file, and
 * the offer at the next start to restore that file. A death test provokes each fault in a forked
 * child, then compares the written file with the plain form from the project writer. A restore
 * with a scripted Yes must bring back identical bytes, marked modified, and remove the file.
 * Further cases check how sample paths are encoded into fixed 260-byte fields, that the offer
 * removes the file whatever the answer, and that an identity section after the project brings back
 * its path and title unless it is missing or cut short.
 */
#include "app/CrashGuard.h"
#include "app/RecoveryOffer.h"
#include "files/ProjectLayout.h"
#include "FileTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/mman.h>

using namespace steploom;
using steploom::test::ProjectRig;

namespace {

// A modified project with something in every section, a sample in slot 0.
void makeProject(ProjectRig& r) {
    // Fills every section of the project, including the last row and track of the synth grid, so a
    // byte-for-byte comparison covers the whole layout.
    Engine& e = r.engine;
    MakeKitCell(e.store.KitCells[17][3], 38, 100);
    MakeSynthCell(e.store.SynthCells[1599][7], 7, 60, 90);
    storeWord(e.store.SynthCells[1599][7].length, 2.5f);
    storeWord(e.store.WaveTriggers[42][0], std::int16_t{-1});
    e.store.setDescription(4, "Chorus");
    e.store.SongArrangement[0] = 5;
    e.mixer.setKitInstrument(2, 40);
    e.mixer.setSynthVolume(1, 77);
    // Loading a sample into slot 0 puts its path into the file's path fields.
    ASSERT_TRUE(r.samples.OpenWaveFile(r.wav(QStringLiteral("kick.wav")), 0));
    e.mixer.setWaveFrequency(0, 3000);
    e.transport.setTempo(133);
    e.vars.SongLoopStart.store(3);
    e.setPatternLastStep(11);
    // The guard writes only a modified project, as the last part of the death test shows.
    e.markModified();
}

// Real faults rather than raised signals: a write to a page without access and a stack
// overflow (the handler then runs on its own stack).
volatile int recursionLimit = -1; // never reached; the compiler cannot know that

// Writes to a page mapped with no access, causing a real SIGSEGV instead of a raised one; if mmap
// fails nothing is written.
void wildWrite() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) *static_cast<volatile int*>(page) = 1;
}

// Each frame holds a 1 KiB volatile array, and the addition after the call means the recursion
// cannot be a tail call. Depth starts at 0 and only grows, so it never equals -1 and the stack
// overflows.
int overflow(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == recursionLimit) return 0;
    return overflow(depth + 1) + frame[0];
}

enum class Fault { Segv, Bus, Ill, Fpe, Abort, WildWrite, StackOverflow };

// Abort needs no break because abort() does not return; the overflow result goes to exit() so the
// call is kept.
void crash(Fault f) {
    switch (f) {
    case Fault::Segv:
        std::raise(SIGSEGV);
        break;
    case Fault::Bus:
        std::raise(SIGBUS);
        break;
    case Fault::Ill:
        std::raise(SIGILL);
        break;
    case Fault::Fpe:
        std::raise(SIGFPE);
        break;
    case Fault::Abort:
        std::abort();
    case Fault::WildWrite:
        wildWrite();
        break;
    case Fault::StackOverflow:
        std::exit(overflow(0));
    }
}

} // namespace

TEST(CrashGuardDeathTest, AFaultLeavesTheModifiedProjectAsTheWriterWouldSaveIt) {
    // Fast style forks without re-running the program, so the child inherits the rig, the guard
    // and the temporary folder.
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must see this test's folder
    ProjectRig rig;
    makeProject(rig);
    // The expected bytes are produced by the project writer before any crash.
    const QByteArray expected = rig.file.plainForm().value();
    const QString path = rig.path(QStringLiteral("data/recovery.slf"));
    CrashGuard guard(rig.engine, path);
    guard.setSamplePaths(rig.samples);

    const struct {
        Fault fault;
        int signal;
    } cases[] = {{Fault::Segv, SIGSEGV},         {Fault::Bus, SIGBUS},
                 {Fault::Ill, SIGILL},           {Fault::Fpe, SIGFPE},
                 {Fault::Abort, SIGABRT},        {Fault::WildWrite, SIGSEGV},
                 {Fault::StackOverflow, SIGSEGV}};
    for (const auto& c : cases) {
        // The file is removed first so each case proves its own write.
        QFile::remove(path);
        // install() runs inside the child only; dying by the same signal shows the handler writes
        // the file and then lets the signal end the process.
        EXPECT_EXIT(
            {
                guard.install();
                crash(c.fault);
            },
            testing::KilledBySignal(c.signal), "")
            << static_cast<int>(c.fault);
        // No leftover ".part" file may remain next to the recovery file.
        EXPECT_EQ(test::readBytes(path), expected) << static_cast<int>(c.fault);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".part")));
    }

    // The next start offers the last file and restores the project, untitled and modified.
    ProjectRig next;
    // The scripted Yes accepts the offer.
    next.prompts.answers.push_back(PromptAnswer::Yes);
    EXPECT_EQ(RecoveryOffer(path, next.prompts,
                            [&](const QString& p) {
                                return RestoreRecoveredProject(next.file, next.identity,
                                                               next.engine, p);
                            }),
              RecoveryResult::Restored);
    // The guard was given no project identity, so the project comes back untitled.
    EXPECT_EQ(next.file.plainForm().value(), expected);
    EXPECT_TRUE(next.engine.modified());
    EXPECT_EQ(next.identity.windowTitle(), "Tonnika - StepLoom - Untitled");
    // A successful restore removes the recovery file.
    EXPECT_FALSE(QFileInfo::exists(path));

    // An unmodified project is on disk already: nothing is written.
    rig.engine.vars.Modified.store(0);
    EXPECT_EXIT(
        {
            guard.install();
            std::raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), "");
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(CrashGuard, SamplePathsAreStoredAsTheProjectWriterStoresThem) {
    ProjectRig rig;
    CrashGuard guard(rig.engine, rig.path(QStringLiteral("recovery.slf")));
    std::array<QString, CrashGuard::SampleSlots> samples;
    samples[0] = QStringLiteral("/samples/kick.wav");
    // é fits Latin-1 and is stored as the single byte 0xE9; 音 does not, so it is stored as its
    // three UTF-8 bytes; a path of 301 characters does not fit the 260-byte field and leaves it
    // all zeros.
    samples[1] = QStringLiteral("/samples/caf\u00e9.wav"); // Latin-1
    samples[2] = QStringLiteral("/samples/\u97f3.wav");    // UTF-8 where Latin-1 cannot
    samples[3] = QStringLiteral("/") + QString(300, 'x');  // too long for its field: left out
    guard.setSamplePaths(samples);
    ASSERT_TRUE(guard.writeRecoveryFile());

    const QByteArray b = test::readBytes(guard.recoveryPath());
    // With no identity set, the file is exactly one plain project.
    ASSERT_EQ(b.size(), ProjectLayout::FileSize);
    // Each slot's path is a zero-padded 260-byte field starting at Paths + slot*260.
    auto field = [&](int slot) { return b.mid(ProjectLayout::Paths + slot * 260, 260); };
    auto text = [](const char* s) {
        QByteArray f(s);
        f.resize(260, '\0');
        return f;
    };
    EXPECT_EQ(field(0), text("/samples/kick.wav"));
    EXPECT_EQ(field(1), text("/samples/caf\xe9.wav"));
    EXPECT_EQ(field(2), text("/samples/\xe9\x9f\xb3.wav"));
    EXPECT_EQ(field(3), QByteArray(260, '\0'));
    // The file written by the guard passes the project validator.
    EXPECT_TRUE(ProjectFile::ValidateProject(b));
}

TEST(RecoveryOffer, OffersTheFileOnceWhateverTheAnswer) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recovery.slf"));
    struct Case {
        PromptAnswer answer;
        bool loads;
        RecoveryResult result;
        int restores;
        std::size_t messages;
    };
    // Yes with a working load gives Restored; No gives Declined without calling the loader; Yes
    // with a failing load gives Failed plus a second message naming the file without its folder.
    const Case cases[] = {
        {PromptAnswer::Yes, true, RecoveryResult::Restored, 1, 1},
        {PromptAnswer::No, true, RecoveryResult::Declined, 0, 1},
        {PromptAnswer::Yes, false, RecoveryResult::Failed, 1, 2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(test::writeBytes(path, QByteArray(100, 'x')));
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
        // The file is gone in every case, whatever the answer.
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    ScriptedPrompts prompts;
    // With no file there is no prompt and NoneFound is returned; the empty loader is never called.
    EXPECT_EQ(RecoveryOffer(path, prompts, {}), RecoveryResult::NoneFound);
    EXPECT_TRUE(prompts.shown.empty());
}

// The recovery file keeps which file the project belonged to: it comes back under that name,
// modified. Files without that section (an untitled project, a file of an earlier version, a
// cut section) come back untitled with all their contents.
TEST(RecoveryOffer, AProjectComesBackUnderItsOwnName) {
    ProjectRig rig;
    makeProject(rig);
    const QByteArray project = rig.file.plainForm().value();
    struct Case {
        const char* name;
        QString path, title; // what the crashed run had
        // A positive cut damages the trailing identity section while the project bytes before it
        // stay whole.
        int cutTail;         // bytes cut off the end of the written file
        QString expectTitle;
    };
    const QString accented = QStringLiteral("/m\u00fasica/\u00e7a va.slf");
    const Case cases[] = {
        {"titled", QStringLiteral("/music/My Song.slz"), QStringLiteral("My Song.slz"), 0,
         QStringLiteral("My Song.slz")},
        {"not Latin-1", accented, QStringLiteral("\u00e7a va.slf"), 0,
         QStringLiteral("\u00e7a va.slf")},
        {"untitled", QString(), QString(), 0, QString()},
        {"section cut short", QStringLiteral("/music/cut.slf"), QStringLiteral("cut.slf"), 3,
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = rig.path(QStringLiteral("recovery.slf"));
        CrashGuard guard(rig.engine, path);
        guard.setSamplePaths(rig.samples);
        guard.setProjectIdentity(c.path, c.title);
        ASSERT_TRUE(guard.writeRecoveryFile());
        QByteArray written = test::readBytes(path);
        // The plain project fills the first FileSize bytes and the identity section follows it.
        EXPECT_EQ(written.left(ProjectLayout::FileSize), project);
        written.chop(c.cutTail);
        ASSERT_TRUE(test::writeBytes(path, written));

        ProjectRig next;
        next.prompts.answers.push_back(PromptAnswer::Yes);
        ASSERT_EQ(RecoveryOffer(path, next.prompts,
                                [&](const QString& p) {
                                    return RestoreRecoveredProject(next.file, next.identity,
                                                                   next.engine, p);
                                }),
                  RecoveryResult::Restored);
        EXPECT_EQ(next.file.plainForm().value(), project);
        EXPECT_TRUE(next.engine.modified());
        // The path comes back only when a title does; a cut-short section restores the project
        // untitled.
        EXPECT_EQ(next.identity.ProjectPath, c.expectTitle.isEmpty() ? QString() : c.path);
        EXPECT_EQ(next.identity.ProjectTitle, c.expectTitle);
        EXPECT_EQ(next.identity.windowTitle(),
                  QStringLiteral("Tonnika - StepLoom - ") +
                      (c.expectTitle.isEmpty() ? QStringLiteral("Untitled") : c.expectTitle));
    }

    // A recovery file of an earlier version is the plain project alone.
    const QString older = rig.path(QStringLiteral("older.slf"));
    ASSERT_TRUE(test::writeBytes(older, project));
    // A file holding only the plain project yields an empty identity path.
    EXPECT_TRUE(CrashGuard::ReadProjectIdentity(older).path.isEmpty());
    ProjectRig next;
    ASSERT_TRUE(RestoreRecoveredProject(next.file, next.identity, next.engine, older));
    EXPECT_EQ(next.identity.windowTitle(), "Tonnika - StepLoom - Untitled");
    EXPECT_EQ(next.file.plainForm().value(), project);
}
