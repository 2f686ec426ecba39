// The kinds of file dialog the program shows; FileDialogSetup gives each one's filters,
// default extension and title. Plain data, any thread.
#pragma once

namespace steploom {

enum class FileDialogKind {
    OpenProject = 1,   // Open
    SaveProjectAs = 2, // Save As
    ImportSample = 3,  // import a sample into a wave slot
    SaveRecording = 4, // save a song recording
    OpenPianoSong = 5, // open a piano song
    SavePianoSong = 6, // save a piano song (text or MIDI)
    ExportMidi = 7,    // export the song as a MIDI file
    BackgroundPicture = 8,
    LoadPatterns = 9,
    BackgroundMusic = 10,
    ExportStandardMidi = 11, // File > Export MIDI...: the song for other music programs
};

} // namespace steploom
