// Application: the outside beat grid the sequencers follow (the "Sync" submenu, the "Sync"
// setting, --sync=). The sources are made here; the engine's grid follower puts their steps on
// the sample clock.
#include "app/AppLifeCycle.h"
#include "app/Application.h"
#include "app/SongModeSwitch.h"
#include "audio/SampleClock.h"
#include "editor/ui/FrmStepLoom.h"
#include "engine/Engine.h"
#include "files/SettingsStore.h"
#include "midi/LinkGrid.h"
#include "song/SongPlayer.h"
#include "song/ui/FrmSong.h"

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
    if (const auto s = syncFromWord(std::string_view(saved.constData(), saved.size())))
        source = *s;
    // --sync= chooses for this run only; the saved choice stays.
    if (options.sync) source = *options.sync;
    chooseSync(source, false);
}

std::unique_ptr<OutsideGrid> Application::makeOutsideGrid(SyncSource source, QString& why) {
    switch (source) {
    case SyncSource::Link:
        return std::make_unique<LinkGrid>(*clock, engine->transport.tempo());
    case SyncSource::Jack:
    case SyncSource::MidiClock:
        why = menuText(source) + QStringLiteral(": not available");
        return nullptr;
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
    outsideGrid = makeOutsideGrid(source, status);
    if (outsideGrid && !outsideGrid->start()) {
        status = menuText(source) + QStringLiteral(": could not start");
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
    window->showSync(source, status, jackTimebaseMaster);
}

void Application::endSync() {
    if (!outsideGrid) return;
    // The follower lets go of the source (waiting out a buffer using it) before it goes.
    engine->grid.follow(nullptr);
    outsideGrid->stop();
    link = nullptr;
    outsideGrid.reset();
}

void Application::syncChosen(SyncSource source) { chooseSync(source, true); }

void Application::beJackTimebaseMaster(bool on) {
    jackTimebaseMaster = on;
    life->settings().SaveSetting(TimebaseMasterSetting,
                                 on ? QStringLiteral("1") : QStringLiteral("0"));
}

void Application::outsideTransportChanged(bool rolling) {
    FrmSong* song = songMode ? songMode->songWindow() : nullptr;
    if (!song) return;
    if (rolling && !songPlayer->playing())
        song->PlaySong(false, 0);
    else if (!rolling && songPlayer->playing())
        song->pressStop();
}

void Application::followLinkSession() {
    if (!link || !engine) return;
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
