#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

// A question nobody scripted ends the test program when the prompter goes, so it cannot pass
// unnoticed; a scripted answer, or a test that says it expects one, does not.
TEST(ScriptedPrompterDeathTest, AnUnansweredQuestionFailsTheTest) {
    EXPECT_DEATH(
        {
            ScriptedPrompter p;
            p.askYesNo(UiText::Of("MESSAGE", 144), PromptCaption());
        },
        "MESSAGE/144");
    {
        ScriptedPrompter p;
        p.answer(true);
        EXPECT_TRUE(p.askOkCancel(UiText::Of("MESSAGE", 140), PromptCaption()));
    }
    {
        ScriptedPrompter p;
        p.allowUnanswered();
        EXPECT_FALSE(p.askYesNo(UiText::Of("MESSAGE", 144), PromptCaption()));
        EXPECT_EQ(p.unexpected(), 1);
    }
}
