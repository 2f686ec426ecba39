/*
 * Maps the --audio option text to an output object; the tests run in order, the first match wins,
 * and any other text returns null.
 */
#include "platform/AudioOutput.h"

#include "platform/NullAudioOutput.h"
#include "platform/RtAudioOutput.h"
#include "platform/WavFileAudioOutput.h"

namespace steploom {

std::unique_ptr<AudioOutput> makeAudioOutput(const std::string& choice, int bufferFrames) {
    using Server = RtAudioOutput::Server;
    if (choice == "auto")
        return std::make_unique<RtAudioOutput>(Server::Auto, "", bufferFrames);
    if (choice == "jack")
        return std::make_unique<RtAudioOutput>(Server::Jack, "", bufferFrames);
    if (choice == "pulse")
        return std::make_unique<RtAudioOutput>(Server::Pulse, "", bufferFrames);
    if (choice == "alsa")
        return std::make_unique<RtAudioOutput>(Server::Alsa, "", bufferFrames);
    // "alsa:" needs at least one device character after the colon; "alsa:" alone matches nothing
    // and ends in nullptr.
    if (choice.rfind("alsa:", 0) == 0 && choice.size() > 5)
        return std::make_unique<RtAudioOutput>(Server::Alsa, choice.substr(5), bufferFrames);
    if (choice == "null")
        return std::make_unique<NullAudioOutput>(bufferFrames);
    const std::string wav = "wav:";
    // The same rule applies to the file name: a bare "wav:" falls through to nullptr.
    if (choice.size() > wav.size() && choice.compare(0, wav.size(), wav) == 0)
        return std::make_unique<WavFileAudioOutput>(choice.substr(wav.size()), bufferFrames);
    return nullptr;
}

} // namespace steploom
