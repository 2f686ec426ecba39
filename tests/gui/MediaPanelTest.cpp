// The media part of the piano window's lower panel, clicked as the user clicks it: the music
// buttons' enabled states and tooltips through opening, playing and stopping a MIDI file, and
// the wave row through recording from a fake microphone, stopping, saving, clearing and the
// failures' messages.
#include "piano/ui/MediaPanel.h"
#include "FindControl.h"

#include "../common/FakeAudioInputStream.h"
#include "../core/MidiFileBytes.h"
#include "audio/Mixer.h"
#include "files/FileDialogKind.h"
#include "files/PathHelpers.h"
#include "piano/ui/MediaButton.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace steploom;
using namespace steploom::test;

namespace {
// Every test except withoutASoundFontOpeningSaysSo builds the panel with this path.
const std::string SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
}

// Each test builds its own panel through make(). init and cleanup surround it with fresh folders,
// a fresh mixer and fresh scripted prompts.
class MediaPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Mixer> audio;
    std::unique_ptr<ScriptedPrompts> prompts;
    // A raw view of the stream the panel owns. It stays valid only while panel lives, and tests
    // use it to feed samples and read the calls made on the stream.
    FakeAudioInputStream* mic = nullptr;
    std::unique_ptr<MediaPanel> panel;
    // The panel reads this through the lambda in make() each time it asks for it, so a test can
    // change it between clicks.
    int volume = 0;

    // withDevice false makes the fake stream report no microphone. The stream's pointer is kept in
    // mic before ownership moves into the panel.
    void make(const std::string& soundFont, bool withDevice = true) {
        auto stream = std::make_unique<FakeAudioInputStream>();
        stream->hasDevice = withDevice;
        mic = stream.get();
        panel = std::make_unique<MediaPanel>(audio.get(), *prompts, soundFont, std::move(stream),
                                             [this] { return volume; });
        panel->show();
    }
    // Enabled states in the order record, stop, play, save, clear, so one comparison checks the
    // whole row.
    std::vector<bool> waveRow() const {
        return {control<MediaButton>(panel, "btnWaveRec")->isEnabled(),
                control<MediaButton>(panel, "btnStopWave")->isEnabled(),
                control<MediaButton>(panel, "btnPlayWave")->isEnabled(),
                control<MediaButton>(panel, "btnSaveWave")->isEnabled(),
                control<MediaButton>(panel, "btnWaveClear")->isEnabled()};
    }

