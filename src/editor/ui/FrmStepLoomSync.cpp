// FrmStepLoom: the "Sync" submenu of the Midi Devices menu and what the window shows of an
// outside beat grid: its tempo in the tempo box (rounded) while the sequencers follow it, a
// tempo outside 40..240 BPM and the number of Link peers in the status line, polled from a UI
// timer (never from the audio thread). The outside transport's start and stop reach the window
// through the engine's mailbox.
#include "controls/Spinner.h"
#include "controls/ValueLabel.h"
#include "editor/ui/FrmStepLoom.h"
#include "editor/ui/MainWindowHost.h"
#include "editor/ui/MainWindowSongMode.h"
#include "engine/Engine.h"

#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace steploom {

namespace {
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

void FrmStepLoom::buildSyncMenu() {
    mnuSync = mnuMidiDevices->addMenu(QStringLiteral("Sync"));
    mnuSync->setObjectName(QStringLiteral("mnuSync"));
    auto* group = new QActionGroup(mnuSync);
    group->setExclusive(true);
    for (std::size_t i = 0; i < AllSyncSources.size(); ++i) {
        const SyncSource source = AllSyncSources[i];
        QAction* a = mnuSync->addAction(qs(syncMenuText(source)));
        a->setCheckable(true);
        a->setChecked(source == SyncSource::None);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, source] {
            if (source == shownSync) return;
            shownSync = source;
            mnuJackMaster->setEnabled(source == SyncSource::Jack);
            if (host) host->syncChosen(source);
        });
        mnuSyncItems[i] = a;
    }
    mnuSync->addSeparator();
    mnuJackMaster = mnuSync->addAction(QStringLiteral("Be JACK Timebase Master"));
    mnuJackMaster->setCheckable(true);
    mnuJackMaster->setEnabled(false);
    connect(mnuJackMaster, &QAction::triggered, this, [this](bool on) {
        if (host) host->beJackTimebaseMaster(on);
    });
    tmrOutsideGrid.setInterval(250);
    connect(&tmrOutsideGrid, &QTimer::timeout, this, [this] { pollOutsideGrid(); });
}

void FrmStepLoom::showSync(SyncSource source, const QString& status, bool timebaseMaster) {
    shownSync = source;
    for (std::size_t i = 0; i < AllSyncSources.size(); ++i)
        mnuSyncItems[i]->setChecked(AllSyncSources[i] == source);
    mnuJackMaster->setEnabled(source == SyncSource::Jack);
    mnuJackMaster->setChecked(timebaseMaster);
    syncMessage = status;
    if (source == SyncSource::None) {
        tmrOutsideGrid.stop();
        if (showingOutsideTempo) {
            showingOutsideTempo = false;
            transportChanged();
        }
        setSyncStatus(status);
        return;
    }
    tmrOutsideGrid.start();
    pollOutsideGrid();
}

QString FrmStepLoom::syncStatusText() const {
    return lblSync ? lblSync->text() : QString();
}

void FrmStepLoom::setSyncStatus(const QString& text) {
    // The sync label joins the status line once there is something to say.
    if (!lblSync) {
        if (text.isEmpty()) return;
        lblSync = new QLabel(this);
        lblSync->setObjectName(QStringLiteral("lblSync"));
        statusBar()->addWidget(lblSync, 1);
    }
    lblSync->setText(text);
}

void FrmStepLoom::pollOutsideGrid() {
    const OutsideGrid* grid = engine.grid.grid();
    QStringList parts;
    if (!syncMessage.isEmpty()) parts << syncMessage;
    const double bpm = grid != nullptr && engine.grid.following() ? grid->displayTempo() : 0;
    if (bpm > 0) {
        const long shown = std::lround(bpm);
        LblTempo->setText(QStringLiteral("Tempo %1").arg(shown, 3, 10, QLatin1Char('0')));
        VsbTempo->showValue(static_cast<int>(
            std::clamp<long>(shown, Transport::TempoMin, Transport::TempoMax)));
        showingOutsideTempo = true;
        if (shown < Transport::TempoMin || shown > Transport::TempoMax)
            parts << QStringLiteral("Following %1 BPM (outside 40-240)").arg(shown);
    } else if (showingOutsideTempo) {
        // The grid went quiet: the project's own tempo again.
        showingOutsideTempo = false;
        transportChanged();
    }
    if (grid != nullptr && grid->peers() >= 0) {
        const int n = grid->peers();
        parts << (n == 1 ? QStringLiteral("1 peer") : QStringLiteral("%1 peers").arg(n));
    }
    setSyncStatus(parts.join(QStringLiteral("  |  ")));
}

void FrmStepLoom::outsideTransportChanged(bool rolling) {
    if (songModeTarget) {
        if (host) host->outsideTransportChanged(rolling);
        return;
    }
    if (rolling)
        engine.transport.playFromOutside();
    else
        stop();
}

} // namespace steploom
