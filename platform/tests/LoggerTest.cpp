/*
 * Writes lines through a Logger into a temporary folder and reads the files back to check
 * channels, levels, switches, file names and failures. A test opens the logger from settings or
 * from a configuration file, writes, and then calls Flush or Shutdown before it reads, because a
 * line need not be on disk when Write returns. Write answers whether the line was accepted, and
 * LastError tells why an open or a write failed. The logger is a member of the fixture, so each
 * test starts with a closed one.
 */
#include "platform/Logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Worker.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

class LoggerTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/kesto-logger-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    m_dir = pattern;
  }
  void TearDown() override {
    // TearDown runs before the logger's destructor, so the explicit shutdown finishes its writing
    // before the folder is removed.
    m_logger.Shutdown();
    fs::remove_all(m_dir);
  }
  // A file that can't be opened gives an empty list, so a missing log shows up as a failed count.
  static std::vector<std::string> Lines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Lets tests leave the front of a line unchecked. The length test must come first, as the
  // subtraction would wrap around for a text shorter than the tail.
  static bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }
  // The Logs folder does not exist yet at this point, so the logger has to create it.
  LoggerSettings Settings() const {
    LoggerSettings settings;
    settings.folder = (m_dir / "Logs").string();
    return settings;
  }

  fs::path m_dir;
  Logger m_logger;
};

TEST_F(LoggerTest, EachChannelWritesItsOwnFile) {
  ASSERT_TRUE(m_logger.Open("Kesto", Settings())) << m_logger.LastError();
  // This prefix is part of the message text and is expected back unchanged, after the logger's own
  // level and source.
  std::string prefix = std::to_string(getpid()) + ": " + std::to_string(GetCurrentThreadId()) + ": ";
  EXPECT_TRUE(m_logger.Write("Kesto", "Main", prefix + "Start-up", LOG_LEVEL_NOTE, "StdLog"));
  EXPECT_TRUE(m_logger.Write("Kesto", "Textures", "ALPHA BORDER wrong size", LOG_LEVEL_ERROR, "Textures"));
  // Joining before the flush fixes the order: the start-up line is already written, so this one
  // must be second in the file.
  std::thread([&] { m_logger.Write("Kesto", "Playlist", "step", LOG_LEVEL_ROUTINE, "StdLog"); }).join();
  m_logger.Flush();

  std::string stdLog = m_logger.ChannelFile("StdLog");
  EXPECT_EQ(m_dir / "Logs" / "StdLog.log", fs::path(stdLog));
  auto lines = Lines(stdLog);
  ASSERT_EQ(2u, lines.size());
  // The number in brackets is the level: here a note prints as 3, a routine line as 1 and an error
  // as 7.
  EXPECT_TRUE(EndsWith(lines[0], "[3] Kesto/Main: " + prefix + "Start-up")) << lines[0];
  EXPECT_TRUE(EndsWith(lines[1], "[1] Kesto/Playlist: step")) << lines[1];
  auto textures = Lines(m_logger.ChannelFile("Textures"));
  ASSERT_EQ(1u, textures.size());
  EXPECT_TRUE(EndsWith(textures[0], "[7] Kesto/Textures: ALPHA BORDER wrong size")) << textures[0];
  EXPECT_EQ("", m_logger.ChannelFile("Macros")) << "a channel that never wrote";
}

