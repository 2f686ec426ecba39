/*
 * Produces, for each FileDialogKind, the fixed dialog description (open or save, filters, initial
 * filter, default extension, title) and converts a filter pair into the form Qt's name filters
 * expect. Callers take the struct from For() and pass each filter through QtNameFilter() when
 * building a Qt dialog.
 */
#include "editor/FileDialogSetup.h"

namespace steploom {

namespace {

std::string titled(const char* suffix) {
    // Every title built here starts with TitlePrefix, so "Tonnika - StepLoom - Open" for the Open
    // case.
    return std::string(FileDialogSetup::TitlePrefix) + suffix;
}

} // namespace

FileDialogSetup FileDialogSetup::For(FileDialogKind kind) {
    using K = FileDialogKind;
    // Each return fills the struct in field order: kind, save flag, filters, initial filter index,
    // default extension, title. Every kind starts on filter 0.
    switch (kind) {
    case K::OpenProject:
        return {kind,
                false,
                {{"Tonnika - Step Loom Files (*.slf,*.slz,*.sng)", "*.slf;*.slz;*.sng"},
                 {"Step Loom Files (*.slf,*.slz)", "*.slf;*.slz"},
                 {"Step Loom File (*.slf)", "*.slf"},
                 {"Step Loom Compressed File (*.slz)", "*.slz"},
                 {"Tonnika Song File (*.sng)", "*.sng"}},
                0,
                "",
                titled(" - Open")};
    case K::SaveProjectAs:
        return {
            kind,
            true,
            {{"Step Loom Compressed File (*.slz)", "*.slz"}, {"Step Loom File (*.slf)", "*.slf"}},
            0,
            ".slz",
            titled(" - Save As")};
    case K::ImportSample:
        // The second type shows every kind of sample file a slot decodes.
        return {
            kind,
            false,
            {{"Wave File (*.wav)", "*.wav"},
             {"Sample Files (*.wav;*.flac;*.ogg;*.aif;*.aiff)", "*.wav;*.flac;*.ogg;*.aif;*.aiff"}},
            0,
            "",
            titled(" - Import Wave Sample")};
    case K::SaveRecording:
        return {kind, true,   {{"Wave File (*.wav)", "*.wav"}},
                0,    ".wav", titled(" - Save Recording As")};
    case K::OpenPianoSong:
        return {kind, false, {{"Tonnika Song File (*.sng)", "*.sng"}}, 0, "", titled(" - Open")};
    case K::SavePianoSong:
        return {
            kind, true,   {{"Tonnika Song File (*.sng)", "*.sng"}, {"Midi File (*.mid)", "*.mid"}},
            0,    ".sng", titled(" - Save As")};
    case K::ExportMidi:
        // The second type is the multi-track form with a tempo that other programs import.
        return {kind,
                true,
                {{"Midi File (*.mid)", "*.mid"},
                 {"Standard MIDI File for other programs (*.mid)", "*.mid"}},
                0,
                ".mid",
                titled(" - Save As")};
    case K::BackgroundPicture:
        // This and BackgroundMusic use a plain title without TitlePrefix.
        return {kind, false,  {{"Picture (*.jpg, *.bmp, *.gif)", "*.jpg;*.gif;*.bmp"}},
                0,    ".jpg", "Background Picture"};
    case K::LoadPatterns:
        return {kind,
                false,
                {{"Step Loom Files (*.slf,*.slz)", "*.slf;*.slz"},
                 {"Step Loom File (*.slf)", "*.slf"},
                 {"Step Loom Compressed File (*.slz)", "*.slz"}},
                0,
                "",
                titled(" - Load Patterns")};
    case K::BackgroundMusic:
        return {kind,
                false,
                {{"Music File (*.mp3;*.wav;*.mid;*.rmi)", "*.mp3;*.wav;*.mid;*.rmi"},
                 {"MP3 File (*.mp3)", "*.mp3"},
                 {"Wave File (*.wav)", "*.wav"},
                 {"Midi File (*.mid;*.rmi)", "*.mid;*.rmi"}},
                0,
                ".mid",
                "Open Background Music"};
    case K::ExportStandardMidi:
        return {kind, true,   {{"Standard MIDI File (*.mid)", "*.mid"}},
                0,    ".mid", titled(" - Export MIDI")};
    }
    // Reached only for a value outside the enum's cases; it falls back to the Open Project setup.
    return For(K::OpenProject);
}

// Example: {"Step Loom Files (*.slf,*.slz)", "*.slf;*.slz"} gives "Step Loom Files (*.slf *.slz)".
// A label that does not end with ')' is kept whole before the pattern list is appended.
std::string FileDialogSetup::QtNameFilter(const std::pair<std::string, std::string>& filter) {
    std::string label = filter.first;
    // rfind takes the last '(' so only the trailing pattern list is cut, not an earlier
    // parenthesis in the label.
    const auto open = label.rfind('(');
    if (open != std::string::npos && label.back() == ')') {
        label.erase(open);
        while (!label.empty() && label.back() == ' ')
            label.pop_back();
    }
    std::string patterns = filter.second;
    // Qt separates patterns with blanks, so every ';' becomes a space.
    for (char& c : patterns)
        if (c == ';') c = ' ';
    return label + " (" + patterns + ")";
}

} // namespace steploom
