// The rules of the description dialog FrmPatternDesc: its caption, the text it opens with, and
// what OK does with the text typed (refuse an empty one with "Invalid description.", otherwise
// store it padded or cut to 12 characters). Texts are Latin-1 bytes, as the project file keeps
// them. UI thread only.
#pragma once

#include "engine/Engine.h"

#include <string>

namespace steploom {

class PatternDescription {
public:
    static constexpr int MaxLength = DescriptionLength; // txtValue accepts 12 characters
    static constexpr const char* InvalidMessage = "Invalid description.";
    static constexpr const char* LabelText = "Pattern Description:";

    // "Pattern 005" for index 4.
    static std::string Caption(int patternNo);
    // The stored description without leading and trailing blanks.
    static std::string InitialText(const PatternStore& store, int patternNo);

    struct Outcome {
        bool accepted = false;
        std::string refill; // refused: the text to put back into the box (the caption)
    };
    // OK pressed with `text`: an empty text is refused; otherwise the text, cut or padded to
    // 12 characters, becomes description `patternNo` and the project is marked modified; the
    // window then shows it in lstPattern and LblPtrnNo.
    static Outcome Accept(Engine& engine, int patternNo, const std::string& text);
};

} // namespace steploom
