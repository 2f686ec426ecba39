// Edits from the UI thread while the sequencer plays on the real timer thread. Run under
// ThreadSanitizer this proves the shared words are free of data races.
#include "engine/Engine.h"
#include "platform/RealTimerService.h"
#include "platform/RecordingMidiOut.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace steploom;

namespace {

// Thread-safe buffers that only count what they are asked to do.
class CountingBuffers final : public SoundBuffers {
public:
    std::atomic<int> plays{0};
    bool load(int, const PcmSound&) override { return true; }
    void release(int) override {}
    bool hasBuffer(int) const override { return true; }
    void stop(int, Nanos) override {}
    void rewind(int, Nanos) override {}
    void play(int, Nanos) override { plays++; }
    void setVolume(int, int) override {}
    void setFrequency(int, int) override {}
};

struct CountingListener : EngineListener {
    std::atomic<int> ranges{0};
    void rangePatternReached(int) override { ranges++; }
};

} // namespace

TEST(Concurrency, EditingCellsMutesAndTempoWhileThePatternPlays) {
    RealTimerService timers;
    CountingBuffers buffers;
    Engine engine(timers, buffers);
    CountingListener listener;
    engine.setListener(&listener);
    auto log = std::make_shared<RecordingMidiOut::Log>();
    engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
    engine.transport.setTempo(240);
    engine.transport.setPlayRangeLength(2);
    engine.setPatternLastStep(7);
    engine.transport.play();

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    int i = 0;
    while (std::chrono::steady_clock::now() < end) {
        const int row = i % 32, t = i % 8;
        MakeKitCell(engine.store.KitCells[row][t], 35 + i % 40, i % 128);
        MakeSynthCell(engine.store.SynthCells[row][t], t, i % 128, 100);
        storeWord(engine.store.SynthCells[row][t].length, 0.25f + (i % 4));
        storeWord(engine.store.WaveTriggers[row][t], static_cast<WaveCell>(i % 2 ? -1 : 0));
        engine.mixer.setMute(static_cast<MuteKind>(i % 3), t, i % 5 == 0);
        engine.mixer.setSynthProgram(t, i % 128);
        engine.mixer.setKitVolume(t, i % 128);
        if (i % 50 == 0)
            engine.transport.setTempo(200 + i % 40);
        if (i % 200 == 0) // swap the device under the senders
            engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
        ++i;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    engine.transport.stop();
    EXPECT_FALSE(engine.transport.playing());
    EXPECT_GT(log->snapshot().size(), 20u);
    EXPECT_GT(listener.ranges.load(), 0);
}
