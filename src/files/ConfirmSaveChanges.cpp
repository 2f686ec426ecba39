/*
 * Builds the save-changes question, its title and the window title from the project's path and
 * title, then asks the question and turns the answer into whether the caller's command may go on.
 */
#include "files/ConfirmSaveChanges.h"

#include "engine/ModMain.h"
#include "platform/Prompts.h"

namespace steploom {

QString SaveChangesQuestion(const QString& projectPath, const QString& projectTitle) {
    // An empty path means the project was never saved, so the fixed untitled name replaces the
    // title.
    return QStringLiteral("Save changes to ") +
           (projectPath.isEmpty() ? QStringLiteral("Untitled.slf") : projectTitle) + '?';
}

QString SaveChangesTitle() {
    return QString::fromLatin1(ProductName) + QStringLiteral(" - Save Changes?");
}

QString WindowTitle(const QString& projectPath, const QString& projectTitle) {
    return QString::fromLatin1(ProductName) + QStringLiteral(" - ") +
           (projectPath.isEmpty() ? QStringLiteral("Untitled") : projectTitle);
}

bool ConfirmSaveChanges(const QString& projectPath, const QString& projectTitle,
                        std::atomic<std::int16_t>& modified, Prompts& prompts,
                        const std::function<bool()>& save, const std::function<bool()>& saveAs) {
    const PromptAnswer answer = prompts.message(
        SaveChangesQuestion(projectPath, projectTitle).toStdString(),
        SaveChangesTitle().toStdString(), PromptIcon::Question, PromptButtons::YesNoCancel);
    switch (answer) {
    case PromptAnswer::No:
        // Discarding changes clears the modified word so the caller's command proceeds without
        // asking again.
        modified.store(0, std::memory_order_relaxed);
        return true;
    case PromptAnswer::Yes:
        // A missing save function counts as a failed save, returning false.
        return projectPath.isEmpty() ? (saveAs && saveAs()) : (save && save());
    // Cancel, or any other answer, abandons the command.
    default:
        return false;
    }
}

} // namespace steploom