private slots:
    // Each test gets a new temporary folder, and replacing the previous QTemporaryDir removes the
    // last test's files. The app and dialog folders point inside it, so saves land there.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        SetAppFolder(dir->path());
        SetDialogFolder(dir->filePath(QStringLiteral("dialogs")));
        audio = std::make_unique<Mixer>();
        prompts = std::make_unique<ScriptedPrompts>();
    }
    // panel is reset before audio because the panel was built with a raw pointer to the mixer. The
    // folder globals are emptied so that no later test sees this test's paths.
    void cleanup() {
        panel.reset();
        audio.reset();
        SetAppFolder({});
        SetDialogFolder({});
    }

    void startsWithOnlyOpenAndRecordEnabled() {
        make(SoundFont);
        QVERIFY(control<MediaButton>(panel, "btnLoadMIDI")->isEnabled());
        QVERIFY(!control<MediaButton>(panel, "btnPlayMIDI")->isEnabled());
        QVERIFY(!control<MediaButton>(panel, "btnStopMIDI")->isEnabled());
        QCOMPARE(control<MediaButton>(panel, "btnLoadMIDI")->toolTip(), QString("Open MIDI File"));
        QCOMPARE(control<MediaButton>(panel, "btnPlayMIDI")->toolTip(), QString("Play MIDI file"));
        QCOMPARE(control<MediaButton>(panel, "btnStopMIDI")->toolTip(),
                 QString("Stop MIDI Player"));
        QCOMPARE(control<MediaButton>(panel, "btnWaveRec")->toolTip(), QString("Record Wave"));
        QCOMPARE(control<MediaButton>(panel, "btnStopWave")->toolTip(), QString("Stop Wave"));
        QCOMPARE(control<MediaButton>(panel, "btnPlayWave")->toolTip(), QString("Play Wave"));
        QCOMPARE(control<MediaButton>(panel, "btnSaveWave")->toolTip(), QString("Save Wave"));
        QCOMPARE(control<MediaButton>(panel, "btnWaveClear")->toolTip(), QString("Clear Wave"));
        // Only record is enabled until something has been captured.
        QCOMPARE(waveRow(), (std::vector<bool>{true, false, false, false, false}));
        QCOMPARE(panel->tmrStatus.interval(), 1000);
        // The status timer runs only while recording, as waveRowRecordsStopsSavesAndClears checks.
        QVERIFY(!panel->tmrStatus.isActive());
        QVERIFY(control<QLabel>(panel, "lblStatus")->frameShape() != QFrame::NoFrame);
        QVERIFY(control<QLabel>(panel, "lblMemory")
                    ->text()
                    .startsWith("Wave recording uses large amount of memory resources. It requires "
                                "that you have "
                                "your microphone turned on."));
    }

    void musicButtonsFollowOpenPlayAndStop() {
        make(SoundFont);
        const QString file = dir->filePath("Beat.Mid");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The DrumBars bytes are written out as a real .Mid file, so the panel opens it from
            // disk through the scripted answer below.
            const auto bytes = DrumBars(500000);
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        }
        // The scripted open dialog returns this file. The checks below expect that opening also
        // starts playback at once: play is disabled, stop is enabled, and the path becomes play's
        // tooltip.
        prompts->fileAnswers.push_back({file.toStdString(), "Beat.Mid", true, 0});
        QTest::mouseClick(control<MediaButton>(panel, "btnLoadMIDI"), Qt::LeftButton);
        QCOMPARE(prompts->dialogs, std::vector<FileDialogKind>{FileDialogKind::BackgroundMusic});
        // No message was shown, so the file loaded.
        QVERIFY(prompts->shown.empty());
        QCOMPARE(control<MediaButton>(panel, "btnPlayMIDI")->toolTip(), file);
        QVERIFY(!control<MediaButton>(panel, "btnPlayMIDI")->isEnabled());
        QVERIFY(control<MediaButton>(panel, "btnStopMIDI")->isEnabled());
        QVERIFY(audio->musicPlaying(Mixer::MusicBackground));

        QTest::mouseClick(control<MediaButton>(panel, "btnStopMIDI"), Qt::LeftButton);
        QVERIFY(control<MediaButton>(panel, "btnPlayMIDI")->isEnabled());
        QVERIFY(!control<MediaButton>(panel, "btnStopMIDI")->isEnabled());
        QVERIFY(!audio->musicPlaying(Mixer::MusicBackground));
        // This is set before Play, and the mixer then reports -700, which shows the volume is
        // fetched at play time rather than when the panel was built.
        volume = -700;
        QTest::mouseClick(control<MediaButton>(panel, "btnPlayMIDI"), Qt::LeftButton);
        QVERIFY(control<MediaButton>(panel, "btnStopMIDI")->isEnabled());
        QCOMPARE(audio->musicVolume(), -700);
        panel->closeAll(); // the window closes
        QVERIFY(!audio->musicPlaying(Mixer::MusicBackground));
    }

    void withoutASoundFontOpeningSaysSo() {
        // With an empty SoundFont path, the open click stops at a message and never asks for a
        // file.
        make("");
        QTest::mouseClick(control<MediaButton>(panel, "btnLoadMIDI"), Qt::LeftButton);
        QCOMPARE(prompts->shown.size(), std::size_t(1));
        QCOMPARE(prompts->shown[0].text, std::string("Could not initialize DirectMusic "));
        QVERIFY(prompts->dialogs.empty());
    }

    void waveRowRecordsStopsSavesAndClears() {
        make(SoundFont);
        QTest::mouseClick(control<MediaButton>(panel, "btnWaveRec"), Qt::LeftButton);
        // Recording enables stop next to record. Play, save and clear wait for a finished take.
        QCOMPARE(waveRow(), (std::vector<bool>{true, true, false, false, false}));
        QVERIFY(panel->tmrStatus.isActive());
        // The timer has not ticked yet and no sample has arrived, so both counts read zero.
        QCOMPARE(control<QLabel>(panel, "lblStatus")->text(),
                 QString("recording: Length recording  0 s ( 0 bytes)"));
        const auto sine = FakeAudioInputStream::sine(110250);
        // These are 110250 samples. After stopping, the status reads 2.5 s, which is 44100 samples
        // per second, and 441000 bytes, which is 4 bytes per sample.
        mic->push(sine);

        QTest::mouseClick(control<MediaButton>(panel, "btnStopWave"), Qt::LeftButton);
        QVERIFY(!panel->tmrStatus.isActive());
        // A finished take enables the whole row.
        QCOMPARE(waveRow(), (std::vector<bool>{true, true, true, true, true}));
        QCOMPARE(control<QLabel>(panel, "lblStatus")->text(),
                 QString("stopped: Length recording  2.5 s ( 441000 bytes)"));
        // Stopping again does nothing: no recording runs.
        const auto calls = mic->calls.size();
        QTest::mouseClick(control<MediaButton>(panel, "btnStopWave"), Qt::LeftButton);
        QCOMPARE(mic->calls.size(), calls);

        const QString target = dir->filePath("take one.wav");
        // The answer is padded with spaces. The file appearing at target shows that the panel
        // trims the answer.
        prompts->saveAnswers.push_back("  " + target.toStdString() + " ");
        QTest::mouseClick(control<MediaButton>(panel, "btnSaveWave"), Qt::LeftButton);
        // One save dialog is expected, with the wave filter, the app folder and audio.wav as the
        // default name.
        QCOMPARE(prompts->saveDialogs.size(), std::size_t(1));
        QCOMPARE(prompts->saveDialogs[0].filter, std::string("Wave Audio (*.wav)"));
        QCOMPARE(prompts->saveDialogs[0].title, std::string("Save As"));
        QCOMPARE(prompts->saveDialogs[0].folder, AppFolder().toStdString());
        QCOMPARE(prompts->saveDialogs[0].defaultName, std::string("audio.wav"));
        // 44 header bytes plus the 441000 recorded bytes.
        QCOMPARE(QFileInfo(target).size(), qint64(44 + 441000));
        // Cancelled: nothing saved, nothing said.
        QTest::mouseClick(control<MediaButton>(panel, "btnSaveWave"), Qt::LeftButton);
        QVERIFY(prompts->shown.empty());

        // The take plays through the mixer's capture channel, not the background one.
        QTest::mouseClick(control<MediaButton>(panel, "btnPlayWave"), Qt::LeftButton);
        QVERIFY(audio->musicPlaying(Mixer::MusicCapture));

        QTest::mouseClick(control<MediaButton>(panel, "btnWaveClear"), Qt::LeftButton);
        // Clearing drops the take: the row returns to its starting state, capture playback stops,
        // and closing the stream was the last call made on it.
        QCOMPARE(waveRow(), (std::vector<bool>{true, false, false, false, false}));
        QVERIFY(!audio->musicPlaying(Mixer::MusicCapture));
        QCOMPARE(mic->calls.back(), std::string("close"));
        QVERIFY(prompts->shown.empty());
    }

    void recordingWithoutAMicrophoneSaysSo() {
        // A fake stream with no device makes recording fail.
        make(SoundFont, false);
        QTest::mouseClick(control<MediaButton>(panel, "btnWaveRec"), Qt::LeftButton);
        QCOMPARE(prompts->shown.size(), std::size_t(1));
        QCOMPARE(prompts->shown[0].text, std::string("Opening new wave failed!"));
        // No recording starts, so the status shows N/A with zero length.
        QCOMPARE(control<QLabel>(panel, "lblStatus")->text(),
                 QString("N/A: Length recording  0 s ( 0 bytes)"));
        // Esc ends the attempt like the stop button.
        panel->stopCapture();
        // Stopping a recording that never started still stops the timer, and it adds its own
        // failure as the last message.
        QVERIFY(!panel->tmrStatus.isActive());
        QCOMPARE(prompts->shown.back().text, std::string("Stopping recording failed!"));
    }
};

QTEST_MAIN(MediaPanelTest)
#include "MediaPanelTest.moc"
