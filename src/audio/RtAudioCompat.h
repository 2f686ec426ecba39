// The one place where RtAudio 5 and RtAudio 6 differ for the program. RtAudio 5 throws
// RtAudioError, numbers devices 0..getDeviceCount()-1 and reports stream errors through a plain
// function given to openStream(); RtAudio 6 returns RtAudioErrorType codes, names devices by id
// (getDeviceIds()) and reports errors through a callback set on the RtAudio object. The build
// defines STEPLOOM_RTAUDIO6 when the installed RtAudio is version 6 or later.
// Every function here turns a failure into a text (empty on success) and never throws.
// UI thread (the callers open, start and stop their streams there).
#pragma once

#include <RtAudio.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace steploom::rtaudio {

// An RtAudio on `which`, or nullptr with the reason in `why` (not built in, no device).
std::unique_ptr<RtAudio> open(RtAudio::Api which, std::string& why);

// The ids of the devices `audio` lists (getDeviceInfo takes them).
std::vector<unsigned> deviceIds(RtAudio& audio);

// The device's description; false when it cannot be probed.
bool deviceInfo(RtAudio& audio, unsigned id, RtAudio::DeviceInfo& info);

// The rate a device plays best: its preferred rate when it names one, else 48000 or 44100 when
// it lists them, else `fallback`.
unsigned preferredRate(const RtAudio::DeviceInfo& info, unsigned fallback);

// Opens a stream. A fatal error reported later while it runs sets `*failedFlag` (when given);
// warnings are ignored. Returns the reason on failure.
std::string openStream(RtAudio& audio, RtAudio::StreamParameters* output,
                       RtAudio::StreamParameters* input, RtAudioFormat format, unsigned rate,
                       unsigned* bufferFrames, RtAudioCallback callback, void* user,
                       RtAudio::StreamOptions* options, std::atomic<bool>* failedFlag);
std::string startStream(RtAudio& audio);
// Stops (when running) and closes (when open) the stream; quiet about failures.
void closeStream(RtAudio& audio);
void stopStream(RtAudio& audio);

} // namespace steploom::rtaudio
