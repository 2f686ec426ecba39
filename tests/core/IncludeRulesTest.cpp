// The layer order of the source folders, read from the includes themselves: what the
// libraries' include roots cannot express (Qt Widgets and Qt Gui only in the windows and the
// process; the windows among themselves) and, as a second guard, the whole folder graph.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each folder may include besides itself: every folder below it.
const std::map<std::string, std::set<std::string>>& mayInclude() {
    // The table is built once, on the first call, by a lambda that runs immediately into a
    // function-local static. Every later call returns the same map.
    static const std::map<std::string, std::set<std::string>> rules = [] {
        std::map<std::string, std::set<std::string>> r;
        r["system"] = {};
        r["audio"] = {"system"};
        r["midi"] = {"audio", "system"};
        r["engine"] = {"midi", "audio", "system"};
        r["files"] = {"engine", "midi", "audio", "system"};
        r["song"] = {"engine", "midi", "audio", "system"};
        r["editor"] = {"files", "engine", "midi", "audio", "system"};
        r["piano"] = {"song", "files", "engine", "midi", "audio", "system"};
        // "controls" may include nothing outside itself. It still needs its entry, because the
        // folder test asserts that every including file's folder is a key here.
        r["controls"] = {};
        r["editor/ui"] = {"controls", "editor", "files", "engine", "midi", "audio", "system"};
        r["song/ui"] = {"controls", "song", "files", "engine", "midi", "audio", "system"};
        r["piano/ui"] = {"controls", "piano", "song", "files", "engine", "midi", "audio", "system"};
        r["app"] = {"editor/ui", "song/ui", "piano/ui", "controls", "editor", "song", "piano",
                    "files", "engine", "midi", "audio", "system"};
        return r;
    }();
    return rules;
}

// "editor/ui/FrmStepLoom.h" -> "editor/ui"; "engine/Cells.h" -> "engine".
std::string folderOf(const std::string& path) {
    // A path with no slash has no folder and yields an empty string. For example, "Prompts.h"
    // gives "".
    const auto slash = path.find('/');
    if (slash == std::string::npos) return {};
    const std::string first = path.substr(0, slash);
    // Only a second component of exactly "ui" followed by a slash counts. "song/ui/X.h" gives
    // "song/ui", while "song/uiX.h" and "song/ui.h" give "song".
    if (path.compare(slash + 1, 3, "ui/") == 0) return first + "/ui";
    return first;
}

struct Include {
    std::string file;
    int line;
    std::string target;
};

// Walks every .h and .cpp file under src. Each record holds the file path relative to src with
// forward slashes, the 1-based line number, and the first capture group of the pattern.
std::vector<Include> includesUnder(const fs::path& src, const std::regex& pattern) {
    std::vector<Include> found;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        std::ifstream in(entry.path());
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            std::smatch m;
            // Only the first match on a line is taken, so each line adds at most one include.
            if (std::regex_search(text, m, pattern))
                found.push_back({fs::relative(entry.path(), src).generic_string(), number, m[1]});
        }
    }
    return found;
}

TEST(IncludeRules, FoldersIncludeOnlyFoldersBelowThem) {
    const fs::path src = STEPLOOM_SOURCE_DIR;
    // Only quoted includes are checked. Angle-bracket headers fall outside this layer rule.
    const auto includes = includesUnder(src, std::regex(R"re(^\s*#\s*include\s+"([^"]+)")re"));
    // Guards against a wrong or empty source folder. Without it, finding no includes would let the
    // test pass with nothing checked.
    ASSERT_GT(includes.size(), 500u);
    for (const Include& inc : includes) {
        const std::string from = folderOf(inc.file);
        const std::string to = folderOf(inc.target);
        // A file lying directly in src has an empty folder, which is not a key, so the test stops
        // there.
        ASSERT_TRUE(mayInclude().count(from)) << inc.file << " is in no known folder";
        // Includes without a folder, or within the including file's own folder, are always
        // allowed.
        if (to.empty() || to == from) continue;
        EXPECT_TRUE(mayInclude().at(from).count(to))
            << inc.file << ":" << inc.line << " includes " << inc.target << " (" << from
            << " may not include " << to << ")";
    }
}

TEST(IncludeRules, NoWidgetsBelowTheWindows) {
    const fs::path src = STEPLOOM_SOURCE_DIR;
    // The Qt modules that draw, by module folder or by the class headers the code uses.
    const auto includes = includesUnder(
        src, std::regex(R"(^\s*#\s*include\s+<((QtWidgets|QtGui)/\w+|Q(Widget|Application|Painter|Dialog|MessageBox|MainWindow|Label|PushButton|Action|Menu|Pixmap|Image|Color|Font|KeyEvent|MouseEvent|GuiApplication|Screen|Window)\w*)>)"));
    const std::set<std::string> drawing = {"controls", "editor/ui", "song/ui", "piano/ui", "app"};
    for (const Include& inc : includes) {
        // Only the including file's folder is checked. Any matched Qt drawing header outside these
        // five folders fails.
        EXPECT_TRUE(drawing.count(folderOf(inc.file)))
            << inc.file << ":" << inc.line << " includes <" << inc.target
            << ">, which only the windows and the process may use";
    }
}

} // namespace
