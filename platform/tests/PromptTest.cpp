/*
 * Checks who answers a question put through AskUser: an installed prompt, or a default taken from
 * the button type. The installed prompt is shared state, so each test sets it first and clears it
 * at the end. While a RemoteRequestScope is alive on the thread, questions get the default answer
 * and their texts are collected in the scope.
 */
#include "platform/Prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kesto {
namespace {

TEST(Prompt, DefaultAnswersWithoutAPrompt) {
  SetPrompt(nullptr);
  struct Case { unsigned type; int answer; };
  // The default is the first button of each set, so Abort wins over Retry and Ignore. Icon bits in
  // the type do not change it.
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
  // The prompt is a local object, so it is detached before it goes out of scope.
  SetPrompt(nullptr);
  ASSERT_EQ(2u, prompt.Asked().size());
  EXPECT_EQ("GL Logging - Truncate?", prompt.Asked()[0].text);
  EXPECT_EQ(unsigned(MB_YESNO), prompt.Asked()[0].type);
}

TEST(Prompt, ARemoteRequestIsAnsweredByDefaultWithoutAskingAndKeepsThePrompt) {
  ScriptedPrompt prompt;
  // This answer stays queued during the remote request and is first used by the operator's own
  // question.
  prompt.Answer(IDNO);
  SetPrompt(&prompt);
  EXPECT_FALSE(IsServingRemoteRequest());
  {
    RemoteRequestScope outer;
    {
      RemoteRequestScope inner;
      EXPECT_TRUE(IsServingRemoteRequest());
      EXPECT_EQ(IDYES, AskUser("Replace the file?", "Kesto", MB_YESNO)) << "the default, not the scripted answer";
      EXPECT_EQ(inner.Prompts(), std::vector<std::string>{"Replace the file?"});
    }
    EXPECT_EQ(IDOK, AskUser("No font", "Kesto", MB_OK | MB_ICONWARNING));
    EXPECT_EQ(outer.Prompts(), (std::vector<std::string>{"Replace the file?", "No font"})) << "outer scopes keep all";
    // Another thread serves no request of this one.
    std::thread([] { EXPECT_FALSE(IsServingRemoteRequest()); }).join();
  }
  EXPECT_FALSE(IsServingRemoteRequest());
  EXPECT_EQ(IDNO, AskUser("Operator's own", "Kesto", MB_YESNO)) << "outside a request the prompt asks";
  SetPrompt(nullptr);
  ASSERT_EQ(prompt.Noticed().size(), 2u);
  EXPECT_EQ(prompt.Noticed()[0].text, "Replace the file?");
  // Asked counts the two remote questions and the operator's own, while Noticed holds just the
  // remote ones.
  EXPECT_EQ(prompt.Asked().size(), 3u);
}

}  // namespace
}  // namespace kesto
