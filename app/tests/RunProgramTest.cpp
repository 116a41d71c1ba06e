// Outside programs start from an argument vector, never through a shell.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "app/RunProgram.h"
#include "app/tests/TestSupport.h"

namespace kesto::testing {
namespace {

TEST(RunProgramTest, SplitsQuotedArguments) {
  const std::vector<std::string> expected = {"prog", "a b", "say \"hi\"", "x;rm", "$(y)"};
  EXPECT_EQ(SplitCommandLine("prog  \"a b\" \"say \"\"hi\\\"\" x;rm $(y)"), expected);
  EXPECT_TRUE(SplitCommandLine("   ").empty());
  EXPECT_EQ(SplitCommandLine("\"\""), std::vector<std::string>{""});
}

TEST(RunProgramTest, NoShellReadsTheLine) {
  ConfigFolder folder;
  // A shell would run the substitution and make "xy"; here the name stands as it is.
  const std::string line = "touch " + (folder.Path() / "x$(echo)y").string() + " " + (folder.Path() / "a;b").string();
  EXPECT_EQ(RunProgram(line, 5000), kWaitObject0);
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "x$(echo)y"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "xy"));
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "a;b"));
}

TEST(RunProgramTest, MissingProgramAndTimeout) {
  EXPECT_EQ(RunProgram("kesto-no-such-program-here", 100), ENOENT);
  EXPECT_EQ(RunProgram("", 0), ENOENT);
  EXPECT_EQ(RunProgram("sleep 5", 20), kWaitTimeout);
  EXPECT_EQ(RunProgram("true", 0), 0);
}

}  // namespace
}  // namespace kesto::testing
