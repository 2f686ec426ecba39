// An output that writes the mix to a WAV file (PCM 16-bit stereo at the clock's rate), paced in
// real time like a sound card (--audio=wav:FILE). The file is begun by start() under a private
// name beside FILE and takes its name, complete, at stop() or the destructor. UI thread; the file
// is written on the output's own thread.
#pragma once

#include "audio/PacedAudioOutput.h"
#include "audio/WavWriter.h"

#include <string>

namespace steploom {

class WavFileAudioOutput final : public PacedAudioOutput {
public:
    explicit WavFileAudioOutput(std::string path, int bufferFrames = DefaultBufferFrames)
        : PacedAudioOutput(bufferFrames), path(std::move(path)) {}
    ~WavFileAudioOutput() override;
    std::string kind() const override { return "wav"; }

    const std::string& filePath() const { return path; }

protected:
    bool prepare() override {
        writer.setSampleRate(sampleRate()); // the clock's rate, set by start()
        return writer.open(path);
    }
    void consume(const float* interleavedStereo, int frames) override {
        writer.write(interleavedStereo, frames);
    }
    void finished() override { writer.finish(); }

private:
    std::string path;
    WavWriter writer;
};

} // namespace steploom
