#include "platform/Prompt.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

TEST(Prompt, DefaultAnswersWithoutAPrompt) {
  SetPrompt(nullptr);
  struct Case { unsigned type; int answer; };
  for (Case c : {Case{MB_OK, IDOK}, Case{MB_OKCANCEL | MB_ICONQUESTION, IDOK}, Case{MB_YESNO, IDYES},
                 Case{MB_YESNOCANCEL | MB_ICONWARNING, IDYES}, Case{MB_RETRYCANCEL, IDRETRY},
                 Case{MB_ABORTRETRYIGNORE, IDABORT}})
    EXPECT_EQ(c.answer, AskUser("text", "caption", c.type)) << c.type;
}

TEST(Prompt, ScriptedPromptAnswersInOrderAndRecords) {
  ScriptedPrompt prompt;
  prompt.Answer(IDNO);
  SetPrompt(&prompt);
  EXPECT_EQ(IDNO, AskUser("GL Logging - Truncate?", "Kesto", MB_YESNO));
  EXPECT_EQ(IDYES, AskUser("again", "Kesto", MB_YESNO));  // queue empty: the default
  SetPrompt(nullptr);
  ASSERT_EQ(2u, prompt.Asked().size());
  EXPECT_EQ("GL Logging - Truncate?", prompt.Asked()[0].text);
  EXPECT_EQ(unsigned(MB_YESNO), prompt.Asked()[0].type);
}

}  // namespace
}  // namespace kesto
