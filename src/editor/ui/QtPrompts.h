// Prompts shown as Qt message boxes with the requested icon and buttons, owned by a window.
// UI thread only.
#pragma once

#include "platform/Prompts.h"

class QWidget;

namespace steploom {

class QtPrompts final : public Prompts {
public:
    explicit QtPrompts(QWidget* owner = nullptr) : owner(owner) {}
    void setOwner(QWidget* w) { owner = w; }
    PromptAnswer message(const std::string& text, const std::string& title, PromptIcon icon,
                         PromptButtons buttons = PromptButtons::Ok) override;

private:
    QWidget* owner;
};

} // namespace steploom
