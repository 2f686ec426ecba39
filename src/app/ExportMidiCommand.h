// File > "Export MIDI..." of the main window: the song as the Standard MIDI File other music
// programs import best (the form `steploom export-midi --standard` writes), to a file the user
// chooses. The song window's Save MIDI keeps its own form. UI thread only.
#pragma once

namespace steploom {

class Engine;
class Prompts;

// Asks for the file (the dialog of FileDialogKind::ExportStandardMidi) and writes it. An empty
// song is reported as "Nothing to save." without a dialog; a file that cannot be written is
// reported by name and leaves nothing behind. True when the file was written.
bool ExportStandardMidi(const Engine& engine, Prompts& prompts);

} // namespace steploom
