// Which file the project in memory belongs to: its path and title, the outcome of the last
// save, and the main window's title made from them. The Modified flag is the engine's.
// UI thread.
#pragma once

#include <QString>

#include <functional>

namespace steploom {

class ProjectIdentity {
public:
    static constexpr const char* AppTitle = "Tonnika - StepLoom";

    QString ProjectPath;  // empty for an untitled project
    QString ProjectTitle; // the file-name part of ProjectPath
    bool SaveSucceeded = false;

    // "Tonnika - StepLoom - Untitled" or "Tonnika - StepLoom - " + ProjectTitle.
    QString windowTitle() const;
    // Untitled: path and title emptied.
    void makeUntitled();
    void setProject(const QString& path, const QString& title);

    // Called after makeUntitled() and setProject(), so that copies kept elsewhere (the crash
    // guard's) follow at once.
    std::function<void()> changed;
};

} // namespace steploom
