// Playing a pattern from the main window sounds through the built-in synth: the real timer
// clock driven by the output's audio thread, engine, FluidSynth and mixer write into a WAV file
// output, which must not be silent.
#include "FindControl.h"
#include "audio/AudioOutput.h"
#include "audio/Mixer.h"
#include "audio/SampleClock.h"
#include "controls/StepGrid.h"
#include "editor/ui/FrmStepLoom.h"
#include "engine/Engine.h"
#include "files/WaveSlots.h"
#include "midi/SystemMidiDevices.h"
#include "system/Prompts.h"
#include "system/SoundFontPath.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>

using namespace steploom;

class PlaybackSoundTest : public QObject {
    Q_OBJECT

private slots:
    // Runs in real time: sound is produced on the audio output's thread, so the test waits instead
    // of advancing a clock.
    void playButtonSoundsThroughTheBuiltInSynth() {
        const std::string soundFont = FindSoundFont();
        if (soundFont.empty())
            QFAIL("no General MIDI SoundFont installed: install the Debian package "
                  "timgm6mb-soundfont");
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("play.wav"));
        {
            Mixer audio;
            SampleClock timers(audio);
            QVERIFY(audio.loadSoundFont(soundFont));
            // The wav: prefix selects a file output, and start is handed the sample clock.
            auto output = makeAudioOutput("wav:" + wav.toStdString());
            QVERIFY(output && output->start(timers));
            SystemMidiDevices devices(audio);
            Engine engine(timers, audio);
            ScriptedPrompts prompts;
            WaveSlots waveSlots(engine, prompts);
            FrmStepLoom window(engine, waveSlots, devices, prompts);
            window.selectMidiDevice(0);
            QVERIFY(prompts.shown.empty());
            window.show();
            // A drum on every beat and a note on the first step.
            for (int step = 0; step < 16; step += 4)
                QTest::mouseClick(control<StepGrid>(&window, "PicKitBtns"), Qt::LeftButton, {},
                                  QPoint(step * window.CellWidth + 5, window.CellHeight / 2));
            // Step 4 of row 0 is set, which shows the clicks landed on the grid.
            QVERIFY(IsSet(engine.store.KitCells[4][0]));
            MakeSynthCell(engine.store.SynthCells[0][0], 0, 60, 100);
            QTest::mouseClick(control<QPushButton>(&window, "CmdPlay"), Qt::LeftButton);
            QVERIFY(engine.transport.playing());
            // About 1.2 s of playback, then 100 ms more before the output is stopped.
            QTest::qWait(1200);
            engine.transport.stop();
            QTest::qWait(100);
            output->stop();
        }
        QFile f(wav);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The file must hold more than the 44-byte header plus 4 × 44100 bytes.
        QVERIFY(bytes.size() > 44 + 4 * 44100);
        double peak = 0;
        // Reads every two bytes after the header as a 16-bit sample in native byte order, scaled
        // to -1..1. The i + 1 < size condition stops before an odd trailing byte.
        for (qsizetype i = 44; i + 1 < bytes.size(); i += 2) {
            std::int16_t s;
            std::memcpy(&s, bytes.constData() + i, 2);
            peak = std::max(peak, std::abs(s / 32768.0));
        }
        // Silent output peaks at 0. The 0.05 limit is about 1638 in raw sample units.
        QVERIFY2(peak > 0.05, qPrintable(QStringLiteral("peak %1").arg(peak)));
    }
};

QTEST_MAIN(PlaybackSoundTest)
#include "PlaybackSoundTest.moc"
