// Prompts for the headless commands: there is nobody to ask, so every message goes to stderr
// as one line and the question gets the answer that changes nothing (No, Cancel or Ok).
// UI (main) thread.
#pragma once

#include "system/Prompts.h"

namespace steploom {

class StderrPrompts final : public Prompts {
public:
    PromptAnswer message(const std::string& text, const std::string& title, PromptIcon icon,
                         PromptButtons buttons = PromptButtons::Ok) override;
};

} // namespace steploom
