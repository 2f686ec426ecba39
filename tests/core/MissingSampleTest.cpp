// Samples a project names but that were moved or renamed: the slot keeps the stored path and
// the track its triggers through load and save, the sample plays nothing, and "Locate..."
// fills every missing slot whose file is in the chosen folder.
#include "FileTestSupport.h"
#include "engine/Engine.h"
#include "files/FileDialogKind.h"
#include "files/PathHelpers.h"
#include "files/ProjectFile.h"
#include "files/ShowFileDialog.h"
#include "files/WaveSlots.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace steploom;
using namespace steploom::test;

namespace {

using Op = RecordingSoundBuffers::Op;

int playsOf(const RecordingSoundBuffers& buffers, int slot) {
    int n = 0;
    for (const auto& entry : buffers.log)
        n += entry.op == Op::Play && entry.slot == slot;
    return n;
}

// Plays the first step of pattern 1 (tempo 120: one step is 125 ms).
void playFirstStep(ProjectRig& rig) {
    rig.buffers.log.clear();
    rig.engine.transport.play();
    rig.timers.advance(125);
    rig.engine.transport.stop();
}

FileDialogResult chosen(const QString& path) {
    return {path.toStdString(), FileNameOf(path).toStdString(), true};
}

// Writes `project` with the samples `names` (in "old/", slots 0, 1, ...), each with triggers
// at step 0 and in the last row, volume 70 and frequency 3000; then removes "old/".
void writeProjectWithSamples(ProjectRig& rig, const QString& project, const QStringList& names) {
    QDir().mkpath(rig.path("old"));
    rig.engine.transport.setTempo(120);
    for (int t = 0; t < names.size(); ++t) {
        ASSERT_TRUE(rig.samples.OpenWaveFile(rig.wav("old/" + names[t]), t));
        rig.engine.mixer.setWaveVolume(t, 70);
        rig.engine.mixer.setWaveFrequency(t, 3000);
        storeWord(rig.engine.store.WaveTriggers[0][t], WaveCell{-1});
        storeWord(rig.engine.store.WaveTriggers[Rows - 1][t], WaveCell{-1});
    }
    ASSERT_TRUE(rig.file.WriteProject(project));
    ASSERT_TRUE(QDir(rig.path("old")).removeRecursively());
}

} // namespace

// Plain and compressed: a missing sample keeps path, triggers, volume and frequency through a
// load and a save and plays nothing; with the file back in place, the saved project plays it.
TEST(MissingSample, KeepsPathAndTriggersThroughLoadAndSave) {
    for (const char* form : {"slf", "slz"}) {
        ProjectRig original;
        QDir().mkpath(original.path("projects"));
        const QString project = original.path(QStringLiteral("projects/beat.") + form);
        writeProjectWithSamples(original, project, {"kick.wav"});
        const QString storedPath = original.path("old/kick.wav");

        ProjectRig opened;
        SetCurrentFolder(opened.path(""));
        ASSERT_TRUE(opened.file.ReadProject(project, 0)) << form;
        const WaveSlot& slot = opened.samples.slot(0);
        EXPECT_TRUE(slot.missing) << form;
        EXPECT_FALSE(slot.holdsSample()) << form;
        EXPECT_EQ(slot.path, storedPath) << form;
        EXPECT_EQ(slot.name, "kick") << form;
        EXPECT_FALSE(opened.buffers.hasBuffer(0)) << form;
        EXPECT_TRUE(opened.file.storedSamples()[0].notFound) << form;
        EXPECT_EQ(opened.engine.store.WaveTriggers[0][0], -1) << form;
        EXPECT_EQ(opened.engine.store.WaveTriggers[Rows - 1][0], -1) << form;
        EXPECT_FALSE(opened.engine.mixer.waveControlsEnabled(0)) << form;
        EXPECT_EQ(opened.samples.missingSlots(), std::vector<int>{0}) << form;
        EXPECT_TRUE(opened.prompts.shown.empty()) << form; // the message is the window's
        playFirstStep(opened);
        EXPECT_EQ(playsOf(opened.buffers, 0), 0) << form;

        const QString copy = opened.path(QStringLiteral("copy.") + form);
        ASSERT_TRUE(opened.file.WriteProject(copy)) << form;

        // The sample is back where the project says.
        QDir().mkpath(original.path("old"));
        original.wav("old/kick.wav");
        ProjectRig reopened;
        ASSERT_TRUE(reopened.file.ReadProject(copy, 0)) << form;
        EXPECT_TRUE(reopened.samples.slot(0).holdsSample()) << form;
        EXPECT_EQ(reopened.samples.slot(0).path, storedPath) << form;
        EXPECT_EQ(reopened.engine.store.WaveTriggers[Rows - 1][0], -1) << form;
        EXPECT_EQ(reopened.engine.mixer.waveVolume(0), 70) << form;
        EXPECT_EQ(reopened.engine.mixer.waveFrequency(0), 3000) << form;
        EXPECT_TRUE(reopened.engine.mixer.waveControlsEnabled(0)) << form;
        playFirstStep(reopened);
        EXPECT_EQ(playsOf(reopened.buffers, 0), 1) << form;
    }
    SetCurrentFolder(QString());
}

