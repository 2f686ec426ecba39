/*
 * Drives ConfirmSaveChanges through a table of cases. Each case sets a project identity, gives one
 * scripted answer to the prompt, and passes Save and Save As callbacks that count their calls and
 * return the case's result. Every case expects exactly one Yes/No/Cancel question that names the
 * project. The counters show that an untitled project goes to Save As, a titled one goes to Save,
 * and No and Cancel call neither.
 */
#include "editor/ConfirmSaveChanges.h"
#include "files/ProjectIdentity.h"
#include "system/Prompts.h"

#include <gtest/gtest.h>

using namespace steploom;

TEST(ConfirmSaveChanges, QuestionTitleAndTheThreeAnswers) {
    struct Case {
        const char* name;
        QString path, title;
        PromptAnswer answer;
        bool saveResult;
        bool expected;
        int saves, saveAses;
        std::string question;
    };
    const Case cases[] = {
        {"untitled, Yes, Save As cancelled", "", "", PromptAnswer::Yes, false, false, 0, 1,
         "Save changes to Untitled.slf?"},
        {"untitled, Yes, saved", "", "", PromptAnswer::Yes, true, true, 0, 1,
         "Save changes to Untitled.slf?"},
        {"titled, Yes, save fails", "/m/beat.slz", "beat.slz", PromptAnswer::Yes, false, false, 1,
         0, "Save changes to beat.slz?"},
        {"titled, No", "/m/beat.slz", "beat.slz", PromptAnswer::No, true, true, 0, 0,
         "Save changes to beat.slz?"},
        {"titled, Cancel", "/m/beat.slz", "beat.slz", PromptAnswer::Cancel, true, false, 0, 0,
         "Save changes to beat.slz?"},
    };
    for (const Case& c : cases) {
        ScriptedPrompts prompts;
        prompts.answers.push_back(c.answer);
        int saves = 0, saveAses = 0;
        ProjectIdentity identity;
        // An empty path and title make the project untitled, and the question then names it
        // Untitled.slf.
        identity.setProject(c.path, c.title);
        const bool result = ConfirmSaveChanges(
            identity, prompts,
            [&] {
                ++saves;
                return c.saveResult;
            },
            [&] {
                ++saveAses;
                return c.saveResult;
            });
        // Yes returns what the save returned, No returns true without saving, and Cancel returns
        // false.
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(saves, c.saves) << c.name;
        EXPECT_EQ(saveAses, c.saveAses) << c.name;
        ASSERT_EQ(prompts.shown.size(), 1u) << c.name;
        EXPECT_EQ(prompts.shown[0].text, c.question) << c.name;
        EXPECT_EQ(prompts.shown[0].title, "Tonnika - StepLoom - Save Changes?");
        EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Question);
        EXPECT_EQ(prompts.shown[0].buttons, PromptButtons::YesNoCancel);
    }
}
