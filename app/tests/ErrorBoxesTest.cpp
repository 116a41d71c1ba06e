/*
 * Checks message lookup, error boxes and error-code names. The fixture routes boxes to a scripted
 * prompt, so the tests read back text, caption and type instead of waiting on a user.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ErrorBoxes.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

class ErrorBoxesTest : public ::testing::Test {
protected:
  void SetUp() override { SetPrompt(&m_prompt); }
  // Detaches the prompt before the fixture's member is destroyed, so no later test reaches a
  // dangling pointer.
  void TearDown() override { SetPrompt(nullptr); }
  ScriptedPrompt m_prompt;
};

TEST_F(ErrorBoxesTest, LoadMessageStringCutsAndTerminates) {
  char buffer[64];
  // Filling with 'x' makes a missing terminator show up in the string comparison.
  std::memset(buffer, 'x', sizeof buffer);
  // The size counts the terminator: 10 leaves room for 9 characters, which is also the returned
  // length.
  EXPECT_EQ(LoadMessageString(10104, buffer, 10), 9);
  EXPECT_STREQ(buffer, "Macro exe");

  EXPECT_EQ(LoadMessageString(10001, buffer, sizeof buffer), 12);
  EXPECT_STREQ(buffer, "Initializing");

  // An unknown id must also clear the text left by the previous call.
  EXPECT_EQ(LoadMessageString(12345, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");

  buffer[0] = 'q';
  EXPECT_EQ(LoadMessageString(10001, buffer, 0), 0);
  EXPECT_EQ(buffer[0], 'q');  // nothing written
  EXPECT_EQ(LoadMessageString(10001, nullptr, 10), 0);
}

TEST_F(ErrorBoxesTest, BoxesCarryTheirGravityInTheTitle) {
  ShowError("disk %d", 3);
  SevereError("state %s", "lost");
  ShowErrorById(10102, 0x1F);
  ShowErrorById(12345);
  auto asked = m_prompt.Asked();
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].text, "disk 3");
  EXPECT_EQ(asked[0].caption, "Kesto Error");
  EXPECT_EQ(asked[1].caption, "Kesto Severe Error - Unstable");
  EXPECT_EQ(asked[2].text, "Error initializing Macro engine: 0x1f");
  EXPECT_EQ(asked[2].caption, "Kesto Error");
  EXPECT_EQ(asked[3].text, "No resource string for id: 12345, lib: ");
  EXPECT_EQ(asked[3].caption, "Kesto Error");
  for (const auto& q : asked) EXPECT_EQ(q.type, unsigned(MB_OK) | MB_ICONERROR);
}

TEST_F(ErrorBoxesTest, LongTextsAreCutTo1023Characters) {
  std::string longText(5000, 'a');
  ShowError("%s", longText.c_str());
  EXPECT_EQ(m_prompt.Asked().at(0).text.size(), 1023u);
}

TEST_F(ErrorBoxesTest, FatalErrorEndsTheProcessWithMinusOne) {
  // The exit runs in a child process; POSIX keeps only the low 8 bits of the status, so -1 arrives
  // as 255.
  EXPECT_EXIT(FatalError("cannot go on: %s", "board"), ::testing::ExitedWithCode(255), "");
}

TEST(ErrorNamesTest, NamesBySectionGroupAndItem) {
  struct Case {
    uint32_t code;
    const char* name;
  };
  // In 0xA001F20A, 0xA001 marks our codes, F is the section, 2 the group and 0A the item; item 00
  // names the group itself.
  const Case cases[] = {
      {0xA0019000, "Resource Section"}, {0xA0019102, "Overflow"},        {0xA001A000, "IO Section"},
      {0xA001A104, "FileNotFound"},     {0xA001A109, "Filename Too Long"}, {0xA001F104, "Abort"},
      {0xA001F200, "Macro Group"},      {0xA001F20A, "Macro - None Selected"}, {0xA001F20E, "Macro Executing"},
      {0xA001F20F, ""},                 {0xA001A10A, ""},                  {0xB001F200, ""},  // not our code
      {0x0000F200, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetErrorName(c.code), c.name) << std::hex << c.code;
}

}  // namespace
}  // namespace kesto
