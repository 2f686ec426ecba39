#include "files/ConfirmSaveChanges.h"
#include "files/ProjectIdentity.h"
#include "platform/Prompts.h"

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
        bool modifiedAfter;
        std::string question;
    };
    const Case cases[] = {
        {"untitled, Yes, Save As cancelled", "", "", PromptAnswer::Yes, false, false, 0, 1, true,
         "Save changes to Untitled.slf?"},
        {"untitled, Yes, saved", "", "", PromptAnswer::Yes, true, true, 0, 1, true,
         "Save changes to Untitled.slf?"},
        {"titled, Yes, save fails", "/m/beat.slz", "beat.slz", PromptAnswer::Yes, false, false, 1,
         0, true, "Save changes to beat.slz?"},
        {"titled, No", "/m/beat.slz", "beat.slz", PromptAnswer::No, true, true, 0, 0, false,
         "Save changes to beat.slz?"},
        {"titled, Cancel", "/m/beat.slz", "beat.slz", PromptAnswer::Cancel, true, false, 0, 0, true,
         "Save changes to beat.slz?"},
    };
    for (const Case& c : cases) {
        ScriptedPrompts prompts;
        prompts.answers.push_back(c.answer);
        std::atomic<std::int16_t> modified{-1};
        int saves = 0, saveAses = 0;
        // The save functions leave Modified to the save itself; here it stays as it was.
        ProjectIdentity identity;
        identity.setProject(c.path, c.title);
        const bool result = ConfirmSaveChanges(
            identity, modified, prompts,
            [&] {
                ++saves;
                return c.saveResult;
            },
            [&] {
                ++saveAses;
                return c.saveResult;
            });
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(saves, c.saves) << c.name;
        EXPECT_EQ(saveAses, c.saveAses) << c.name;
        EXPECT_EQ(modified.load() != 0, c.modifiedAfter) << c.name;
        ASSERT_EQ(prompts.shown.size(), 1u) << c.name;
        EXPECT_EQ(prompts.shown[0].text, c.question) << c.name;
        EXPECT_EQ(prompts.shown[0].title, "Tonnika - StepLoom - Save Changes?");
        EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Question);
        EXPECT_EQ(prompts.shown[0].buttons, PromptButtons::YesNoCancel);
    }
}
