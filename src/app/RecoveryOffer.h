// At the main window's first activation, after the last run's samples were reloaded (which
// clears Modified): when the last run crashed with unsaved changes (CrashGuard left a recovery
// file), the user is asked whether to restore that project. Yes restores it through the
// caller's full load; the recovery file is deleted afterwards whatever the answer, so it is
// offered once. UI thread only.
#pragma once

#include <QString>

#include <functional>

namespace steploom {

class Engine;
class ProjectFile;
class ProjectIdentity;
class Prompts;

enum class RecoveryResult { NoneFound, Restored, Declined, Failed };

// The question shown (question icon, Yes and No, the program's title).
QString RecoveryQuestion();

// `restore` reads the file as a full project load (ReadProject(path, 0)) and leaves the
// project modified, so that the user is asked to save it; it returns whether the load
// succeeded. A failed load is reported with "Unable to open the file ".
RecoveryResult RecoveryOffer(const QString& recoveryPath, Prompts& prompts,
                             const std::function<bool(const QString&)>& restore);

// The restore the window passes: ReadProject(path, 0), then the project takes the path and
// title the recovery file kept (untitled when it kept none: a project never saved, or a file of
// an earlier version) and is marked modified. The window then sets its title and redraws the
// pattern.
bool RestoreRecoveredProject(ProjectFile& file, ProjectIdentity& identity, Engine& engine,
                             const QString& path);

} // namespace steploom
