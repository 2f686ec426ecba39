// The save-changes question that New, Open, a recent entry, a dropped project and Exit ask
// while the project is modified. UI thread only.
#pragma once

#include <QString>

#include <functional>

namespace steploom {

class ProjectIdentity;
class Prompts;

// "Save changes to TITLE?" for a saved project, "Save changes to Untitled.slf?" otherwise.
QString SaveChangesQuestion(const ProjectIdentity& identity);
// "Tonnika - StepLoom - Save Changes?"
QString SaveChangesTitle();

// Asks the question with Yes, No and Cancel and the question icon. Cancel: false. No: true,
// and Modified stays: the caller's command may still not happen (a cancelled dialog, a file
// that cannot be read), and until a project replaces this one its edits must still be asked
// about. Yes: runs `save` when the project has a path, else `saveAs`, and returns what it
// returns (SaveSucceeded), so a failed or cancelled save abandons the caller's command.
bool ConfirmSaveChanges(const ProjectIdentity& identity, Prompts& prompts,
                        const std::function<bool()>& save, const std::function<bool()>& saveAs);

} // namespace steploom
