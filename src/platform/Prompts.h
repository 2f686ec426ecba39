// Everything that asks or tells the user something: message boxes now, file and colour
// dialogs as the windows need them. The program shows Qt dialogs; tests use ScriptedPrompts,
// which records the exact texts and answers from a script. UI thread only.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace steploom {

enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No, Retry };

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual PromptAnswer message(const std::string& text, const std::string& title,
                                 PromptIcon icon, PromptButtons buttons = PromptButtons::Ok) = 0;
};

class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        std::string text;
        std::string title;
        PromptIcon icon;
        PromptButtons buttons;
    };
    std::vector<Shown> shown;
    std::deque<PromptAnswer> answers; // consumed in order; Ok / Cancel-less default when empty

    PromptAnswer message(const std::string& text, const std::string& title, PromptIcon icon,
                         PromptButtons buttons = PromptButtons::Ok) override {
        shown.push_back({text, title, icon, buttons});
        if (!answers.empty()) {
            const PromptAnswer a = answers.front();
            answers.pop_front();
            return a;
        }
        switch (buttons) {
        case PromptButtons::YesNo:
        case PromptButtons::YesNoCancel:
            return PromptAnswer::Yes;
        case PromptButtons::RetryCancel:
            return PromptAnswer::Cancel;
        default:
            return PromptAnswer::Ok;
        }
    }
};

} // namespace steploom
