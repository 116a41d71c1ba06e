#include "app/KestoApp.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/AutomationRegistration.h"
#include "app/CrashHandler.h"
#include "app/NamedEvent.h"
#include "app/PluginSearch.h"
#include "app/ProcessPriority.h"
#include "app/Profile.h"
#include "app/TaviskReadyEvent.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

#ifndef KESTO_FILE_VERSION
#define KESTO_FILE_VERSION "Version 0.1"
#endif
#ifndef KESTO_VERSION_COMMENTS
#define KESTO_VERSION_COMMENTS "Build 692"
#endif

namespace kesto {
namespace {

CKestoApp* g_app = nullptr;

std::string RunningProgramPath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

// Runs one exit step; an exception ends only that step.
void Guarded(const std::function<void()>& step) {
  try {
    if (step) step();
  } catch (...) {
  }
}

// The integer at the start of text, or fallback when there is none.
int LeadingInt(const std::string& text, int fallback) {
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  if (digits == 0) return fallback;
  return std::atoi(text.substr(0, digits).c_str());
}

}  // namespace

CKestoApp* GetKestoApp() { return g_app; }

void ParseVersionNumbers(const std::string& fileVersion, const std::string& comments, int& major, int& minor,
                         int& build) {
  major = 0;
  minor = 0;
  build = 692;
  if (size_t space = comments.find(' '); space != std::string::npos) build = LeadingInt(comments.substr(space + 1), build);
  size_t point = fileVersion.find('.');
  if (point == std::string::npos) return;
  size_t space = fileVersion.rfind(' ', point);
  if (space == std::string::npos) return;
  major = LeadingInt(fileVersion.substr(space + 1, point - space - 1), 0);
  minor = LeadingInt(fileVersion.substr(point + 1), 0);
}

CKestoApp::CKestoApp(AppShell* shell, std::vector<std::string> args, std::string programPath)
    : m_shell(shell), m_args(std::move(args)), m_programPath(std::move(programPath)) {
  if (m_programPath.empty()) m_programPath = RunningProgramPath();
  g_app = this;
}

CKestoApp::~CKestoApp() {
  CloseTaviskReadyEvent(m_taviskReady);
  CrashHandler::Uninstall();
  CrashHandler::SetReporter(nullptr);
  CrashHandler::ClearStops();
  ShutdownLogging(true);
  m_logging = false;
  m_logger.SetOn(false);
  if (g_app == this) g_app = nullptr;
}

void CKestoApp::Log(const std::string& text, const char* category, int level) {
  if (m_logging) m_logger.WriteLog(text, category, level);
}

void CKestoApp::Skipped(const char* what) { Log(std::string(what) + " skipped: not part of this build", "Main", kLogNotable); }

void CKestoApp::ShowStatus(const std::string& text) {
  if (m_shell != nullptr && m_splash) m_shell->ShowSplashStatus(text);
  if (!text.empty()) Log(text, "SplashScreen", kLogNotable);
}

void CKestoApp::ToggleLogging() {
  m_logging = !m_logging;
  m_logger.SetOn(m_logging);
}

void CKestoApp::GetVersionNumbers(int& major, int& minor, int& build) const {
  ParseVersionNumbers(KESTO_FILE_VERSION, KESTO_VERSION_COMMENTS, major, minor, build);
}

void CKestoApp::InstallCrashHandler() {
  CrashHandler::Install();
  CrashHandler::SetReporter([this](const std::string& report) {
    Log(report, "Main", kLogError);
    // A box can only be shown from the thread that owns the windows.
    if (std::this_thread::get_id() == m_uiThread) AskUser(report, "Kesto", unsigned(MB_OK) | MB_ICONERROR);
  });
  CrashHandler::AddStop([this] { m_logging = false; });
  CrashHandler::AddStop([this] { if (m_services.shutdownScriptEngine) m_services.shutdownScriptEngine(); });
  CrashHandler::AddStop([this] { if (m_services.stopChannels) m_services.stopChannels(); });
  CrashHandler::AddStop([this] { if (m_services.shutdownClipDevices) m_services.shutdownClipDevices(); });
  CrashHandler::AddStop([] { ShutdownLogging(true); });
}

bool CKestoApp::CreateRegistryRoot() {
  HKEY root = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kRegistryRoot, &root, &disposition) != ERROR_SUCCESS) return true;
  DWORD subkeys = 0;
  DWORD values = 0;
  RegQueryInfoKey(root, &subkeys, &values);
  RegCloseKey(root);
  return disposition == REG_CREATED_NEW_KEY || subkeys < 3;
}

void CKestoApp::SetProcessPriority() {
  m_priority = GetProfileString(kSettingsSection, "Process Priority", "");
  ApplyPriorityClass(ChoosePriorityClass(m_priority), &m_priorityError);
}

void CKestoApp::FindProgramFolder() {
  if (m_programPath.empty()) return;
  size_t slash = m_programPath.find_last_of('/');
  if (slash == std::string::npos) return;
  m_programFolder = m_programPath.substr(0, slash + 1);
  // The character translator of the Morvent machines takes the folder here once it exists.
  ::setenv("MAGICK_HOME", m_programFolder.c_str(), 1);
  m_logger.SetConfigFolder(m_programFolder);
}

