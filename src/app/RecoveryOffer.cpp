#include "app/RecoveryOffer.h"

#include "app/CrashGuard.h"
#include "app/ModMain.h"
#include "engine/Engine.h"
#include "files/PathHelpers.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "system/Prompts.h"

#include <QFile>
#include <QFileInfo>

namespace steploom {

QString RecoveryQuestion() {
    return QString::fromLatin1(ProductName) +
           QStringLiteral(" closed unexpectedly while the project had unsaved changes.\n\n"
                          "Restore that project?");
}

RecoveryResult RecoveryOffer(const QString& recoveryPath, Prompts& prompts,
                             const std::function<bool(const QString&)>& restore) {
    // A write that a second fault cut short leaves only its temporary file.
    QFile::remove(recoveryPath + QStringLiteral(".part"));
    const QFileInfo info(recoveryPath);
    if (recoveryPath.isEmpty() || !info.isFile()) return RecoveryResult::NoneFound;
    // An empty file is what a failed write leaves at most; there is nothing to offer.
    if (info.size() == 0) {
        QFile::remove(recoveryPath);
        return RecoveryResult::NoneFound;
    }
    RecoveryResult result = RecoveryResult::Declined;
    if (prompts.message(RecoveryQuestion().toStdString(), ProductName, PromptIcon::Question,
                        PromptButtons::YesNo) == PromptAnswer::Yes) {
        if (restore && restore(recoveryPath)) {
            result = RecoveryResult::Restored;
        } else {
            result = RecoveryResult::Failed;
            prompts.message("Unable to open the file " + FileNameOf(recoveryPath).toStdString(),
                            ProductName, PromptIcon::Warning);
        }
    }
    QFile::remove(recoveryPath);
    return result;
}

bool RestoreRecoveredProject(ProjectFile& file, ProjectIdentity& identity, Engine& engine,
                             const QString& path) {
    if (!file.ReadProject(path, 0)) return false;
    // The project comes back as the file it belonged to, or untitled when it had none.
    const CrashGuard::Identity kept = CrashGuard::ReadProjectIdentity(path);
    if (kept.path.isEmpty())
        identity.makeUntitled();
    else
        identity.setProject(kept.path, kept.title.isEmpty() ? FileNameOf(kept.path) : kept.title);
    engine.markModified();
    return true;
}

} // namespace steploom
