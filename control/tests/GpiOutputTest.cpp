// Outputs: the levels the emulated control journals and the commands a board gets, in order.

#include "control/tests/GpiFixture.h"

namespace kesto::testing {
namespace {

// 33 is the bank's first number and two groups of 8 come before the outputs, giving 49. This holds
// only with the boards present and "8+8+8".
constexpr int kFirstOutput = 33 + 16;  // the generic bank's third group ("8+8+8") is outputs

struct OutputCase {
  int defaultHigh;
  int mode;
  std::vector<int> levels;
};

class GpiGenericOutput : public GpiFixture, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(GpiGenericOutput, DrivesTheLevelsOfDefaultHigh) {
  const OutputCase& c = GetParam();
  Make("8+8+8");
  SetDefaultHigh(c.defaultHigh);
  CGpiPin* pin = manager->FindGPI(kFirstOutput + 3);
  ASSERT_TRUE(pin->IsOutput());
  pin->pulseWidth = 60;
  // The result 2 can come back before the levels are written, so the journal is waited for.
  EXPECT_EQ(manager->FireGPIOutput(pin->number, c.mode), 2);
  const auto levels = emulator.WaitForLevels(c.levels.size());
  // The setting outlives the fixture. It is put back before the ASSERT below, which could
  // otherwise leave the test and hand a 0 on to the next one.
  SetDefaultHigh(1);
  ASSERT_EQ(levels.size(), c.levels.size());
  for (size_t i = 0; i < levels.size(); ++i) {
    EXPECT_EQ(levels[i].bank, 0);
    EXPECT_EQ(levels[i].pin, 19);
    EXPECT_EQ(levels[i].level, c.levels[i]) << i;
  }
  // The pulse is held at least its width.
  if (c.mode == kGpiPulse) {
    // The journal counts in microseconds, so 60 ms is 60 * 1000.
    EXPECT_GE(levels[1].microseconds - levels[0].microseconds, 60 * 1000);
  }
}

// A pulse writes the level of a clear and then the level of a set. With default high 1 these are 1
// and 0, and with 0 each level is inverted.
INSTANTIATE_TEST_SUITE_P(Modes, GpiGenericOutput,
                         ::testing::Values(OutputCase{1, kGpiPulse, {1, 0}}, OutputCase{1, kGpiSet, {0}},
                                           OutputCase{1, kGpiClear, {1}}, OutputCase{0, kGpiPulse, {0, 1}},
                                           OutputCase{0, kGpiSet, {1}}, OutputCase{0, kGpiClear, {0}}));

TEST_F(GpiFixture, AnInputPinRefusesToDrive) {
  Make("8+8+8");
  CGpiPin* input = manager->FindGPI(33);
  ASSERT_FALSE(input->IsOutput());
  // Each of these three calls returns 0: a generic input, a board input and a number without a
  // pin.
  EXPECT_EQ(manager->FireGPIOutput(33, kGpiPulse), 0);
  EXPECT_EQ(manager->FireGPIOutput(1, kGpiSet), 0);  // a board input
  EXPECT_EQ(manager->FireGPIOutput(999, kGpiSet), 0);
  // A later write shows nothing came before it.
  manager->FindGPI(kFirstOutput)->direction = kGpiOutputLine;
  EXPECT_EQ(manager->FireGPIOutput(kFirstOutput, kGpiSet), 2);
  const auto levels = emulator.WaitForLevels(1);
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0].pin, 16);
}

struct BoardPulse {
  int width;
  int waitedAtLeastMs;
};

class GpiBoardOutput : public GpiFixture, public ::testing::WithParamInterface<BoardPulse> {};

TEST_P(GpiBoardOutput, PulsesAreTwoCommandsAroundTheWidth) {
  Make("24");
  CGpiPin* pin = manager->FindGPI(3);  // pin index 2 of the first board
  pin->direction = kGpiOutputLine;
  pin->pulseWidth = GetParam().width;
  EXPECT_EQ(manager->FirePinOutput(pin, kGpiPulse), 2);
  BoardLines& board = host.boards.first;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (board.CommandCount() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // The list is read under the board's lock, so CommandCount must not be called from here on.
  std::lock_guard<std::mutex> guard(board.lock);
  ASSERT_EQ(board.commands.size(), 2u);
  // Unescaped, the text is \GO\3\0 followed by two backslashes. The 3 is pin index 2 counted from
  // one, and the last digit is the state, 0 at the start of the pulse and 1 at its end.
  EXPECT_EQ(board.commands[0].text, "\\GO\\3\\0\\\\");
  EXPECT_EQ(board.commands[1].text, "\\GO\\3\\1\\\\");
  EXPECT_GE(board.commands[1].time - board.commands[0].time, std::chrono::milliseconds(GetParam().waitedAtLeastMs));
}

// A width of 100 is used as it stands, while 6000 and -5 are checked only against a hold of at
// least 250 ms. The test sets no upper limit, since a busy machine may stretch the pause.
INSTANTIATE_TEST_SUITE_P(Widths, GpiBoardOutput,
                         ::testing::Values(BoardPulse{100, 100}, BoardPulse{6000, 250}, BoardPulse{-5, 250}));

TEST_F(GpiFixture, BoardSetAndClearAndARefusedPulse) {
  Make("24");
  CGpiPin* pin = manager->FindGPI(17);  // pin index 0 of the second board
  pin->direction = 2;                   // also an output
  BoardLines& board = host.boards.second;
  EXPECT_EQ(manager->FirePinOutput(pin, kGpiSet), 2);
  // Waits until the board has n commands in all, counted from the start of the test, or gives up
  // after ten seconds. Waiting after each shot keeps the commands in a known order.
  auto wait = [&](size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (board.CommandCount() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  };
  wait(1);
  EXPECT_EQ(manager->FirePinOutput(pin, kGpiClear), 2);
  wait(2);
  // A pulse whose first command is refused sends no second one; a later set shows it.
  board.acceptCommands = false;
  // Still 2, although the board turns the command down: the result does not carry the board's
  // answer.
  EXPECT_EQ(manager->FirePinOutput(pin, kGpiPulse), 2);
  wait(3);
  board.acceptCommands = true;
  pin->pulseWidth = 0;
  EXPECT_EQ(manager->FirePinOutput(pin, kGpiSet), 2);
  wait(4);
  std::lock_guard<std::mutex> guard(board.lock);
  std::vector<std::string> texts;
  for (const auto& command : board.commands) texts.push_back(command.text);
  // In order: the set (1), the clear (0), the refused first half of the pulse (0) and the final
  // set (1). A second half of the pulse would have added a fifth entry.
  EXPECT_EQ(texts, (std::vector<std::string>{"\\GO\\1\\1\\\\", "\\GO\\1\\0\\\\", "\\GO\\1\\0\\\\", "\\GO\\1\\1\\\\"}));
}

}  // namespace
}  // namespace kesto::testing