void CKestoApp::ApplyLoggingSwitch() {
  int value = GetProfileInt("Preference", "ENABLE LOGGING", m_logging ? 1 : 0);
  if ((value == 1) != m_logging) ToggleLogging();
  if (!m_logging) return;
  Log("Command line = " + JoinCommandLine(m_args), "SplashScreen", kLogRoutine);
  if (!m_priority.empty()) Log("Process priority " + m_priority, "SplashScreen", kLogNotable);
  if (!m_priorityError.empty()) {
    Log("Process priority " + std::string(PriorityClassName(ChoosePriorityClass(m_priority))) +
            " not granted: " + m_priorityError,
        "SplashScreen", kLogNotable);
  }
}

bool CKestoApp::HandleRegistrationSwitches() {
  bool registering = HasSwitch(m_upperLine, "-REGISTER");
  bool unregistering = !registering && HasSwitch(m_upperLine, "-UNREGISTER");
  if (!registering && !unregistering) return false;
  m_networkStarted = true;
  if (registering) {
    if (RegisterAutomationServer(m_programPath)) {
      AskUser("Successfully Registered Kesto PlugIn", "Kesto", unsigned(MB_OK) | MB_ICONINFORMATION);
    } else {
      char text[96];
      std::snprintf(text, sizeof text, "Error Registering Kesto PlugIn: %x", unsigned(ERROR_CANTWRITE));
      AskUser(text, "Kesto", unsigned(MB_OK) | MB_ICONERROR);
    }
    return true;
  }
  UnregisterAutomationServer();
  AskUser("Successfully Unregistered Kesto PlugIn", "Kesto", unsigned(MB_OK) | MB_ICONINFORMATION);
  return true;
}

bool CKestoApp::IsAnotherInstanceRunning() {
  const std::filesystem::path folder = Registry::Folder();
  if (m_instanceLock.TryAcquire(folder) || !m_instanceLock.WasBusy()) return false;
  for (;;) {
    int answer = AskUser("Kesto is already running!\n", "Warning!", unsigned(MB_ABORTRETRYIGNORE) | MB_ICONWARNING);
    if (answer == IDRETRY) {
      if (m_instanceLock.AcquireWithin(folder, 5000)) return false;
      continue;
    }
    // The other copy still runs: leave the clean-exit mark so its clip player starts normally.
    if (!m_instanceLock.TryAcquire(folder)) WriteProfileInt(kStatusSection, "Exit", 1);
    return answer == IDABORT;
  }
}

void CKestoApp::SearchPlugins() {
  if (m_programFolder.empty()) return;
  ShowStatus("Searching for Plugins...");
  int files = SearchPluginFolder(std::filesystem::path(m_programFolder) / "Plugins", [this](const std::string& path) {
    if (m_services.loadPlugin) {
      m_services.loadPlugin(path);
    } else {
      Log("Plugin not loaded (no plug-in loader): " + path, "Plugin", kLogNotable);
    }
  });
  Log("Plugin search found " + std::to_string(files) + " file(s)", "Plugin", kLogRoutine);
  ShowStatus("");
}

void CKestoApp::RegisterDocTemplates() {
  // The scene document's views come with the document subsystems; the table names what start-up offers.
  m_docTemplates = {"scene timeline", "properties", "scene graph", "canvas", "output", "key-frame graph",
                    "playlist", "clip control", "template update", "custom", "all-scenes tree"};
  if (m_services.openBrowser) m_docTemplates.insert(m_docTemplates.begin() + 7, "browser");
  if (m_macrosAvailable) {
    m_docTemplates.push_back("script editor");
    m_docTemplates.push_back("macro shot box");
  }
}

void CKestoApp::ReopenWindows() {
  if (m_firstRun) {
    if (m_services.openBrowser) {
      m_services.openBrowser();
      m_windows.browser = true;
    }
  } else {
    if (m_services.openBrowser) {
      int count = GetProfileInt("Total Browser", "Total", 0);
      if (count >= 100) count = 1;
      if (count >= 1) {
        ShowStatus("Initializing browser(s)...");
        for (int i = 0; i < count; ++i) m_services.openBrowser();
        m_windows.browser = true;
      }
    }
    if (ProfileSectionExists("Key Frame")) m_windows.keyFrameGraph = true;
  }
  m_windows.sceneGraph = m_firstRun || ProfileSectionExists("Scene Graph");
  m_windows.timeLine = m_firstRun || ProfileSectionExists("Time Line");
  m_windows.sceneTree = m_firstRun || ProfileSectionExists("Scene Tree");
}

bool CKestoApp::ProcessShellCommand() {
  switch (m_commandLine.shellCommand) {
    case CommandLineInfo::FileOpen:
      Log("Opening " + m_commandLine.fileName, "Main", kLogRoutine);
      return m_shell->OpenDocumentFile(m_commandLine.fileName);
    case CommandLineInfo::FileNew: return m_shell->NewDocument();
    case CommandLineInfo::FileNothing: return true;
  }
  return true;
}

