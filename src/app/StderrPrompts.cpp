/*
 * Answers every prompt without asking: the text goes to stderr, and the answer declines the
 * question.
 */
#include "app/StderrPrompts.h"

#include <cstdio>

namespace steploom {

// Title and icon are dropped. YesNo gets No, a question with Cancel gets Cancel, and the Ok-only
// forms get Ok.
PromptAnswer StderrPrompts::message(const std::string& text, const std::string&, PromptIcon,
                                    PromptButtons buttons) {
    std::fprintf(stderr, "steploom: %s\n", text.c_str());
    switch (buttons) {
    case PromptButtons::YesNo:
        return PromptAnswer::No;
    case PromptButtons::OkCancel:
    case PromptButtons::YesNoCancel:
    case PromptButtons::RetryCancel:
        return PromptAnswer::Cancel;
    case PromptButtons::Ok:
    case PromptButtons::OkLocate:
        break;
    }
    return PromptAnswer::Ok;
}

} // namespace steploom
