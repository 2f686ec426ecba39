// Prompts shown as Qt dialogs owned by a window: message boxes with the requested icon and
// buttons, QFileDialog built from a FileDialogSetup, QColorDialog. UI thread only.
#pragma once

#include "system/Prompts.h"

class QWidget;

namespace steploom {

class QtPrompts final : public Prompts {
public:
    explicit QtPrompts(QWidget* owner = nullptr) : owner(owner) {}
    void setOwner(QWidget* w) { owner = w; }
    PromptAnswer message(const std::string& text, const std::string& title, PromptIcon icon,
                         PromptButtons buttons = PromptButtons::Ok) override;
    FileDialogResult fileDialog(FileDialogKind kind) override;
    int pickColor(int colour) override;
    std::string saveFileName(const std::string& filter, const std::string& title,
                             const std::string& folder, const std::string& defaultName) override;

private:
    QWidget* owner;
};

} // namespace steploom
