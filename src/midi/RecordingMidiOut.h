// A MIDI output for tests: records every word with its time stamp and the thread-safe order
// in which it arrived. Any thread may send; read the log once the senders are done.
#pragma once

#include "midi/MidiOut.h"

#include <mutex>
#include <vector>

namespace steploom {

class RecordingMidiOut final : public MidiOut {
public:
    struct Entry {
        std::uint32_t word; // 0 for a reset
        Nanos when;
        bool reset;
    };

    // The log may outlive the device (the engine owns the device once attached).
    struct Log {
        std::mutex mutex;
        std::vector<Entry> entries;
        std::vector<Entry> snapshot() {
            std::lock_guard lock(mutex);
            return entries;
        }
        void clear() {
            std::lock_guard lock(mutex);
            entries.clear();
        }
    };

    explicit RecordingMidiOut(std::shared_ptr<Log> log) : log(std::move(log)) {}

    void shortMsg(std::uint32_t word, Nanos when) override {
        std::lock_guard lock(log->mutex);
        log->entries.push_back({word, when, false});
    }
    void reset(Nanos when) override {
        std::lock_guard lock(log->mutex);
        log->entries.push_back({0, when, true});
    }

private:
    std::shared_ptr<Log> log;
};

// A device list for tests: named devices that record into one shared log; devices whose index
// is in `failing` refuse to open.
class FakeMidiDevices final : public MidiDevices {
public:
    std::vector<std::string> names;
    std::vector<int> failing;
    std::shared_ptr<RecordingMidiOut::Log> log = std::make_shared<RecordingMidiOut::Log>();
    std::vector<int> opened; // devices opened, in order

    int count() override { return static_cast<int>(names.size()); }
    std::string name(int device) override {
        return device >= 0 && device < count() ? names[device] : std::string();
    }
    std::unique_ptr<MidiOut> open(int device) override {
        opened.push_back(device);
        for (int f : failing)
            if (f == device)
                return nullptr;
        if (device < -1 || device >= count())
            return nullptr;
        return std::make_unique<RecordingMidiOut>(log);
    }
};

} // namespace steploom