// A missing sample is replaced as any sample is (import, delete), and belongs to the project it
// came from: the next project's load forgets it.
TEST(MissingSample, ImportDeleteAndTheNextProjectReplaceIt) {
    ProjectRig rig;
    const QString project = rig.path("beat.slf");
    writeProjectWithSamples(rig, project, {"kick.wav", "snare.wav"});
    const QString other = rig.path("other.slf");
    {
        ProjectRig empty;
        ASSERT_TRUE(empty.file.WriteProject(other));
    }

    ASSERT_TRUE(rig.file.ReadProject(project, 0));
    ASSERT_EQ(rig.samples.missingSlots(), (std::vector<int>{0, 1}));
    ASSERT_TRUE(rig.samples.OpenWaveFile(rig.wav("new.wav"), 0));
    EXPECT_FALSE(rig.samples.slot(0).missing);
    EXPECT_EQ(rig.engine.store.WaveTriggers[0][0], -1); // import keeps the triggers, as today
    rig.samples.deleteSample(1);
    EXPECT_FALSE(rig.samples.slot(1).missing);
    EXPECT_TRUE(rig.samples.slot(1).path.isEmpty());
    EXPECT_EQ(rig.engine.store.WaveTriggers[0][1], 0); // delete clears them, as today

    ASSERT_TRUE(rig.file.ReadProject(project, 0));
    ASSERT_TRUE(rig.file.ReadProject(other, 0));
    EXPECT_TRUE(rig.samples.missingSlots().empty());
    EXPECT_TRUE(rig.samples.slot(1).path.isEmpty());
    EXPECT_EQ(*rig.file.plainForm(), *ProjectRig().file.plainForm());
}

