// ResetProject: the whole project back to a new, untitled one. New runs it after the
// save-changes question, the main window once when it loads, and every full load of a project
// file before the file's contents are assigned, so whatever a file does not hold is at its New
// state afterwards. The caller stops playback first. UI thread.
#pragma once

namespace steploom {

class Engine;
class ProjectIdentity;
class ProjectListener;

// Song loop start 0, untitled identity, pattern 1 shown, tempo 120 (ArmedMilliseconds 125),
// the track settings at their defaults through the TrackMixer (cells, program changes and
// buffers follow; mutes off), wave controls disabled while the samples stay loaded, the store
// cleared (lengths 1.0, default descriptions, empty song), PatternStartRow and PlayRow 0,
// PatternEndRow = PatternLastStep (the beat length is kept), SaveSucceeded false, LoopSong on,
// Modified cleared. The listener resets the window's own editing state.
void ResetProject(Engine& engine, ProjectIdentity& identity, ProjectListener* listener = nullptr);

} // namespace steploom
