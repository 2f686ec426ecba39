/*
 * Builds the description dialog's caption and opening text and applies its OK. InitialText trims
 * blanks from the stored description, and Accept stores a non-empty text and marks the project
 * modified.
 */
#include "editor/PatternDescription.h"

#include <cstdio>

namespace steploom {

std::string PatternDescription::Caption(int patternNo) {
    char s[32];
    // The index is zero-based, so pattern 0 shows as "Pattern 001".
    std::snprintf(s, sizeof s, "Pattern %03d", patternNo + 1);
    return s;
}

std::string PatternDescription::InitialText(const PatternStore& store, int patternNo) {
    const std::string d = store.description(patternNo);
    const auto first = d.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return d.substr(first, d.find_last_not_of(' ') - first + 1);
}

PatternDescription::Outcome PatternDescription::Accept(Engine& e, int patternNo,
                                                       const std::string& text) {
    if (text.empty()) return {false, Caption(patternNo)};
    // An out-of-range pattern number is accepted, but nothing is stored.
    if (patternNo < 0 || patternNo >= Patterns) return {true, {}};
    e.store.setDescription(patternNo, text);
    // The description is saved with the project: the save question must see the change.
    e.markModified();
    return {true, {}};
}

} // namespace steploom