// "Locate...": the chosen file fills the slot of its name, every other missing sample found in
// that folder fills its own, and the message comes back for the rest.
TEST(MissingSample, LocateFillsEverySlotFoundInTheChosenFolder) {
    struct Case {
        const char* name;
        const char* chosenFile;        // in "new/"
        std::vector<int> stillMissing; // after the first locate
    };
    const Case cases[] = {
        {"the chosen file's own slot and its neighbours", "snare.wav", {2}},
        {"a file of another name fills the first missing slot", "other.wav", {2}},
    };
    for (const Case& c : cases) {
        ProjectRig rig;
        const QString project = rig.path("beat.slf");
        writeProjectWithSamples(rig, project, {"kick.wav", "snare.wav", "hat.wav"});
        ASSERT_TRUE(rig.file.ReadProject(project, 0));
        QDir().mkpath(rig.path("new"));
        rig.wav("new/snare.wav");
        rig.wav("new/other.wav");
        if (std::string(c.chosenFile) == "snare.wav") rig.wav("new/kick.wav");
        rig.engine.vars.Modified.store(0);

        rig.prompts.answers = {PromptAnswer::Locate, PromptAnswer::Ok};
        rig.prompts.fileAnswers = {chosen(rig.path(QStringLiteral("new/") + c.chosenFile))};
        EXPECT_EQ(rig.samples.offerToLocateMissing(), 2) << c.name;

        ASSERT_EQ(rig.prompts.shown.size(), 2u) << c.name;
        EXPECT_EQ(rig.prompts.shown[0].text, "These samples were not found; their steps are kept:\n"
                                             "Wave track 1: " +
                                                 rig.path("old/kick.wav").toStdString() +
                                                 "\n"
                                                 "Wave track 2: " +
                                                 rig.path("old/snare.wav").toStdString() +
                                                 "\n"
                                                 "Wave track 3: " +
                                                 rig.path("old/hat.wav").toStdString())
            << c.name;
        EXPECT_EQ(rig.prompts.shown[0].buttons, PromptButtons::OkLocate) << c.name;
        EXPECT_EQ(rig.prompts.shown[1].text,
                  "This sample was not found; its steps are kept:\nWave track 3: " +
                      rig.path("old/hat.wav").toStdString())
            << c.name;
        EXPECT_EQ(rig.prompts.dialogs, std::vector<FileDialogKind>{FileDialogKind::ImportSample})
            << c.name;
        EXPECT_EQ(rig.samples.missingSlots(), c.stillMissing) << c.name;
        const QString kickNow = std::string(c.chosenFile) == "snare.wav"
                                    ? rig.path("new/kick.wav")
                                    : rig.path("new/other.wav");
        EXPECT_EQ(rig.samples.slot(0).path, kickNow) << c.name;
        EXPECT_EQ(rig.samples.slot(1).path, rig.path("new/snare.wav")) << c.name;
        EXPECT_EQ(rig.samples.slot(2).path, rig.path("old/hat.wav")) << c.name;
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(rig.engine.store.WaveTriggers[Rows - 1][t], -1) << c.name << t;
            EXPECT_EQ(rig.engine.mixer.waveFrequency(t), 3000) << c.name << t;
            EXPECT_EQ(rig.buffers.hasBuffer(t), t < 2) << c.name << t;
            EXPECT_EQ(rig.engine.mixer.waveControlsEnabled(t), t < 2) << c.name << t;
        }
        EXPECT_TRUE(rig.engine.modified()) << c.name;
    }
}

// OK, a cancelled dialog or an unusable file leave the samples missing and the project as it is.
TEST(MissingSample, OkCancelAndABadFileLeaveThemMissing) {
    ProjectRig rig;
    const QString project = rig.path("beat.slf");
    writeProjectWithSamples(rig, project, {"kick.wav"});
    ASSERT_TRUE(rig.file.ReadProject(project, 0));
    rig.engine.vars.Modified.store(0);
    EXPECT_EQ(rig.samples.offerToLocateMissing(), 0); // OK
    rig.prompts.answers = {PromptAnswer::Locate};
    EXPECT_EQ(rig.samples.offerToLocateMissing(), 0); // the dialog cancelled
    ASSERT_TRUE(writeBytes(rig.path("kick.wav"), QByteArray(100, 'x')));
    rig.prompts.answers = {PromptAnswer::Locate};
    rig.prompts.fileAnswers = {chosen(rig.path("kick.wav"))};
    EXPECT_EQ(rig.samples.offerToLocateMissing(), 0);
    EXPECT_EQ(rig.prompts.shown.back().text.rfind("Unable to open the file kick.wav", 0), 0u);
    EXPECT_EQ(rig.samples.missingSlots(), std::vector<int>{0});
    EXPECT_EQ(rig.engine.store.WaveTriggers[0][0], -1);
    EXPECT_FALSE(rig.engine.modified());
}