bool CKestoApp::InitInstance() {
  Log("Starting Kesto", "Main", kLogRoutine);
  InstallCrashHandler();
  GetVersionNumbers(m_major, m_minor, m_build);
  m_upperLine = UpperCase(JoinCommandLine(m_args));
  m_hardwareModel = GetProfileInt(kSettingsSection, "Hardware Model", kOfflineModel, HKEY_LOCAL_MACHINE);

  m_firstRun = CreateRegistryRoot();
  SetProcessPriority();
  FindProgramFolder();
  ApplyLoggingSwitch();
  if (HandleRegistrationSwitches()) return false;

  m_commandLine = ParseCommandLine(m_args);
  m_serverMode = m_commandLine.runEmbedded || m_commandLine.runAutomated || HasSwitch(m_upperLine, "-FORCESERVER");
  m_hardwarePresent = m_hardwareModel != kOfflineModel;
  if (IsAnotherInstanceRunning()) return false;
  if (!m_serverMode && m_shell != nullptr) {
    m_shell->CreateSplash();
    m_splash = true;
  }
  m_macrosAvailable = true;
  // Sockets need no library start on this system; the automation server joins with its subsystem.
  m_networkStarted = true;
  Skipped("Automation server start");
  m_automationUI = m_serverMode;
  m_automatedClient = m_serverMode;
  RegisterDocTemplates();

  if (m_shell == nullptr || !m_shell->CreateMainFrame()) return false;
  m_uiThread = std::this_thread::get_id();
  std::string assetRoot = Registry::Folder().string();
  m_preferences = std::make_unique<CPreferences>(assetRoot, m_automationUI);
  auto [screenWidth, screenHeight] = m_shell->ScreenSize();
  m_preferences->SetScreenSize(screenWidth, screenHeight);
  m_preferences->Serialize(true);

  SearchPlugins();
  m_docTemplates.push_back("HTML browser");
  if (!m_services.openBrowser) Skipped("Browser data source registration");
  m_taviskReady = CreateTaviskReadyEvent();
  ReopenWindows();
  if (m_macrosAvailable) {
    ShowStatus("Initializing macros...");
    if (m_services.initMacros) m_services.initMacros(); else Skipped("Macro engine start");
    ShowStatus("Macro Initialization Complete");
  }
  if (m_hardwarePresent) {
    ShowStatus("Reading hardware settings from registry...");
    if (m_services.setupBoards) m_services.setupBoards(); else Skipped("Board set-up");
  }
  m_processingShellCommand = true;
  ShowStatus("Processing startup info...");
  if (!ProcessShellCommand()) return false;
  m_processingShellCommand = false;
  ShowStatus("Searching for Clip Devices...");
  if (m_services.searchClipDevices) m_services.searchClipDevices(); else Skipped("Clip device search");
  ShowStatus("Initializing User Interface...");
  if (!m_shell->HasActiveDocument() && m_commandLine.shellCommand != CommandLineInfo::FileNew) m_shell->NewDocument();
  if (m_firstRun || ProfileSectionExists("Property Sheet") || m_automationUI) {
    if (m_services.openProperties) m_services.openProperties();
    m_windows.properties = true;
  }

  m_basicWindowsOnly = false;
  bool minimised = m_automationUI;
  if (m_automationUI) m_preferences->SetInt("SHOW TEMPLATE DLG", 0);
  m_shell->ShowMainWindow(minimised);
  if (m_automationUI) {
    ShowStatus("Hiding Kesto UI for automated use...");
    m_shell->HideMainWindow();
  }
  m_shell->ActivateCanvas();
  ShowStatus("Initializing Zeltrin...");
  if (m_services.startZeltrin) m_services.startZeltrin(); else Skipped("Zeltrin protocol start");

  if (m_serverMode) {
    CrossProcessEvent startup;
    if (startup.Open(kStartupEventName)) {
      startup.Set();
      Log("KestoStartupEvent set", "Main", kLogRoutine);
    }
  }
  if (m_splash) {
    m_shell->CloseSplash();
    m_splash = false;
  }
  if (std::optional<uint32_t> adjust = GetProfileDword("Preference", "XY VIEW ADJUST")) m_xyViewAdjust = *adjust;
  Log("Start-up complete", "Main", kLogRoutine);
  return true;
}

int CKestoApp::Run() { return m_shell != nullptr ? m_shell->RunMessageLoop() : 0; }

int CKestoApp::ExitInstance() {
  try {
    if (!HasUIThread()) Guarded(m_services.shutdownClipDevices);
    CloseTaviskReadyEvent(m_taviskReady);
    m_taviskReady = nullptr;
    Guarded(m_services.shutdownScriptEngine);
    Guarded(m_services.releasePlugins);
  } catch (...) {
  }
  Guarded([] { WriteProfileInt(kStatusSection, "Exit", 1); });
  Log("Exit", "Main", kLogRoutine);
  m_instanceLock.Release();
  return 0;
}

}  // namespace kesto
