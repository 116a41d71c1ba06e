/*
 * Starts and stops the application object inside the test process, with a fake shell, a scripted
 * prompt and a configuration folder of its own in place of the real surroundings. A test first
 * writes the profile values or files it needs and replaces any service callbacks, because start-up
 * reads and calls them; then it runs InitInstance and, where the end matters, ExitInstance.
 * Results are read from the shell's call list, the questions asked, the log lines and the "Exit"
 * mark in the profile. The plain tests without the fixture check the helpers that turn texts into
 * a priority class, version numbers and command line settings.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/AutomationRegistration.h"
#include "app/CommandLine.h"
#include "app/InstanceLock.h"
#include "app/KestoApp.h"
#include "app/NamedEvent.h"
#include "app/ProcessPriority.h"
#include "app/tests/TestSupport.h"
#include "automation/VersionStrings.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// Shared surroundings of the application tests. An app built in a test is a local of that test, so
// it is gone before the shell and prompt it points to are destroyed with the fixture.
class KestoAppTest : public ::testing::Test {
protected:
  void SetUp() override { SetPrompt(&m_prompt); }
  // The prompt is a member of the fixture, so the global pointer to it has to be cleared before
  // the fixture goes away.
  void TearDown() override { SetPrompt(nullptr); }

  // Puts the program in a "bin" folder under the configuration folder. Tests that expect files
  // beside the program, such as the plugins or the log configuration, rely on exactly this path.
  std::unique_ptr<CKestoApp> MakeApp(std::vector<std::string> args) {
    return std::make_unique<CKestoApp>(&m_shell, std::move(args), (m_folder.Path() / "bin" / "kesto").string());
  }
  // A missing mark reads as 0, the same as a mark of 0 that was written.
  int ExitValue() { return GetProfileInt(kStatusSection, "Exit", 0); }
  // Compares the whole text, line breaks included, with every question put to the fixture's prompt
  // so far in the test.
  bool Asked(const std::string& text) {
    for (const auto& q : m_prompt.Asked()) {
      if (q.text == text) return true;
    }
    return false;
  }
  // Each new section name adds one subkey under the root, and the value written is of no interest.
  // A count of 3 gives Section0, Section1 and Section2.
  void MakeRootSubkeys(int count) {
    for (int i = 0; i < count; ++i) WriteProfileInt("Section" + std::to_string(i), "Value", 1);
  }

  testing::ConfigFolder m_folder;
  testing::FakeShell m_shell;
  testing::FakeLogLibrary m_library;
  // Takes the address of m_library, so it must stay declared after it: members are destroyed in
  // reverse order, and the installation ends while the library still exists.
  testing::ScopedLogLibrary m_installed{&m_library};
  ScriptedPrompt m_prompt;
};

TEST_F(KestoAppTest, AStartUpShowsTheMainWindowAndTheExitIsRecorded) {
  auto app = MakeApp({});
  ASSERT_TRUE(app->InitInstance());
  EXPECT_FALSE(app->IsServerMode());
  EXPECT_TRUE(app->HasUIThread());
  EXPECT_EQ(app->GetUIThreadId(), std::this_thread::get_id());
  // The whole list is compared, so an extra, missing or reordered call fails the test. The splash
  // closes only after the main window is shown.
  const std::vector<std::string> order = {"CreateSplash", "CreateMainFrame", "NewDocument", "Show", "CloseSplash"};
  EXPECT_EQ(m_shell.calls, order);
  EXPECT_TRUE(m_shell.visible);
  EXPECT_FALSE(m_shell.minimised);
  EXPECT_FALSE(app->IsBasicWindowsOnly());
  ASSERT_NE(app->GetPreferences(), nullptr);
  EXPECT_EQ(app->GetPreferences()->GetInt("GLOBALTABSPACING"), 100);
  EXPECT_EQ(app->GetProgramFolder(), (m_folder.Path() / "bin").string() + "/");
  // The mark stays 0 while the program runs and turns to 1 in ExitInstance, not in Run.
  EXPECT_EQ(ExitValue(), 0);
  EXPECT_EQ(app->Run(), 0);
  EXPECT_EQ(app->ExitInstance(), 0);
  EXPECT_EQ(ExitValue(), 1);
  EXPECT_TRUE(m_prompt.Asked().empty());
}

// The cases sit on both sides of the limit: 2 subkeys still count as a first run, 3 do not.
TEST_F(KestoAppTest, FirstRunIsARootWithFewerThanThreeSubkeys) {
  struct Case {
    int subkeys;
    bool firstRun;
  };
  for (const Case c : {Case{0, true}, Case{2, true}, Case{3, false}, Case{5, false}}) {
    // A new folder for each case keeps the subkeys of the case before out of the count. It must
    // exist before the subkeys are written, and they must be written before start-up counts them.
    testing::ConfigFolder folder;
    MakeRootSubkeys(c.subkeys);
    testing::FakeShell shell;
    CKestoApp app(&shell, {}, (folder.Path() / "kesto").string());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.IsFirstRun(), c.firstRun) << c.subkeys << " subkeys";
    // A first run opens the scene graph, time line, scene tree and properties windows.
    EXPECT_EQ(app.GetWindowFlags().sceneGraph, c.firstRun);
    EXPECT_EQ(app.GetWindowFlags().timeLine, c.firstRun);
    EXPECT_EQ(app.GetWindowFlags().sceneTree, c.firstRun);
    // The properties window opens on later runs too, so it is not compared with firstRun.
    EXPECT_TRUE(app.GetWindowFlags().properties);
    app.ExitInstance();
  }
}

TEST_F(KestoAppTest, SavedLayoutRecordsReopenTheirWindows) {
  // Three subkeys keep this from being a first run, which would open the time line without any
  // record.
  MakeRootSubkeys(3);
  // A saved "X" is enough to reopen a window. The scene graph has no record here and stays closed.
  WriteProfileInt("Time Line", "X", 10);
  WriteProfileInt("Key Frame", "X", 10);
  WriteProfileInt("Preference", "XY VIEW ADJUST", 0x00030004);
  auto app = MakeApp({});
  ASSERT_TRUE(app->InitInstance());
  EXPECT_FALSE(app->IsFirstRun());
  EXPECT_TRUE(app->GetWindowFlags().timeLine);
  EXPECT_TRUE(app->GetWindowFlags().keyFrameGraph);
  EXPECT_FALSE(app->GetWindowFlags().sceneGraph);
  EXPECT_EQ(app->GetXYViewAdjust(), 0x00030004u);
}

TEST_F(KestoAppTest, RegistrationSwitchesDoTheirWorkAndEndStartUp) {
  struct Case {
    const char* arg;
    bool registered;
    const char* message;
  };
  // The switch is found in any letter case and also inside an argument, as in "/x-Register".
  // "-unregister" is no match for "-REGISTER" because the letter before its "register" is an N,
  // not the dash. The cases alternate, so each one must change the registration state the one
  // before it left.
  const Case cases[] = {
      {"-REGISTER", true, "Successfully Registered Kesto PlugIn"},
      {"-unregister", false, "Successfully Unregistered Kesto PlugIn"},  // not taken for -REGISTER
      {"/x-Register", true, "Successfully Registered Kesto PlugIn"},
      {"-UNREGISTER", false, "Successfully Unregistered Kesto PlugIn"},
  };
  for (const Case& c : cases) {
    testing::FakeShell shell;
    CKestoApp app(&shell, {c.arg}, "/opt/kesto/bin/kesto");
    // A registration switch makes InitInstance return false even when its work succeeded, since
    // the program is not meant to go on to its windows.
    EXPECT_FALSE(app.InitInstance()) << c.arg;
    EXPECT_FALSE(shell.Called("CreateMainFrame")) << c.arg;
    EXPECT_FALSE(shell.Called("CreateSplash")) << c.arg;
    EXPECT_EQ(IsAutomationServerRegistered(), c.registered) << c.arg;
    EXPECT_TRUE(Asked(c.message)) << c.arg;
    app.ExitInstance();
    EXPECT_EQ(ExitValue(), 1);
  }
  // The last case left the server unregistered, so the path read below comes from this call.
  RegisterAutomationServer("/opt/kesto/bin/kesto");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER,
                         std::string("Software\\Classes\\CLSID\\") + kServerClsid + "\\LocalServer32", &key),
            ERROR_SUCCESS);
  std::string path;
  RegGetString(key, "", &path);
  RegCloseKey(key);
  EXPECT_EQ(path, "/opt/kesto/bin/kesto");
}

TEST_F(KestoAppTest, ServerModeRunsHiddenAndSetsTheStartupEvent) {
  CrossProcessEvent client;
  // The event is created under its shared name before the app starts, in the role of a client that
  // waits for the server.
  ASSERT_TRUE(client.Create(kStartupEventName));
  auto app = MakeApp({"-forceserver"});
  ASSERT_TRUE(app->InitInstance());
  EXPECT_TRUE(app->IsServerMode());
  EXPECT_TRUE(app->IsAutomationUI());
  EXPECT_TRUE(app->IsAutomatedClient());
  EXPECT_FALSE(m_shell.Called("CreateSplash"));
  EXPECT_TRUE(m_shell.Called("ShowMinimised"));
  EXPECT_TRUE(m_shell.Called("Hide"));
  EXPECT_FALSE(m_shell.visible);
  // A wait of 0 does not block, so the event must already be set when InitInstance returns.
  EXPECT_TRUE(client.Wait(0));
  EXPECT_EQ(app->GetPreferences()->GetInt("SHOW TEMPLATE DLG"), 0);
  EXPECT_EQ(app->GetPreferences()->GetInt("VIDEORES CX"), 640);
}

// No event exists under the start-up name here, and that must not stop the server. The switch is
// in capitals this time.
TEST_F(KestoAppTest, ServerModeWithoutAWaitingClientStillStarts) {
  auto app = MakeApp({"-FORCESERVER"});
  ASSERT_TRUE(app->InitInstance());
  EXPECT_FALSE(m_shell.visible);
}

TEST_F(KestoAppTest, ASecondInstanceIsRefusedOnAbort) {
  // The test itself holds the lock of the configuration folder and so plays the running copy.
  InstanceLock running;
  ASSERT_TRUE(running.TryAcquire(m_folder.Path()));
  m_prompt.Answer(IDABORT);
  auto app = MakeApp({});
  EXPECT_FALSE(app->InitInstance());
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "Kesto is already running!\n");
  EXPECT_EQ(m_prompt.Asked()[0].caption, "Warning!");
  EXPECT_EQ(m_prompt.Asked()[0].type, unsigned(MB_ABORTRETRYIGNORE) | MB_ICONWARNING);
  EXPECT_FALSE(m_shell.Called("CreateMainFrame"));
  // The running copy's clean-exit mark is left in place.
  EXPECT_EQ(ExitValue(), 1);
}

// Both starts use the same folder. The first lock ends with its block, which lets the second
// TryAcquire succeed.
TEST_F(KestoAppTest, IgnoreStartsAnywayAndRetryWaitsForTheOtherCopy) {
  {
    InstanceLock running;
    ASSERT_TRUE(running.TryAcquire(m_folder.Path()));
    m_prompt.Answer(IDIGNORE);
    auto app = MakeApp({});
    EXPECT_TRUE(app->InitInstance());
  }
  InstanceLock running;
  ASSERT_TRUE(running.TryAcquire(m_folder.Path()));
  m_prompt.Answer(IDRETRY);
  // Lets go of the lock while InitInstance is already waiting after the Retry answer. The lambda
  // holds a reference to the lock, so the thread must be joined before the lock goes out of scope.
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    running.Release();
  });
  testing::FakeShell shell;
  CKestoApp app(&shell, {}, (m_folder.Path() / "kesto").string());
  // An ASSERT here would leave the test before the join on failure, and destroying a thread that
  // is still joinable ends the whole process.
  EXPECT_TRUE(app.InitInstance());
  other.join();
  EXPECT_EQ(m_prompt.Asked().size(), 2u);  // once per start, no second box after the retry
}

TEST_F(KestoAppTest, AMessageFileNamedOnTheCommandLineOpens) {
  std::string file = (m_folder.Path() / "00000012.kst").string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // app looks for it.
  std::ofstream(file) << "scene";
  auto app = MakeApp({file});
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(m_shell.opened, std::vector<std::string>{file});
  EXPECT_FALSE(m_shell.Called("NewDocument"));

  testing::FakeShell shell;
  // The first app is still alive and holds the lock of m_folder. A second folder keeps the next
  // start from meeting the question about a running copy.
  testing::ConfigFolder other;
  CKestoApp missing(&shell, {"/nowhere/00000001.kst"}, "/opt/kesto/kesto");
  EXPECT_FALSE(missing.InitInstance());  // a shell command that fails ends start-up
  EXPECT_FALSE(shell.Called("Show"));
}

TEST_F(KestoAppTest, BoardsAreSetUpUnlessTheModelIsOffline) {
  int setups = 0;
  {
    auto app = MakeApp({});
    // The callback must be in place before InitInstance, which is where the boards are set up.
    app->Services().setupBoards = [&] { ++setups; };
    ASSERT_TRUE(app->InitInstance());
    EXPECT_TRUE(app->IsOfflineModel());
    EXPECT_FALSE(app->IsHardwarePresent());
  }
  EXPECT_EQ(setups, 0);
  WriteProfileInt(kSettingsSection, "Hardware Model", 4, HKEY_LOCAL_MACHINE);
  testing::ConfigFolder other;  // a fresh folder has no lock of the first run
  WriteProfileInt(kSettingsSection, "Hardware Model", 4, HKEY_LOCAL_MACHINE);
  testing::FakeShell shell;
  CKestoApp app(&shell, {}, (other.Path() / "kesto").string());
  app.Services().setupBoards = [&] { ++setups; };
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(app.GetHardwareModel(), 4);
  EXPECT_TRUE(app.IsHardwarePresent());
  // The count is shared by both starts: 0 after the offline one and 1 after the one with model 4,
  // so the set-up ran exactly once.
  EXPECT_EQ(setups, 1);
}

TEST_F(KestoAppTest, PluginsAreSearchedInSubFolders) {
  std::filesystem::create_directories(m_folder.Path() / "bin" / "Plugins" / "Vendor");
  // The files hold only one letter and are no real libraries. That is enough because the replaced
  // loadPlugin just notes the path.
  std::ofstream(m_folder.Path() / "bin" / "Plugins" / "a.so") << "x";
  std::ofstream(m_folder.Path() / "bin" / "Plugins" / "Vendor" / "b.so") << "x";
  std::vector<std::string> loaded;
  auto app = MakeApp({});
  app->Services().loadPlugin = [&](const std::string& path) { loaded.push_back(path); };
  ASSERT_TRUE(app->InitInstance());
  // The order is part of the check: the file in the sub-folder comes before the file in the
  // Plugins folder itself.
  const std::vector<std::string> expected = {(m_folder.Path() / "bin" / "Plugins" / "Vendor" / "b.so").string(),
                                             (m_folder.Path() / "bin" / "Plugins" / "a.so").string()};
  EXPECT_EQ(loaded, expected);
  EXPECT_EQ(app->GetNextPluginCommand(), kFirstPluginCommand);
}

TEST_F(KestoAppTest, TheLoggingPreferenceSwitchesLoggingOnAtStartUp) {
  WriteProfileInt("Preference", "ENABLE LOGGING", 1);
  WriteProfileString(kSettingsSection, "Process Priority", "normal");
  // The two switches have no meaning to the test beyond showing up, joined by a space, in the
  // logged command line.
  auto app = MakeApp({"-x", "-y"});
  ASSERT_TRUE(app->InitInstance());
  EXPECT_TRUE(app->IsLogging());
  EXPECT_TRUE(app->GetLogger().IsOn());
  EXPECT_TRUE(m_library.HasLine("Command line = -x -y"));
  EXPECT_TRUE(m_library.HasLine("Process priority normal"));
  EXPECT_TRUE(m_library.HasLine("Initializing Zeltrin..."));
  EXPECT_EQ(m_library.configPath, (m_folder.Path() / "bin" / "ClientConfig.icf").string());
  for (const auto& line : m_library.lines) {
    if (line.text.find("Command line = ") != std::string::npos) {
      EXPECT_EQ(line.category, "SplashScreen");
    }
  }
  app->ToggleLogging();
  EXPECT_FALSE(app->GetLogger().IsOn());
}

TEST_F(KestoAppTest, WithLoggingOffNothingIsLogged) {
  auto app = MakeApp({});
  ASSERT_TRUE(app->InitInstance());
  EXPECT_FALSE(app->IsLogging());
  // The library is not even opened when logging is off, which is more than writing no lines.
  EXPECT_EQ(m_library.opens, 0);
}

TEST(ProcessPriorityTest, TheSettingChoosesTheClass) {
  struct Case {
    const char* setting;
    PriorityClass expected;
  };
  // Letter case does not matter. An empty setting gives High, while a word other than "realtime"
  // or "high", such as "Low", gives Normal.
  const Case cases[] = {{"", PriorityClass::High},        {"realtime", PriorityClass::RealTime},
                        {"RealTime", PriorityClass::RealTime}, {"HIGH", PriorityClass::High},
                        {"Low", PriorityClass::Normal},   {"Normal", PriorityClass::Normal}};
  for (const Case& c : cases) EXPECT_EQ(ChoosePriorityClass(c.setting), c.expected) << c.setting;
}

TEST(VersionNumbersTest, MajorMinorAndBuildFromTheVersionTexts) {
  struct Case {
    const char* fileVersion;
    const char* comments;
    int major, minor, build;
  };
  // The version is read from after the space up to the point and on: "Version 12.04" gives 12 and
  // 4. Without the space both numbers are 0. The build is the number after the first space of the
  // comments; "Release candidate 3" has "candidate" there, so 692 is used.
  const Case cases[] = {
      {"Version 6.5 (release)", "Build 812", 6, 5, 812},
      {"6.5", "Build", 0, 0, 692},  // no space before the point, no number after the space
      {"Version 12.04", "Release candidate 3", 12, 4, 692},
      {"", "", 0, 0, 692},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that the zeros and the 692 are really written by the call and not
    // left over.
    int major = -1, minor = -1, build = -1;
    ParseVersionNumbers(c.fileVersion, c.comments, major, minor, build);
    EXPECT_EQ(major, c.major) << c.fileVersion;
    EXPECT_EQ(minor, c.minor) << c.fileVersion;
    EXPECT_EQ(build, c.build) << c.comments;
  }
}

TEST(CommandLineTest, SwitchesAndTheFileToOpen) {
  // The first file name is kept and "second.kst" does not replace it. A leading slash alone does
  // not make a switch: "/data/00000001.kst" is a file, while "/automation" below is a switch.
  CommandLineInfo open = ParseCommandLine({"-FORCESERVER", "/data/00000001.kst", "second.kst"});
  EXPECT_EQ(open.shellCommand, CommandLineInfo::FileOpen);
  EXPECT_EQ(open.fileName, "/data/00000001.kst");
  EXPECT_EQ(ParseCommandLine({}).shellCommand, CommandLineInfo::FileNew);
  CommandLineInfo embedded = ParseCommandLine({"-Embedding"});
  EXPECT_TRUE(embedded.runEmbedded);
  EXPECT_EQ(embedded.shellCommand, CommandLineInfo::FileNothing);
  EXPECT_TRUE(ParseCommandLine({"/automation"}).runAutomated);
  // HasSwitch is handed text already in capitals, so "-forceServer" is found after the join and
  // UpperCase.
  EXPECT_TRUE(HasSwitch(UpperCase(JoinCommandLine({"a", "-forceServer"})), "-FORCESERVER"));
  EXPECT_FALSE(HasSwitch("-UNREGISTER", "-REGISTER"));
  // The telnet login's user is the switch's own argument, not a file to open.
  CommandLineInfo login = ParseCommandLine({"-SetTelnetLogin", "op"});
  EXPECT_TRUE(login.setTelnetLogin);
  EXPECT_EQ(login.telnetUser, "op");
  EXPECT_TRUE(login.fileName.empty());
  EXPECT_TRUE(login.unknownSwitches.empty());
  EXPECT_NE(CommandLineUsage().find("-SetTelnetLogin USER"), std::string::npos);
}

TEST_F(KestoAppTest, ExitStepsFailOnTheirOwnAndTheExitMarkIsAlwaysWritten) {
  struct Case {
    bool frame;           // start-up got as far as the main frame
    bool scriptThrows;    // a guarded step fails
    bool richEditThrows;  // a step of the shared guard fails
    std::vector<std::string> steps;
  };
  // Without a frame the second registration is missing and the clip devices are shut down at exit
  // instead. A script failure is held in its own guard, so all later steps still run. A rich edit
  // failure ends the guard it shares with the steps after it, so plugins, file types and layout
  // are missing from the list.
  const std::vector<Case> cases = {
      // Start-up registers the file types before the windows open and again, with the icon, at its end.
      {true, false, false, {"file types false false", "file types true true", "script", "plugins", "file types false false", "layout"}},
      {false, false, false, {"file types false false", "clip devices", "script", "plugins", "file types false false", "layout"}},
      {true, true, false, {"file types false false", "file types true true", "script", "plugins", "file types false false", "layout"}},
      {true, false, true, {"file types false false", "file types true true", "script"}},
  };
  for (const Case& c : cases) {
    // The case before left a 1, which would hide an exit that writes no mark.
    WriteProfileInt(kStatusSection, "Exit", 0);
    testing::FakeShell shell;
    // Makes the shell fail to create the main frame, which ends start-up early with a false
    // result.
    shell.createMainFrame = c.frame;
    CKestoApp app(&shell, {}, (m_folder.Path() / "bin" / "kesto").string());
    std::vector<std::string> steps;
    StartupServices& s = app.Services();
    s.shutdownClipDevices = [&] { steps.push_back("clip devices"); };
    s.shutdownScriptEngine = [&] {
      // Noted before the throw, so the list shows that the step was reached even when it fails.
      steps.push_back("script");
      if (c.scriptThrows) throw std::runtime_error("script engine");
    };
    // Adds nothing to the list. Its failure shows only in the steps that no longer follow.
    s.deleteRichEdit = [&] {
      if (c.richEditThrows) throw std::runtime_error("rich edit");
    };
    s.releasePlugins = [&] { steps.push_back("plugins"); };
    s.registerFileTypes = [&](bool icon, bool dde) {
      steps.push_back(std::string("file types ") + (icon ? "true" : "false") + (dde ? " true" : " false"));
    };
    s.deleteLayoutWindows = [&] { steps.push_back("layout"); };
    EXPECT_EQ(app.InitInstance(), c.frame);
    EXPECT_EQ(app.HasUIThread(), c.frame);
    EXPECT_EQ(app.GetMainFrame() != nullptr, c.frame);
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(ExitValue(), 1);
    // The frame is gone after the exit in every case, including the one where the shared guard was
    // cut short.
    EXPECT_EQ(app.GetMainFrame(), nullptr);
  }
}

TEST_F(KestoAppTest, TheDefaultDataSourceIsRegisteredAtStartUp) {
  struct Case {
    bool registered;
    std::string error;
    bool shown;
  };
  // Success is silent. Of the two failures, only the one that brings the text "File was not found"
  // puts up a box.
  for (const Case& c : {Case{true, "", false}, Case{false, "File was not found", true}, Case{false, "", false}}) {
    // A prompt for each case lets the number of questions start at 0. It replaces the fixture's
    // prompt for the length of the loop.
    ScriptedPrompt prompt;
    SetPrompt(&prompt);
    auto app = MakeApp({});
    int calls = 0;
    app->Services().registerBrowserDataSource = [&](std::string* error, std::string* file) {
      ++calls;
      *error = c.error;
      *file = "/data/Browser.db";
      return c.registered;
    };
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(calls, 1);
    std::vector<ScriptedPrompt::Question> asked = prompt.Asked();
    ASSERT_EQ(asked.size(), c.shown ? 1u : 0u) << c.error;
    if (c.shown) {
      EXPECT_EQ(asked[0].text,
                "Failed to register default browser with ODBC\nFile was not found\n\nFile: /data/Browser.db");
    }
    app->ExitInstance();
  }
  // The last local prompt has been destroyed with its loop pass, so the installed pointer must go
  // back to one that is still alive.
  SetPrompt(&m_prompt);
}

TEST_F(KestoAppTest, TheMainFrameOwnsThePreferencesAndStartsItsTimer) {
  auto app = MakeApp({});
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(app->GetMainFrame(), nullptr);
  // The app hands out the frame's own preferences object, so both pointers must be equal and not
  // just the contents.
  EXPECT_EQ(app->GetPreferences(), app->GetMainFrame()->GetPreferences());
  EXPECT_EQ(m_shell.frameHost.model, app->GetMainFrame());
  EXPECT_EQ(m_shell.frameHost.timers, (std::vector<std::pair<int, int>>{{kTimecodeTimerId, kTimecodeTimerPeriodMs}}));
  app->ExitInstance();
  // ExitInstance stops the same timer that start-up set, so no tick can be asked for once the
  // frame is gone.
  EXPECT_EQ(m_shell.frameHost.killed, std::vector<int>{kTimecodeTimerId});
  EXPECT_EQ(GetProfileString(kPlayoutSection, "PlayOut", ""), "false");
}

}  // namespace
}  // namespace kesto