TEST_F(LoggerTest, ConfigurationGivesOneSharedFileLevelAndKnownChannels) {
  fs::path config = m_dir / "ClientConfig.icf";
  // The relative folder is resolved against the place of the configuration file, so Logs ends up
  // inside the test's folder.
  std::ofstream(config) << "# test configuration\nfolder = Logs\nfile = All.log\nlevel = 3\nchannel = StdLog\n";
  ASSERT_TRUE(m_logger.Open("Kesto", config.string())) << m_logger.LastError();
  std::string file = (m_dir / "Logs" / "All.log").string();
  EXPECT_EQ(file, m_logger.ChannelFile("StdLog")) << "known before its first line";

  // Level 3 is the lowest that passes: routine is 1 and is refused, while a note at 3 and a severe
  // line at 15 are written.
  EXPECT_FALSE(m_logger.Write("Kesto", "Main", "routine", LOG_LEVEL_ROUTINE, "StdLog"));
  EXPECT_TRUE(m_logger.Write("Kesto", "Main", "no boards found", LOG_LEVEL_NOTE, "StdLog"));
  // This channel is not in the configuration. It is accepted on its first write and shares the
  // same file, where the channel name in front of the level tells the lines apart.
  EXPECT_TRUE(m_logger.Write("Kesto", "GL", "glBegin", LOG_LEVEL_SEVERE, "GL Device"));
  EXPECT_EQ(file, m_logger.ChannelFile("GL Device"));
  m_logger.Flush();
  auto lines = Lines(file);
  ASSERT_EQ(2u, lines.size());
  EXPECT_TRUE(EndsWith(lines[0], "StdLog [3] Kesto/Main: no boards found")) << lines[0];
  EXPECT_TRUE(EndsWith(lines[1], "GL Device [15] Kesto/GL: glBegin")) << lines[1];
}

TEST_F(LoggerTest, SwitchesAndShutdown) {
  ASSERT_TRUE(m_logger.Open("Kesto", Settings()));
  m_logger.SetEnabled(false);
  EXPECT_FALSE(m_logger.Write("Kesto", "Main", "off", 1, "StdLog"));
  m_logger.SetEnabled(true);
  m_logger.SetChannelEnabled("Textures", false);
  EXPECT_FALSE(m_logger.Write("Kesto", "Textures", "off", 1, "Textures"));
  EXPECT_TRUE(m_logger.Write("Kesto", "Main", "on", 1, "StdLog"));
  // Kept as a copy, since the path is needed again after the logger has been shut down.
  std::string file = m_logger.ChannelFile("StdLog");
  // The refused write left no trace: a channel that is switched off gets no file.
  EXPECT_EQ("", m_logger.ChannelFile("Textures"));

  m_logger.Shutdown();
  EXPECT_FALSE(m_logger.IsOpen());
  EXPECT_EQ(1u, Lines(file).size()) << "shut-down flushes";
  EXPECT_FALSE(m_logger.Write("Kesto", "Main", "after", 1, "StdLog"));
  EXPECT_NE("", m_logger.LastError());

  ASSERT_TRUE(m_logger.Open("Kesto", Settings()));
  EXPECT_TRUE(m_logger.Write("Kesto", "Main", "again", 1, "StdLog"));
  m_logger.Flush();
  auto lines = Lines(file);
  ASSERT_EQ(2u, lines.size()) << "a reopened channel appends";
  EXPECT_TRUE(EndsWith(lines[1], "again"));
}

// Such names are altered, not refused: the write succeeds, and the file must sit directly in Logs
// and not begin with a dot. The exact replacement name is left open.
TEST_F(LoggerTest, ChannelNamesStayInsideTheLogFolder) {
  ASSERT_TRUE(m_logger.Open("Kesto", Settings()));
  for (std::string name : {"../../escape", "/etc/passwd", "a\\b", ".hidden", ""}) {
    ASSERT_TRUE(m_logger.Write("Kesto", "Main", "x", 1, name)) << name;
    fs::path file = m_logger.ChannelFile(name);
    EXPECT_EQ(m_dir / "Logs", file.parent_path()) << name;
    EXPECT_NE('.', file.filename().string()[0]) << name;
  }
}

TEST_F(LoggerTest, AFolderThatCannotBeMadeIsReported) {
  // A regular file stands where a parent folder is needed, so creating the folder fails whatever
  // rights the test runs with.
  std::ofstream(m_dir / "plain") << "not a folder";
  LoggerSettings settings;
  settings.folder = (m_dir / "plain" / "Logs").string();
  EXPECT_FALSE(m_logger.Open("Kesto", settings));
  EXPECT_NE("", m_logger.LastError());
  EXPECT_FALSE(m_logger.Write("Kesto", "Main", "lost", 1, "StdLog"));
  EXPECT_FALSE(m_logger.IsOpen());
}

}  // namespace
}  // namespace kesto
