// The MIDI items of the main window's "Midi Devices" menu: the "Midi Input" submenu ("None" and
// the ports, the choice opened and shown, a port that cannot be opened refused with a message)
// and "Send MIDI Clock" driving the clock of a playing pattern; and a MIDI note written at the
// synth cursor once Write Synth is on; the "Sync" submenu and the outside tempo and peers it
// shows.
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

#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace steploom;

namespace {
// An outside grid of steady steps at `bpm`, with `members` peers, until `quietFrom`.
struct SteadyGrid final : OutsideGrid {
    double bpm = 250;
    int members = 2;
    // No step at or after this time is produced. A test moves it to now to silence the grid.
    Nanos quietFrom = 1'000'000'000'000;
    // Index of the next step to hand out. It is kept across calls, so a step already returned is
    // never returned again.
    std::int64_t next = 0;
    bool start() override { return true; }
    void stop() override {}
    // Walks the steps from next until max steps are written or a step reaches to or quietFrom.
    // Steps earlier than from are passed over and never handed out later. Each step's time is next
    // × 15e9 / bpm. At 250 BPM that is 60,000,000 apart, so with from 0, to 130,000,000 and max 8,
    // steps 0, 1 and 2 come out at 0, 60,000,000 and 120,000,000, and next stays 3.
    int stepsDue(Nanos from, Nanos to, OutsideStep* out, int max) override {
        int n = 0;
        for (Nanos t = next * static_cast<Nanos>(15e9 / bpm); n < max && t < to && t < quietFrom;
             t = ++next * static_cast<Nanos>(15e9 / bpm))
            if (t >= from) out[n++] = {t, next, bpm};
        return n;
    }
    OutsideTransport transport() const override { return OutsideTransport::Free; }
    // The tempo and peer count come straight from the fields, which tests change in place.
    double displayTempo() const override { return bpm; }
    int peers() const override { return members; }
};
} // namespace

