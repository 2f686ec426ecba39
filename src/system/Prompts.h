// Everything that asks or tells the user something: message boxes, the file dialogs of the ten
// FileDialogKinds and the colour dialog. The program shows Qt dialogs; tests use
// ScriptedPrompts, which records the exact texts and dialogs and answers from a script.
// UI thread only.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace steploom {

enum class FileDialogKind; // files/FileDialogKind.h

// What a file dialog returned: the chosen path, its file title (the name without folder) and
// ok, true only when the dialog returned a file (both texts are empty otherwise), and the file
// type chosen (index into the kind's filters).
struct FileDialogResult {
    std::string path;
    std::string title;
    bool ok = false;
    int filterIndex = 0;
};

enum class PromptIcon { None, Information, Warning, Error, Question };
// OkLocate: OK and "Locate..." (answered Locate), for samples a project names but that are gone.
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, OkLocate };
enum class PromptAnswer { Ok, Cancel, Yes, No, Retry, Locate };

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual PromptAnswer message(const std::string& text, const std::string& title, PromptIcon icon,
                                 PromptButtons buttons = PromptButtons::Ok) = 0;
    // The dialog of `kind` with its filters, default extension and title; pending events are
    // processed once after it closes. Without a dialog to show: cancelled.
    virtual FileDialogResult fileDialog(FileDialogKind /*kind*/) { return {}; }
    // The colour dialog with `colour` (0x00BBGGRR) preselected; the current colour when it is
    // cancelled.
    virtual int pickColor(int colour) { return colour; }
    // A save dialog with one filter ("Wave Audio (*.wav)"), a title, an initial folder and a
    // default file name, asking before overwriting; the chosen path, or empty when cancelled.
    virtual std::string saveFileName(const std::string& /*filter*/, const std::string& /*title*/,
                                     const std::string& /*folder*/,
                                     const std::string& /*defaultName*/) {
        return {};
    }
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
    std::deque<PromptAnswer> answers;    // consumed in order; Ok / Cancel-less default when empty
    std::vector<FileDialogKind> dialogs; // the file dialogs shown, in order
    std::deque<FileDialogResult> fileAnswers; // consumed in order; cancelled when empty
    std::deque<int> colourAnswers;            // consumed in order; cancelled when empty
    struct SaveAsked {
        std::string filter, title, folder, defaultName;
    };
    std::vector<SaveAsked> saveDialogs;    // the save dialogs shown, in order
    std::deque<std::string> saveAnswers;   // consumed in order; cancelled when empty

    std::string saveFileName(const std::string& filter, const std::string& title,
                             const std::string& folder, const std::string& defaultName) override {
        saveDialogs.push_back({filter, title, folder, defaultName});
        if (saveAnswers.empty()) return {};
        std::string r = saveAnswers.front();
        saveAnswers.pop_front();
        return r;
    }

    FileDialogResult fileDialog(FileDialogKind kind) override {
        dialogs.push_back(kind);
        if (fileAnswers.empty()) return {};
        FileDialogResult r = fileAnswers.front();
        fileAnswers.pop_front();
        return r;
    }
    int pickColor(int colour) override {
        if (colourAnswers.empty()) return colour;
        const int c = colourAnswers.front();
        colourAnswers.pop_front();
        return c;
    }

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
