/*
 * Builds the save-changes prompt's question and window title, shows it with Yes, No and Cancel,
 * and turns the answer into go-ahead or abandon for the caller's command, running the caller's
 * save or save-as callback on Yes.
 */
#include "editor/ConfirmSaveChanges.h"

#include "files/ProjectIdentity.h"
#include "system/Prompts.h"

namespace steploom {

QString SaveChangesQuestion(const ProjectIdentity& identity) {
    return QStringLiteral("Save changes to ") +
           (identity.ProjectPath.isEmpty() ? QStringLiteral("Untitled.slf")
                                           : identity.ProjectTitle) +
           '?';
}

QString SaveChangesTitle() {
    return QString::fromLatin1(ProjectIdentity::AppTitle) + QStringLiteral(" - Save Changes?");
}

bool ConfirmSaveChanges(const ProjectIdentity& identity, Prompts& prompts,
                        const std::function<bool()>& save, const std::function<bool()>& saveAs) {
    const PromptAnswer answer = prompts.message(SaveChangesQuestion(identity).toStdString(),
                                                SaveChangesTitle().toStdString(),
                                                PromptIcon::Question, PromptButtons::YesNoCancel);
    switch (answer) {
    case PromptAnswer::No:
        return true;
    case PromptAnswer::Yes:
        // An empty callback counts as a failed save, so the caller's command is abandoned instead
        // of calling an empty std::function.
        return identity.ProjectPath.isEmpty() ? (saveAs && saveAs()) : (save && save());
    default:
        return false;
    }
}

} // namespace steploom
