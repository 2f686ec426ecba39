// The MIDI items of the main window's "Midi Devices" menu: the "Midi Input" submenu ("None" and
// the ports, the choice opened and shown, a port that cannot be opened refused with a message)
// and "Send MIDI Clock" driving the clock of a playing pattern; and a MIDI note written at the
// synth cursor once Write Synth is on.
#include "FindControl.h"
#include "TestHosts.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"
#include "controls/GGCommand.h"
#include "editor/SynthCursorMidiInput.h"
#include "editor/ui/FrmStepLoom.h"
#include "engine/Cells.h"
#include "engine/Engine.h"
#include "engine/MidiClockOut.h"
#include "files/WaveSlots.h"
#include "midi/RecordingMidiOut.h"
#include "system/Prompts.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace steploom;

class MidiMenuTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualTimerService> timers;
    std::unique_ptr<RecordingSoundBuffers> buffers;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<WaveSlots> waveSlots;
    std::unique_ptr<FakeMidiDevices> devices;
    TestMainWindowHost host;
    std::unique_ptr<FrmStepLoom> w;
    QStringList opened;

    QAction* inputItem(const QString& text) {
        emit control<QMenu>(w, "mnuMidiInput")->aboutToShow();
        for (QAction* a : control<QMenu>(w, "mnuMidiInput")->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
    QString checkedInput() {
        for (QAction* a : control<QMenu>(w, "mnuMidiInput")->actions())
            if (a->isChecked()) return a->text();
        return {};
    }

private slots:
    void init() {
        timers = std::make_unique<VirtualTimerService>();
        buffers = std::make_unique<RecordingSoundBuffers>();
        engine = std::make_unique<Engine>(*timers, *buffers);
        prompts = std::make_unique<ScriptedPrompts>();
        waveSlots = std::make_unique<WaveSlots>(*engine, *prompts);
        devices = std::make_unique<FakeMidiDevices>();
        devices->names = {"Port A"};
        w = std::make_unique<FrmStepLoom>(*engine, *waveSlots, *devices, *prompts);
        w->selectMidiDevice(1);
        opened.clear();
        host = TestMainWindowHost{};
        w->setHost(&host);
        host.ports = [] { return QStringList{"StepLoom In", "Keys:out 20:0"}; };
        host.chooseInput = [this](const QString& port) {
            opened << port;
            return port != "Keys:out 20:0";
        };
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        devices->log->clear();
    }
    void cleanup() {
        w.reset();
        waveSlots.reset();
        engine.reset();
    }

    void menuHoldsInputAndClockAfterTheDevices() {
        const QList<QAction*> items = control<QMenu>(w, "mnuMidiDevices")->actions();
        QCOMPARE(items[0]->text(), QString("Midi Mapper"));
        QCOMPARE(items[1]->text(), QString("Port A"));
        QVERIFY(items[2]->isSeparator());
        QCOMPARE(items[3]->text(), QString("Midi &Input"));
        QCOMPARE(items[3]->menu(), control<QMenu>(w, "mnuMidiInput"));
        QCOMPARE(items[4]->text(), QString("Send MIDI &Clock"));
        QVERIFY(items[4]->isCheckable());
        QVERIFY(!items[4]->isChecked());
        emit control<QMenu>(w, "mnuMidiInput")->aboutToShow();
        QStringList texts;
        for (QAction* a : control<QMenu>(w, "mnuMidiInput")->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{"None", "StepLoom In", "Keys:out 20:0"}));
        QCOMPARE(checkedInput(), QString("None"));
    }

    void choosingAnInputOpensAndShowsIt() {
        inputItem("StepLoom In")->trigger();
        QCOMPARE(opened, QStringList{"StepLoom In"});
        QCOMPARE(w->midiInputName(), QString("StepLoom In"));
        QCOMPARE(checkedInput(), QString("StepLoom In"));
        QVERIFY(prompts->shown.empty());
        // A port that cannot be opened: the message, and no input.
        inputItem("Keys:out 20:0")->trigger();
        QCOMPARE(prompts->shown.size(), std::size_t(1));
        QCOMPARE(prompts->shown[0].text, std::string("Unable To Open Keys:out 20:0"));
        QCOMPARE(prompts->shown[0].icon, PromptIcon::Error);
        QCOMPARE(checkedInput(), QString("None"));
        inputItem("None")->trigger();
        QCOMPARE(opened.last(), QString());
        // A saved choice whose port is not there now is still shown.
        w->selectMidiInput("Gone:out");
        QCOMPARE(checkedInput(), QString("Gone:out"));
    }

    void sendMidiClockFollowsPlayAndStop() {
        MidiClockOut clock(*timers, engine->vars, engine->MidiOut);
        clock.setExternal(true);
        host.transport = [&clock] { clock.follow(); };
        bool told = false;
        host.clockSwitch = [&](bool on) {
            told = on;
            clock.setEnabled(on);
        };
        control<QAction>(w, "mnuSendClock")->trigger();
        QVERIFY(told);
        QVERIFY(control<QAction>(w, "mnuSendClock")->isChecked());
        control<QPushButton>(w, "CmdPlay")->click();
        timers->advance(125 * 5 - 1); // four whole steps
        QVERIFY(clock.running());
        control<GGCommand>(w, "CmdStop")->setValue(true);
        QVERIFY(!clock.running());
        int starts = 0, clocks = 0, stops = 0;
        for (const auto& e : devices->log->snapshot()) {
            starts += e.word == MidiClockOut::StartWord;
            clocks += e.word == MidiClockOut::ClockWord;
            stops += e.word == MidiClockOut::StopWord;
        }
        QCOMPARE(starts, 1);
        QCOMPARE(clocks, 4 * MidiClockOut::ClocksPerStep);
        QCOMPARE(stops, 1);
        host.transport = nullptr;
    }

    void midiNoteWrittenAtTheCursorInWriteMode() {
        SynthCursorMidiInput input(*engine, w->editor());
        QVERIFY(w->editor().setCursorTrack(1));
        QVERIFY(w->editor().setCursorStep(3));
        control<QAction>(w, "mnuWriteSynth")->trigger();
        input.noteOn(64, 100, 0);
        const SynthCell& cell = engine->store.SynthCells[3][1];
        QCOMPARE(loadWord(cell.noteOn), SynthNoteOnWord(1, 64, engine->mixer.synthVolume(1)));
        QCOMPARE(w->editor().cursorStep(), 4);
    }
};

QTEST_MAIN(MidiMenuTest)
#include "MidiMenuTest.moc"
