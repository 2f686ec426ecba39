// What the engine asks of the windows, on the UI thread. The sequencers' requests (marked
// "mailbox") are posted by the ticks on the audio thread and carried out when the UI thread
// drains the engine's mailbox (Engine::drainMailbox). The default does nothing, so core tests
// and headless commands need no windows.
#pragma once

#include <string>

namespace steploom {

enum class MuteKind { Kit, Synth, Wave };

class EngineListener {
public:
    virtual ~EngineListener() = default;

    // (mailbox) A play range moved on: show pattern `pattern` without recomputing the
    // play-range label.
    virtual void rangePatternReached(int /*pattern*/) {}
    // (mailbox) Cursor follow: set the step selector to `step`.
    virtual void stepCursorRequested(int /*step*/) {}
    // (mailbox) The song player reached song entry `entry`.
    virtual void songEntryReached(int /*entry*/) {}
    // (mailbox) The song player finished a song that does not loop.
    virtual void songStopRequested() {}

    // (mailbox) The outside transport the sequencers follow started (true) or stopped (false):
    // start or stop the sequencer of the mode shown (Transport::playFromOutside, the song).
    virtual void outsideTransportChanged(bool /*rolling*/) {}
    // (UI thread) The displayed pattern changed (RefreshPattern).
    virtual void patternShown(int /*pattern*/) {}
    // (UI thread) The transport's buttons or labels changed.
    virtual void transportChanged() {}
    // (UI thread) A track setting changed: show its value.
    virtual void trackSettingChanged() {}
    // (UI thread) Move the keyboard focus to the kit grid.
    virtual void focusKitGrid() {}
    // (UI thread) Hide the main window's pop-up lists.
    virtual void hidePopupLists() {}
    // (UI thread) Let the UI process pending messages once.
    virtual void processPendingEvents() {}
};

} // namespace steploom
