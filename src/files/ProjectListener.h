// What the project code tells the main window: the window's own state that follows a reset, a
// load or a sample change. Every method has an empty default, so tests and headless commands
// need no window.
// UI thread.
#pragma once

namespace steploom {

class ProjectListener {
public:
    virtual ~ProjectListener() = default;

    // The project was reset: bring the window's editing state to New (synth channel and step
    // selectors 0, note length 1.00, the note-grid labels emptied, the pattern list emptied,
    // the panels repainted).
    virtual void projectReset() {}

    // A project load selected the 4/4, 3/4 or 2/4 option (PatternLastStep 15, 11 or 7).
    virtual void beatLengthSelected(int /*lastStep*/) {}

    // A load replaced the pattern descriptions: the pattern list is emptied and refilled.
    virtual void descriptionsChanged() {}

    // A whole project was read in (Open, the command line, a recovered project): what it holds
    // is the new starting point of the undo history.
    virtual void projectLoaded() {}

    // A wave slot's name or path changed (load, delete, project load).
    virtual void waveSlotChanged(int /*slot*/) {}
};

} // namespace steploom
