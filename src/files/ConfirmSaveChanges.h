// The save-changes question that New, Open, a recent entry, a dropped project and Exit ask
// while the project is modified. UI thread only.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

namespace steploom {

class ProjectIdentity;
class Prompts;

// "Save changes to TITLE?" for a saved project, "Save changes to Untitled.slf?" otherwise.
QString SaveChangesQuestion(const ProjectIdentity& identity);
// "Tonnika - StepLoom - Save Changes?"
QString SaveChangesTitle();

// Asks the question with Yes, No and Cancel and the question icon. Cancel: false. No: clears
// `modified`, true. Yes: runs `save` when the project has a path, else `saveAs`, and returns
// what it returns (SaveSucceeded), so a failed or cancelled save abandons the caller's command.
bool ConfirmSaveChanges(const ProjectIdentity& identity, std::atomic<std::int16_t>& modified,
                        Prompts& prompts, const std::function<bool()>& save,
                        const std::function<bool()>& saveAs);

} // namespace steploom
