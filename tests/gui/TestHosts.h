// Hosts for the window tests: each call goes to the function a test sets, or to the default
// the window has without a program.
#pragma once

#include "editor/ui/MainWindowHost.h"
#include "editor/ui/MainWindowSongMode.h"
#include "piano/ui/PianoWindowHost.h"

#include <functional>

namespace steploom {

// Each hook is optional. When one is unset, the override returns no time, no window, no file or no
// ports, accepts any MIDI input, and the void calls do nothing.
struct TestMainWindowHost final : MainWindowHost {
    std::function<std::optional<Nanos>()> heard;
    std::function<QWidget*()> makePiano;
    std::function<std::optional<QString>()> sampleFile;
    std::function<QStringList()> ports;
    std::function<bool(const QString&)> chooseInput;
    std::function<void(bool)> clockSwitch;
    std::function<void()> transport;
    std::function<void(SyncSource)> sync;
    std::function<void(bool)> timebaseMaster;

    std::optional<Nanos> heardTime() override { return heard ? heard() : std::nullopt; }
    QWidget* makePianoWindow() override { return makePiano ? makePiano() : nullptr; }
    std::optional<QString> chooseSampleFile() override {
        return sampleFile ? sampleFile() : std::nullopt;
    }
    QStringList midiInputPorts() override { return ports ? ports() : QStringList{}; }
    // When unset, every port is accepted, so choosing an input succeeds unless a test says
    // otherwise.
    bool chooseMidiInput(const QString& port) override {
        return chooseInput ? chooseInput(port) : true;
    }
    void sendMidiClock(bool on) override {
        if (clockSwitch) clockSwitch(on);
    }
    void transportChanged() override {
        if (transport) transport();
    }
    void syncChosen(SyncSource source) override {
        if (sync) sync(source);
    }
    void beJackTimebaseMaster(bool on) override {
        if (timebaseMaster) timebaseMaster(on);
    }
};

// Counts what the main window hands to song mode.
struct CountingSongMode final : MainWindowSongMode {
    // Only these three calls are counted. The other song mode calls do nothing, and
    // songToolCommand handles no command.
    int plays = 0, stops = 0, closes = 0;
    void playSong() override { ++plays; }
    void stopSong() override { ++stops; }
    void closeSongWindow() override { ++closes; }
    bool songToolCommand(int) override { return false; }
    void songEntryReached(int) override {}
    void songStopRequested() override {}
    void afterUndo() override {}
};

// Same pattern for the piano window: unset hooks do nothing.
struct TestPianoWindowHost final : PianoWindowHost {
    std::function<void(bool)> disableLock;
    std::function<void()> stopMain;
    std::function<void()> midiDevices;
    std::function<void(bool)> instrumentPicker;

    void setDisableLock(bool on) override {
        if (disableLock) disableLock(on);
    }
    void stopMainPlayback() override {
        if (stopMain) stopMain();
    }
    void openMidiDevices() override {
        if (midiDevices) midiDevices();
    }
    // Returns whether a hook is set: false without one, and true after calling it with alternate.
    bool openInstrumentPicker(bool alternate) override {
        if (!instrumentPicker) return false;
        instrumentPicker(alternate);
        return true;
    }
};

// Gives `window` the host for the guard's life (a test's scope, also when a check fails).
template <class Window, class Host> struct ScopedHost {
    // Installs the host on construction and resets it to nullptr on destruction, so the window
    // never keeps a pointer to a host that dies with the test. Copying is deleted so that only one
    // guard clears it.
    ScopedHost(Window& w, Host& host) : window(w) { window.setHost(&host); }
    ~ScopedHost() { window.setHost(nullptr); }
    ScopedHost(const ScopedHost&) = delete;
    ScopedHost& operator=(const ScopedHost&) = delete;
    // Referenced, not owned, so the window must outlive the guard.
    Window& window;
};

template <class Window> struct ScopedSongMode {
    // Works like ScopedHost, but for song mode: installed on construction and reset to nullptr on
    // destruction.
    ScopedSongMode(Window& w, MainWindowSongMode& songMode) : window(w) {
        window.setSongMode(&songMode);
    }
    ~ScopedSongMode() { window.setSongMode(nullptr); }
    ScopedSongMode(const ScopedSongMode&) = delete;
    ScopedSongMode& operator=(const ScopedSongMode&) = delete;
    Window& window;
};

} // namespace steploom
