// Keeps time when the sound device dies (unplugged, server gone or restarted, JACK shutting the
// client down) and brings the sound back when the device returns. check() stops a failed
// output and hands the clock to the null output, which carries on from the same frame, so the
// sequencer never stops or jumps; then every two seconds it tries a new output of the same
// device kind. Once one starts, it takes the clock over from the null output's frame: the sound
// resumes on the grid. Each change is also told on stderr.
// UI thread (the program checks about every 16 ms).
#pragma once

#include "audio/AudioOutput.h"
#include "audio/FrameTime.h"

#include <functional>
#include <memory>
#include <string>

namespace steploom {

class SampleClock;

class AudioOutputWatch {
public:
    // The text shown once when the device has died.
    static constexpr const char* DeviceLostText =
        "The sound device stopped working. Tonnika keeps playing in time without sound and "
        "tries the device again every two seconds.";
    // The text shown once when it is back.
    static constexpr const char* DeviceBackText =
        "The sound device is back. Tonnika plays through it again, in time.";
    static constexpr Nanos RetryInterval = 2 * NanosPerSecond;

    enum class Change { None, Lost, Back };

    // `now` is the monotonic clock the retries are timed on (tests give their own).
    AudioOutputWatch(std::unique_ptr<AudioOutput>& output, SampleClock& clock, int bufferFrames,
                     std::function<Nanos()> now = &monotonicNow)
        : output(output), clock(clock), bufferFrames(bufferFrames), now(std::move(now)) {}

    // Lost when the output had failed and the null output has taken over; Back when the device
    // has come back and plays again.
    Change check();
    // True while the null output stands in for a lost device.
    bool waitingForDevice() const { return lostKind != nullptr; }
    // Called (on the calling thread of check()) just before a lost output is stopped to be
    // replaced by the null output, for whatever holds on to it (a JACK client's transport or
    // timebase hooks). Nothing holds the null output, which a returning device replaces.
    void setBeforeReplace(std::function<void()> f) { beforeReplace = std::move(f); }

private:
    bool tryAgain();

    std::unique_ptr<AudioOutput>& output;
    SampleClock& clock;
    const int bufferFrames;
    std::function<Nanos()> now;
    std::function<void()> beforeReplace;
    std::unique_ptr<AudioOutput> lostKind; // makes new outputs of the lost device's kind
    std::string lastTrouble;
    Nanos nextTry = 0;
};

} // namespace steploom
