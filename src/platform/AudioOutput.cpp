#include "platform/AudioOutput.h"

#include "platform/NullAudioOutput.h"
#include "platform/RtAudioOutput.h"
#include "platform/WavFileAudioOutput.h"

namespace steploom {

std::unique_ptr<AudioOutput> makeAudioOutput(const std::string& choice) {
    if (choice == "auto")
        return std::make_unique<RtAudioOutput>();
    if (choice == "null")
        return std::make_unique<NullAudioOutput>();
    const std::string wav = "wav:";
    if (choice.size() > wav.size() && choice.compare(0, wav.size(), wav) == 0)
        return std::make_unique<WavFileAudioOutput>(choice.substr(wav.size()));
    return nullptr;
}

} // namespace steploom
