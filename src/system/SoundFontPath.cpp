/*
 * FindSoundFont checks the requested path, then each default in order, keeping the first that is a
 * regular file. SoundFontNotice then explains that choice and whether loading worked.
 */
#include "system/SoundFontPath.h"

#include <filesystem>
#include <system_error>

namespace steploom {

namespace {
bool isFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports an unreadable or missing path as false instead of throwing.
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

std::string SoundFontNotice(const std::string& requested, const std::string& chosen, bool loaded) {
    std::string notice;
    if (!requested.empty() && chosen != requested)
        notice += "The SoundFont " + requested + " was not found.\n";
    // Example: if "x.sf2" is missing and FluidR3 is chosen and loads, the notice has the not-found
    // line followed by the line naming FluidR3.
    if (chosen.empty())
        notice += "No General MIDI SoundFont is installed: the built-in synth stays silent "
                  "(install fluid-soundfont-gm, or name one with --soundfont=FILE).";
    else if (!loaded)
        notice += "The SoundFont " + chosen +
                  " is damaged or not a SoundFont: the built-in synth stays silent.";
    else if (!notice.empty())
        notice += "The built-in synth uses " + chosen + ".";
    return notice;
}

} // namespace steploom
