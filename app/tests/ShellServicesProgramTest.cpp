// The application object and main frame as the automation objects, the browser and the macro host
// reach them in the running program: the engine services put the program's shells in place, both
// answer for the program's own frame, and the macro host and automation write to the program's log.

#include <gtest/gtest.h>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/TestSupport.h"
#include "app/ui/EngineServices.h"
#include "app/ui/ShellServices.h"
#include "automation/AutomationMessages.h"
#include "automation/AutomationShell.h"
#include "browser/BrowserShell.h"
#include "scripting/ScriptSite.h"

namespace kesto {
namespace {

TEST(ShellServicesTest, TheEngineServicesInstallTheProgramsShellsForTheirLifeOnly) {
  ASSERT_FALSE(EngineServices::IsInstalled());
  EXPECT_NE(&GetAutomationShell(), &ProgramAutomationShell());
  EXPECT_NE(&GetBrowserShell(), &ProgramBrowserShell());
  {
    EngineServices services;
    EXPECT_EQ(&GetAutomationShell(), &ProgramAutomationShell());
    EXPECT_EQ(&GetBrowserShell(), &ProgramBrowserShell());
    // Without an application object they answer as a program without one.
    EXPECT_EQ(AutomationMainFrame(), nullptr);
    EXPECT_EQ(GetBrowserShell().FrameHub(), nullptr);
  }
  EXPECT_NE(&GetAutomationShell(), &ProgramAutomationShell());
  EXPECT_NE(&GetBrowserShell(), &ProgramBrowserShell());
}

class ShellServicesProgramTest : public testing::RunningProgramTest {
protected:
  // In place until the program has exited.
  testing::FakeLogLibrary m_library;
  testing::ScopedLogLibrary m_installed{&m_library};
};

TEST_F(ShellServicesProgramTest, AutomationAndTheBrowserReachTheProgramsMainFrame) {
  StartProgram("kesto_shell_services_frame");
  IAutomationFrame* frame = AutomationMainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetHub(), m_frame->GetHub());
  EXPECT_EQ(frame->GetReceiver(), m_frame->GetReceiver());
  EXPECT_EQ(frame->GetMessagesDirectory(), m_frame->GetMessagesDirectory());
  EXPECT_TRUE(frame->HasPreferences());
  frame->SetFramesPerSecond(25.0f);
  EXPECT_EQ(m_frame->GetFramesPerSecond(), 25.0f);
  EXPECT_EQ(GetAutomationShell().ProgramFolder(), m_app->GetProgramFolder());

  IBrowserShell& browser = GetBrowserShell();
  EXPECT_EQ(browser.FrameHub(), m_frame->GetHub());
  EXPECT_EQ(browser.FrameReceiver(), m_frame->GetReceiver());
  EXPECT_EQ(browser.StoredPaths(), &m_frame->GetPaths());
  EXPECT_EQ(browser.StyleDocument(), m_app->GetStyleDoc());
  EXPECT_EQ(browser.AssetFolders(),
            (std::vector<std::string>{m_frame->GetMessagesDirectory(), m_frame->GetImagesDirectory()}));
}

TEST_F(ShellServicesProgramTest, TheMacroHostAndAutomationWriteToTheProgramsLog) {
  StartProgram("kesto_shell_services_log");
  ASSERT_FALSE(m_app->IsLogging());
  EXPECT_FALSE(GetMacroEngineHost().IsLogging());
  EXPECT_FALSE(GetMacroEngineHost().WriteLog("Macro", 1, "written while off"));
  EXPECT_FALSE(AutomationLogging());
  m_app->ToggleLogging();
  ASSERT_TRUE(m_app->IsLogging());
  EXPECT_TRUE(GetMacroEngineHost().IsLogging());
  EXPECT_TRUE(GetMacroEngineHost().WriteLog("Macro", 1, "from the macro host"));
  EXPECT_TRUE(m_library.HasLine("from the macro host"));
  EXPECT_TRUE(AutomationLogging());
  AutomationLog("Plugin", 1, "from automation %d", 7);
  EXPECT_TRUE(m_library.HasLine("from automation 7"));
  EXPECT_FALSE(m_library.HasLine("written while off"));
}

}  // namespace
}  // namespace kesto