// One window per test over a virtual timer service, so playback only advances when a test calls
// advance.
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
    // Ports passed to the host's chooseInput, in order. An empty entry means None was chosen.
    QStringList opened;

    // Emitting aboutToShow fills the submenu the way opening it would. The item is then looked up
    // by its text, or nullptr is returned if it is absent.
    QAction* inputItem(const QString& text) {
        emit control<QMenu>(w, "mnuMidiInput")->aboutToShow();
        for (QAction* a : control<QMenu>(w, "mnuMidiInput")->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
    // Reads the current actions without rebuilding them. Returns empty when nothing is checked.
    QString checkedInput() {
        for (QAction* a : control<QMenu>(w, "mnuMidiInput")->actions())
            if (a->isChecked()) return a->text();
        return {};
    }

private slots:
    void init() {
        timers = std::make_unique<VirtualTimerService>();
        buffers = std::make_unique<RecordingSoundBuffers>();
        // Engine holds references to timers and buffers, so cleanup resets it before init replaces
        // them.
        engine = std::make_unique<Engine>(*timers, *buffers);
        prompts = std::make_unique<ScriptedPrompts>();
        waveSlots = std::make_unique<WaveSlots>(*engine, *prompts);
        devices = std::make_unique<FakeMidiDevices>();
        devices->names = {"Port A"};
        w = std::make_unique<FrmStepLoom>(*engine, *waveSlots, *devices, *prompts);
        w->selectMidiDevice(1);
        opened.clear();
        // host is a member, so it is replaced with a blank one. This drops hooks a previous test
        // set, some of which captured that test's locals.
        host = TestMainWindowHost{};
        w->setHost(&host);
        // chooseInput records each port and refuses Keys:out 20:0, which
        // choosingAnInputOpensAndShowsIt expects to be refused with a message.
        host.ports = [] { return QStringList{"StepLoom In", "Keys:out 20:0"}; };
        host.chooseInput = [this](const QString& port) {
            opened << port;
            return port != "Keys:out 20:0";
        };
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Setup output is cleared so that the clock counts see only what a test sends.
        devices->log->clear();
    }
    // The window goes first because it refers to waveSlots and engine. waveSlots goes before
    // engine because it was built on it.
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
        // None comes first, then the host's ports in the order given.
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
        // Choosing None reaches the host as an empty port name.
        QCOMPARE(opened.last(), QString());
        // A saved choice whose port is not there now is still shown.
        w->selectMidiInput("Gone:out");
        QCOMPARE(checkedInput(), QString("Gone:out"));
    }

    void sendMidiClockFollowsPlayAndStop() {
        // The host's transport hook calls follow on each transport change. The checks below show
        // the clock running during play and stopped after stop.
        MidiClockOut clock(*timers, engine->vars, engine->MidiOut);
        clock.setExternal(true);
        host.transport = [&clock] { clock.follow(); };
        bool told = false;
        host.clockSwitch = [&](bool on) {
            told = on;
            clock.setEnabled(on);
        };
        // Checking the menu item reaches the host as sendMidiClock(true).
        control<QAction>(w, "mnuSendClock")->trigger();
        QVERIFY(told);
        QVERIFY(control<QAction>(w, "mnuSendClock")->isChecked());
        control<QPushButton>(w, "CmdPlay")->click();
        timers->advance(125 * 5 - 1); // four whole steps
        QVERIFY(clock.running());
        control<GGCommand>(w, "CmdStop")->setValue(true);
        QVERIFY(!clock.running());
        // Counts each word the devices received. Expected are one start, one stop, and
        // ClocksPerStep clocks for each of the four steps played.
        int starts = 0, clocks = 0, stops = 0;
        for (const auto& e : devices->log->snapshot()) {
            starts += e.word == MidiClockOut::StartWord;
            clocks += e.word == MidiClockOut::ClockWord;
            stops += e.word == MidiClockOut::StopWord;
        }
        QCOMPARE(starts, 1);
        QCOMPARE(clocks, 4 * MidiClockOut::ClocksPerStep);
        QCOMPARE(stops, 1);
        // host outlives this local clock, so the hook that calls it is dropped here.
        host.transport = nullptr;
    }

    void syncMenuChoosesOneSourceAndShowsTheOutsideTempoAndPeers() {
        auto* sync = control<QMenu>(w, "mnuSync");
        QStringList texts;
        QMap<QString, QAction*> items;
        for (QAction* a : sync->actions()) {
            texts << a->text();
            items[a->text()] = a;
        }
        // The empty text is the separator between the sources and the timebase item.
        QCOMPARE(texts, QStringList({"None", "Ableton Link", "JACK Transport", "MIDI Clock In", "",
                                     "Be JACK Timebase Master"}));
        QVERIFY(items["None"]->isChecked());
        // The timebase item is enabled here only while JACK Transport is the chosen source.
        QVERIFY(!items["Be JACK Timebase Master"]->isEnabled());
        QList<SyncSource> chosen;
        QList<bool> master;
        host.sync = [&](SyncSource s) { chosen << s; };
        host.timebaseMaster = [&](bool on) { master << on; };
        items["Ableton Link"]->trigger();
        items["JACK Transport"]->trigger();
        QCOMPARE(chosen, QList<SyncSource>({SyncSource::Link, SyncSource::Jack}));
        // The sources exclude each other: choosing JACK unchecks Link.
        QVERIFY(items["JACK Transport"]->isChecked() && !items["Ableton Link"]->isChecked());
        QVERIFY(items["Be JACK Timebase Master"]->isEnabled());
        items["Be JACK Timebase Master"]->trigger();
        QCOMPARE(master, QList<bool>({true}));

        // Following a grid at 250 BPM with two peers: the tempo box shows it, the status line
        // says it is outside the range and counts the peers; the project keeps its tempo.
        SteadyGrid grid;
        // The engine follows this local grid until follow(nullptr) at the end, before grid goes
        // out of scope.
        engine->grid.follow(&grid);
        timers->advance(200);
        // Showing Link as the source disables the timebase item again.
        w->showSync(SyncSource::Link, QString(), false);
        QVERIFY(!items["Be JACK Timebase Master"]->isEnabled());
        QCOMPARE(control<QLabel>(w, "LblTempo")->text(), QString("Tempo 250"));
        QVERIFY2(w->syncStatusText().contains("outside 40-240") &&
                     w->syncStatusText().contains("2 peers"),
                 qPrintable(w->syncStatusText()));
        // The outside tempo is only shown; the project tempo stays at 120.
        QCOMPARE(engine->transport.tempo(), 120);
        grid.members = 1;
        // From now on the grid yields no steps and reports a single peer.
        grid.quietFrom = timers->now();
        timers->advance(1000);
        w->pollOutsideGrid();
        // With no steps arriving, the tempo box shows the project's 120 again after the poll, and
        // the status is just the peer count, in singular.
        QCOMPARE(control<QLabel>(w, "LblTempo")->text(), QString("Tempo 120"));
        QCOMPARE(w->syncStatusText(), QString("1 peer"));
        engine->grid.follow(nullptr);
    }
    void midiNoteWrittenAtTheCursorInWriteMode() {
        SynthCursorMidiInput input(*engine, w->editor());
        // The cursor is at track 1, step 3; the cells below are indexed [step][track].
        QVERIFY(w->editor().setCursorTrack(1));
        QVERIFY(w->editor().setCursorStep(3));
        control<QAction>(w, "mnuWriteSynth")->trigger();
        // Note 64 at velocity 100. The checks show that the cell stores note 64 with track 1's
        // synth volume rather than the velocity, and that the cursor moves on to the next step.
        input.noteOn(64, 100, 0);
        const SynthCell& cell = engine->store.SynthCells[3][1];
        QCOMPARE(loadWord(cell.noteOn), SynthNoteOnWord(1, 64, engine->mixer.synthVolume(1)));
        QCOMPARE(w->editor().cursorStep(), 4);
    }
};

QTEST_MAIN(MidiMenuTest)
#include "MidiMenuTest.moc"
