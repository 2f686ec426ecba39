// The file dialogs' current folder and ShowFileDialog, through which every command asks for a
// file name. The folder starts every dialog and follows each file the user chooses; a
// compressed save or open makes the dialogs' fall-back folder (DialogFolder: the user's Music
// folder's "StepLoom") current again, and the folder is kept between runs as "Folder" of
// "Last Folder". The
// process's working directory is never changed, so relative paths given on the command line
// keep their meaning. UI thread (and tests).
#pragma once

#include "system/Prompts.h"

#include <QString>

namespace steploom {

enum class FileDialogKind;

// The folder the next file dialog starts in: DialogFolder() until one is set. Ends in '/'.
QString CurrentFolder();
// Makes `folder` current; an empty text goes back to DialogFolder().
void SetCurrentFolder(const QString& folder);
// The folder holding `path` becomes current (nothing for an empty path).
void FollowChosenFile(const QString& path);

// Shows the dialog of `kind` through `prompts` (making the fall-back folder first when the
// dialog starts there); when it returned a file, that file's folder becomes current.
FileDialogResult ShowFileDialog(Prompts& prompts, FileDialogKind kind);

} // namespace steploom
