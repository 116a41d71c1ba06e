/*
 * Runs the application object without a real window or log library and checks its operator
 * commands: logger, Multi-View, tool windows, stopping the playlist, model names and starting
 * programs. Commands go through the main frame's OnCmdMsg, once with an update code to read a menu
 * item's state and once with a command code to run it. Effects are read back from the fakes, or
 * from lambdas the tests put into ToolServices after the app has started. Those lambdas capture
 * test locals by reference, so changing a local changes what the app sees on the next command.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/KestoApp.h"
#include "app/RunProgram.h"
#include "app/tests/TestSupport.h"
#include "automation/VersionStrings.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// The fakes are members so that they outlive the app, which is a local of the test body and is
// gone before TearDown. m_installed takes the address of m_library, so it has to stay declared
// after it: members are built in order and destroyed in reverse.
class OperatorToolsTest : public ::testing::Test {
protected:
  void SetUp() override { SetPrompt(&m_prompt); }
  void TearDown() override { SetPrompt(nullptr); }

  // EXPECT is used because gtest's ASSERT macros need a function returning void; a failed start is
  // therefore recorded, but the test goes on with the app.
  std::unique_ptr<CKestoApp> StartApp() {
    auto app = std::make_unique<CKestoApp>(&m_shell, std::vector<std::string>{},
                                           (m_folder.Path() / "bin" / "kesto").string());
    EXPECT_TRUE(app->InitInstance());
    return app;
  }
  // The handler fills in cmd, which is returned as the item's state. The result of OnCmdMsg is
  // dropped, so a command nobody handles shows up only as CCmdUI's initial values.
  static CCmdUI Update(CKestoApp& app, UINT id) {
    CCmdUI cmd(id);
    app.GetMainFrame()->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &cmd);
    return cmd;
  }
  static void Run(CKestoApp& app, UINT id) { app.GetMainFrame()->OnCmdMsg(id, CN_COMMAND, nullptr); }

  testing::ConfigFolder m_folder;
  testing::FakeShell m_shell;
  testing::FakeLogLibrary m_library;
  testing::ScopedLogLibrary m_installed{&m_library};
  ScriptedPrompt m_prompt;
};

TEST_F(OperatorToolsTest, EnableLoggerWritesItsFirstLineAndShowsTheLogFile) {
  // At 70 characters this path is over the 50 limit checked below, so it has to be shortened:
  // three dots leave room for 47 characters of the path.
  m_library.channelFile = "/var/log/kesto/a-rather-long-folder-name/another-level/StdLog-2026.txt";
  auto app = StartApp();
  ASSERT_FALSE(app->IsLogging());
  EXPECT_EQ(Update(*app, kEnableLoggerCommand).check, 0);
  Run(*app, kEnableLoggerCommand);
  EXPECT_TRUE(app->IsLogging());
  EXPECT_TRUE(app->GetLogger().IsOn());
  EXPECT_EQ(Update(*app, kEnableLoggerCommand).check, 1);
  std::string version, comments;
  app->GetVersionStrings(version, comments);
  // Turns text such as "Version 1.2" into "v1.2". If "Version " were absent, find would return
  // npos and replace would throw.
  version.replace(version.find("Version "), 8, "v");
  // The model name is set when it was still empty (offline here unless a model named it before).
  ASSERT_FALSE(CurrentModelName().empty());
  EXPECT_TRUE(m_library.HasLine("Logger Initialized - Kesto Studio " + version + " " + comments + " for " +
                                CurrentModelName()));
  // The file name is cut to 50 characters, its end kept.
  const std::string shown = ShortenPath(m_library.channelFile, 50);
  EXPECT_EQ(shown.size(), 50u);
  EXPECT_EQ(shown.substr(0, 3), "...");
  EXPECT_TRUE(m_library.HasLine("Logging to " + shown));

  Run(*app, kEnableLoggerCommand);
  EXPECT_FALSE(app->IsLogging());
  EXPECT_FALSE(app->GetLogger().IsOn());
}

TEST_F(OperatorToolsTest, ALoggerThatCannotOpenIsReportedAndStaysOff) {
  m_library.failOpen = true;
  auto app = StartApp();
  Run(*app, kEnableLoggerCommand);
  EXPECT_FALSE(app->IsLogging());
  EXPECT_FALSE(app->GetLogger().IsOn());
  EXPECT_EQ(Update(*app, kEnableLoggerCommand).check, 0);
  // ASSERT stops the test here when nothing was asked, since the next line indexes the first
  // entry.
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "Cannot enable logger!\n\ncannot open");
}

TEST_F(OperatorToolsTest, MultiViewIsEnabledWithACanvasAndFollowsItsChannel) {
  auto app = StartApp();
  EXPECT_FALSE(Update(*app, kMultiViewCommand).enabled);
  Run(*app, kMultiViewCommand);  // without a canvas: nothing
  // Three states: empty stands for no canvas, false and true for the channel's mode. The toggle
  // lambda dereferences it unchecked, so the command must not reach it while empty, which the zero
  // toggles below confirm.
  std::optional<bool> multiView;
  int toggles = 0;
  app->ToolServices().canvasMultiView = [&] { return multiView; };
  app->ToolServices().toggleCanvasMultiView = [&] {
    ++toggles;
    multiView = !*multiView;
  };
  Run(*app, kMultiViewCommand);
  EXPECT_EQ(toggles, 0);
  multiView = false;
  EXPECT_TRUE(Update(*app, kMultiViewCommand).enabled);
  EXPECT_EQ(Update(*app, kMultiViewCommand).check, 0);
  Run(*app, kMultiViewCommand);
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(Update(*app, kMultiViewCommand).check, 1);
}

TEST_F(OperatorToolsTest, ToolCommandsReachTheirWindows) {
  auto app = StartApp();
  int password = 0, shortcuts = 0, info = 0;
  app->ToolServices().runComposePassword = [&] { ++password; };
  app->ToolServices().editShortcutKeys = [&] {
    ++shortcuts;
    return false;
  };
  app->ToolServices().showMoreInfo = [&] { ++info; };
  EXPECT_TRUE(Update(*app, kComposePasswordCommand).enabled);
  Run(*app, kComposePasswordCommand);
  Run(*app, kShortcutKeysCommand);
  Run(*app, kMoreInfoCommand);
  EXPECT_EQ(password, 1);
  EXPECT_EQ(shortcuts, 1);
  EXPECT_EQ(info, 1);
}

TEST_F(OperatorToolsTest, StopPlaylistPressesStopAndClosesOnlyWhenAsked) {
  auto app = StartApp();
  EXPECT_EQ(app->StopPlaylist(true), 1);  // no playlist part: nothing keeps it open
  int stops = 0;
  bool mayClose = false;
  int closes = 0;
  app->ToolServices().postPlaylistStop = [&] { ++stops; };
  app->ToolServices().closePlaylistDocuments = [&] {
    ++closes;
    return mayClose;
  };
  // Without the close request the result is 0 and the close hook is not called, though Stop is
  // still pressed.
  EXPECT_EQ(app->StopPlaylist(false), 0);
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(app->StopPlaylist(true), 0);  // a playlist refused to close
  mayClose = true;
  EXPECT_EQ(app->StopPlaylist(true), 1);
  // Three stops from the three calls made since the hooks were set; the very first call came
  // before them and isn't counted. Only the two calls with true tried to close.
  EXPECT_EQ(stops, 3);
  EXPECT_EQ(closes, 2);
}

TEST_F(OperatorToolsTest, ModelNamesComeFromTheTableAndOtherNumbersKeepTheName) {
  // Numbers 1 and 42 share a name, so a number can't be recovered from its name.
  EXPECT_EQ(GetModelName(1), "Sorrel");
  EXPECT_EQ(GetModelName(42), "Sorrel");
  EXPECT_EQ(GetModelName(10), "Vanta2");
  EXPECT_EQ(GetModelName(99), "Offline");
  EXPECT_EQ(CurrentModelName(), "Offline");
  EXPECT_EQ(ShortenPath("short", 50), "short");
}

TEST_F(OperatorToolsTest, TheApplicationStartsProgramsWithoutAShell) {
  auto app = StartApp();
  const std::string marker = (m_folder.Path() / "ran").string();
  // The marker is looked for right after the call, so RunProgram must have waited for the program
  // to end. The quotes keep the path one argument even if the folder name has spaces.
  EXPECT_EQ(app->RunProgram("touch \"" + marker + "\"", 5, 10000), kWaitObject0);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_NE(app->RunProgram("no-such-program-here", 5, 0), 0);
}

}  // namespace
}  // namespace kesto
