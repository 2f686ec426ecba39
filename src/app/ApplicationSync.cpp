// Application: the outside beat grid the sequencers follow (the "Sync" submenu, the "Sync"
// setting, --sync=). The sources are made here; the engine's grid follower puts their steps on
// the sample clock.
#include "app/AppLifeCycle.h"
#include "app/Application.h"
#include "app/ProgramMidi.h"
#include "app/SongModeSwitch.h"
#include "audio/JackAudioOutput.h"
#include "audio/SampleClock.h"
#include "editor/ui/FrmStepLoom.h"
#include "engine/Engine.h"
#include "files/SettingsStore.h"
#include "midi/JackMidiClient.h"
#include "midi/JackTimebaseMaster.h"
#include "midi/JackTransportGrid.h"
#include "midi/LinkGrid.h"
#include "midi/MidiClockGrid.h"
#include "song/SongPlayer.h"
#include "song/ui/FrmSong.h"

#include <algorithm>
#include <cstdio>

namespace steploom {

namespace {
const QString SyncSetting = QStringLiteral("Sync");
const QString TimebaseMasterSetting = QStringLiteral("JackTimebaseMaster");

QString menuText(SyncSource s) {
    const std::string_view text = syncMenuText(s);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

void Application::connectSync() {
    SettingsStore& settings = life->settings();
    jackTimebaseMaster =
        settings.GetSetting(TimebaseMasterSetting, QStringLiteral("0")) == QLatin1String("1");
    SyncSource source = SyncSource::None;
    const QByteArray saved = settings.GetSetting(SyncSetting, QStringLiteral("none")).toUtf8();
    if (const auto s = syncFromWord(std::string_view(saved.constData(), saved.size()))) source = *s;
    // --sync= chooses for this run only; the saved choice stays.
    if (options.sync) source = *options.sync;
    chooseSync(source, false);
}

std::unique_ptr<OutsideGrid> Application::makeOutsideGrid(SyncSource source) {
    switch (source) {
    case SyncSource::Link:
        return std::make_unique<LinkGrid>(*clock, engine->transport.tempo());
    case SyncSource::Jack: {
        // Read in the sound output's own JACK cycle when the sound goes through JACK (its
        // steps then fall on exact frames), else through a JACK client of its own. --audio=jack
        // and auto wrap the JACK output in a fallback: the grid hooks the output that plays.
        auto grid = std::make_unique<JackTransportGrid>(
            *clock, dynamic_cast<JackAudioOutput*>(playingOutput(output.get())));
        grid->setOwnTempo(engine->transport.tempo());
        return grid;
    }
    case SyncSource::MidiClock: {
        // A clock is known only when it arrives: its step sounds one device period (and the
        // synth's look-ahead) later, so it is never placed in a buffer already rendered.
        std::shared_ptr<JackMidiClient> jack =
            JackMidiClient::serverRunning() ? JackMidiClient::shared(clock.get()) : nullptr;
        int period = jack ? jack->periodFrames() : 0;
        if (period <= 0) period = std::max(options.bufferFrames, output->latencyFrames());
        auto grid =
            std::make_unique<MidiClockGrid>(MidiClockGrid::delayFor(period, clock->sampleRate()));
        midi->setClockSink(grid.get());
        return grid;
    }
    case SyncSource::None:
        break;
    }
    return nullptr;
}

void Application::chooseSync(SyncSource source, bool save) {
    endSync();
    syncSource = source;
    if (save) {
        const std::string_view word = syncWord(source);
        life->settings().SaveSetting(SyncSetting, QString::fromLatin1(word.data(), word.size()));
    }
    QString status;
    outsideGrid = makeOutsideGrid(source);
    if (outsideGrid && !outsideGrid->start()) {
        status = menuText(source) + QStringLiteral(": could not start");
        if (const auto* jack = dynamic_cast<JackTransportGrid*>(outsideGrid.get());
            jack && !jack->failure().empty())
            status += QStringLiteral(" (%1)").arg(QString::fromStdString(jack->failure()));
        midi->setClockSink(nullptr);
        outsideGrid.reset();
    }
    if (outsideGrid) {
        link = source == SyncSource::Link ? static_cast<LinkGrid*>(outsideGrid.get()) : nullptr;
        if (link) {
            linkTempoSent = engine->transport.tempo();
            linkPlayingSent = engine->transport.playing() || songPlayer->playing();
            link->setQuantum((engine->vars.PatternLastStep.load() + 1) / 4);
        }
        engine->grid.follow(outsideGrid.get());
    }
    updateTimebaseMaster();
    window->showSync(source, status, jackTimebaseMaster);
}

void Application::endSync() {
    // The master lets go of its JACK client before the client (the sound output's) may go.
    if (timebaseMaster) timebaseMaster->release();
    timebaseMaster.reset();
    if (!outsideGrid) return;
    // The follower lets go of the source (waiting out a buffer using it) before it goes; the
    // MIDI inputs stop handing clocks to it.
    engine->grid.follow(nullptr);
    midi->setClockSink(nullptr);
    outsideGrid->stop();
    link = nullptr;
    outsideGrid.reset();
}

void Application::syncChosen(SyncSource source) {
    chooseSync(source, true);
}

void Application::beJackTimebaseMaster(bool on) {
    jackTimebaseMaster = on;
    life->settings().SaveSetting(TimebaseMasterSetting,
                                 on ? QStringLiteral("1") : QStringLiteral("0"));
    updateTimebaseMaster();
}

void Application::updateTimebaseMaster() {
    const bool wanted = jackTimebaseMaster && syncSource == SyncSource::Jack;
    if (!wanted) {
        if (timebaseMaster) timebaseMaster->release();
        timebaseMaster.reset();
        return;
    }
    if (timebaseMaster) return;
    engine->timebase.setTempo(engine->transport.tempo());
    engine->timebase.setBeatsPerBar((engine->vars.PatternLastStep.load() + 1) / 4);
    timebaseMaster = std::make_unique<JackTimebaseMaster>(*clock, engine->timebase);
    auto* jackOut = dynamic_cast<JackAudioOutput*>(playingOutput(output.get()));
    if (!timebaseMaster->become(jackOut ? jackOut->jackClient() : nullptr)) {
        std::fprintf(stderr, "steploom: cannot be the JACK timebase master: %s\n",
                     timebaseMaster->failure().c_str());
        timebaseMaster.reset();
    }
}

void Application::outsideTransportChanged(bool rolling) {
    FrmSong* song = songMode ? songMode->songWindow() : nullptr;
    if (!song) return;
    if (rolling && !songPlayer->playing()) {
        // The song joins the outside transport where it stands (a JACK transport started at
        // bar 3 plays the song's third entry), rather than losing a bar to the next boundary.
        songPlayer->setJoinOutsideStart(true);
        song->PlaySong(false, 0);
        songPlayer->setJoinOutsideStart(false);
    }
    else if (!rolling && songPlayer->playing())
        song->pressStop();
}

void Application::followLinkSession() {
    if (!engine) return;
    // Without a timebase master the JACK transport's frames count at the project's tempo.
    if (auto* jack = dynamic_cast<JackTransportGrid*>(outsideGrid.get()))
        jack->setOwnTempo(engine->transport.tempo());
    if (!link) return;
    // The beats of a pattern are the session's quantum: Play starts on the shared bar.
    link->setQuantum((engine->vars.PatternLastStep.load() + 1) / 4);
    // The tempo box sets the session tempo; a tempo that came from the peers is only shown.
    if (const int tempo = engine->transport.tempo(); tempo != linkTempoSent) {
        linkTempoSent = tempo;
        link->setTempo(tempo);
    }
    // Play and Stop are the session's (start/stop sync).
    const bool playing = engine->transport.playing() || (songPlayer && songPlayer->playing());
    if (playing != linkPlayingSent) {
        linkPlayingSent = playing;
        link->requestPlay(playing);
    }
}

} // namespace steploom
