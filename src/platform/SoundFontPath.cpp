/*
 * Picks a SoundFont file: the requested path if it names a regular file, otherwise the first of a
 * fixed list of system paths that does, otherwise an empty string.
 */
#include "platform/SoundFontPath.h"

#include <filesystem>
#include <system_error>

namespace steploom {

namespace {
bool isFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload returns false on errors such as a missing path instead of throwing.
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}
} // namespace

const std::vector<std::string>& DefaultSoundFonts() {
    static const std::vector<std::string> paths = {
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
    };
    return paths;
}

std::string FindSoundFont(const std::string& requested) {
    if (isFile(requested))
        return requested;
    for (const std::string& path : DefaultSoundFonts())
        if (isFile(path))
            return path;
    return {};
}

} // namespace steploom
