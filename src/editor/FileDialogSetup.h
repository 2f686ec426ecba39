// What a file dialog of a given FileDialogKind shows: open or save, the filter pairs (label,
// patterns separated by ';') in order, the initially selected pair, the default extension and
// the title. The windows build their dialogs from it; nothing here shows a dialog.
// Plain data, any thread.
#pragma once

#include "files/FileDialogKind.h"

#include <string>
#include <utility>
#include <vector>

namespace steploom {

struct FileDialogSetup {
    static constexpr const char* TitlePrefix = "Tonnika - StepLoom";

    FileDialogKind kind;
    bool save; // save dialogs ask before overwriting; open dialogs need an existing file
    std::vector<std::pair<std::string, std::string>> filters; // label, "*.slf;*.slz"
    int initialFilter;            // index into filters; kind 6 follows the piano window's choice
    std::string defaultExtension; // ".slz", empty when none
    std::string title;

    static FileDialogSetup For(FileDialogKind kind);

    // A filter as Qt's file dialogs parse it: the label's own parenthesised pattern list is
    // replaced by the patterns separated by blanks ("Step Loom Files (*.slf *.slz)").
    static std::string QtNameFilter(const std::pair<std::string, std::string>& filter);
};

} // namespace steploom
