/*
 * Carries the program from its first settings read to its last settings write. InitInstance goes
 * in a fixed order: settings and logging, registration switches, the test for another copy, the
 * main frame, then what builds on the frame, such as browsers and the first document. Much of the
 * work runs through optional callbacks in m_services, with a skipped step or a fallback where one
 * is missing. ExitInstance stops the remote paths before it closes documents and frame. In
 * between, the time methods share the current frame in m_timeList, and the scene-window methods
 * share the flags in m_windows.
 */
#include "app/KestoApp.h"

#include <algorithm>
#include "app/AcceleratorManager.h"
#include "automation/remote/AutomationSocket.h"

#include <pthread.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>

#include "app/AutomationRegistration.h"
#include "app/CrashHandler.h"
#include "app/LogBridges.h"
#include "app/MessageBoxes.h"
#include "app/NamedEvent.h"
#include "app/PluginSearch.h"
#include "app/ProcessPriority.h"
#include "app/RunningInstance.h"
#include "app/TaviskReadyEvent.h"
#include "automation/VersionStrings.h"
#include "boards/zirn/ZirnPanel.h"
#include "interchange/QuantelFTPFile.h"
#include "control/TelnetServer.h"
#include "control/ZltLink.h"
#include "platform/StartupGate.h"
#include "platform/SafeSave.h"
#include "platform/MessageHub.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

// The latest CKestoApp constructed; its destructor clears the pointer again, but only while it
// still points to that object.
CKestoApp* g_app = nullptr;

// Asks the kernel for the path of the running executable. Empty on failure, which leaves the
// program folder empty and so switches the plug-in search off.
std::string RunningProgramPath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

// Runs one exit step; an exception ends only that step.
void Guarded(const std::function<void()>& step) {
  try {
    // An empty function counts as done, so optional services can be handed in without a test.
    if (step) step();
  } catch (...) {
  }
}

// The logging folder, where the crash file goes beside the logs.
std::filesystem::path LogFolder() {
  // A variable that is set but empty counts as unset in each of these tests, so an empty value
  // does not put the logs under a relative path.
  if (const char* dir = std::getenv("KESTO_LOG_DIR"); dir && *dir) return dir;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
    return std::filesystem::path(state) / "Velmar" / "Kesto" / "Logs";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "state" / "Velmar" / "Kesto" / "Logs";
}

}  // namespace

CKestoApp* GetKestoApp() { return g_app; }

CKestoApp::CKestoApp(AppShell* shell, std::vector<std::string> args, std::string programPath)
    : m_shell(shell), m_args(std::move(args)), m_programPath(std::move(programPath)) {
  // A path handed in wins; the kernel is asked only when the caller gave none.
  if (m_programPath.empty()) m_programPath = RunningProgramPath();
  g_app = this;
}

CKestoApp::~CKestoApp() {
  // The box path outlives this program: it must not reach its frame or logger any more.
  MessageBoxServices& boxes = GetMessageBoxPath().Services();
  // The services are cleared only while they still point to this object's logger, so a later
  // owner's settings stay.
  if (boxes.logger == &m_logger) {
    boxes.logger = nullptr;
    boxes.statusPaneText = nullptr;
  }
  // Work that calls back into this object ends before its members go. The crash reporter and the
  // stops hold `this`, so the handler is uninstalled and both are dropped here; logging shuts down
  // after them so that the earlier steps can still write.
  StopAutomationServer();
  m_clientWatch.Stop();
  CloseTaviskReadyEvent(m_taviskReady);
  CrashHandler::Uninstall();
  CrashHandler::SetReporter(nullptr);
  CrashHandler::ClearStops();
  InstallLogBridges(nullptr);
  ShutdownLogging(true);
  m_logging = false;
  m_logger.SetOn(false);
  if (g_app == this) g_app = nullptr;
}

void CKestoApp::Log(const std::string& text, const char* category, int level) {
  // With logging off the text is dropped without a sign, so a message an operator must see needs
  // Warn or a box as well.
  if (m_logging) m_logger.WriteLog(text, category, level);
}

void CKestoApp::Warn(const std::string& text, const char* category) {
  Log(text, category, kLogError);
  // Goes to the error output whether or not logging is on.
  std::fprintf(stderr, "Kesto warning: %s\n", text.c_str());
}

void CKestoApp::Skipped(const char* what) { Log(std::string(what) + " skipped: not part of this build", "Main", kLogNotable); }

// The service is called without a test, so the caller must make sure it exists. A failure without
// an error text passes in silence; only one that gives a reason is logged and shown.
void CKestoApp::RegisterBrowserDataSource() {
  std::string error, file;
  if (m_services.registerBrowserDataSource(&error, &file) || error.empty()) return;
  std::string text = "Failed to register default browser with ODBC\n" + error + "\n\nFile: " + file;
  Log(text, "Main", kLogNotable);
  AskUser(text, "Kesto", unsigned(MB_OK) | MB_ICONWARNING);
}

void CKestoApp::ShowStatus(const std::string& text) {
  // An empty text blanks the splash line but is not logged. Once m_splash is false the same calls
  // go on as plain log entries, so start-up steps need not know whether a splash is shown.
  if (m_shell != nullptr && m_splash) m_shell->ShowSplashStatus(text);
  if (!text.empty()) Log(text, "SplashScreen", kLogNotable);
}

void CKestoApp::GetVersionNumbers(int& major, int& minor, int& build) const {
  ParseVersionNumbers(ProgramFileVersion(), ProgramVersionComments(), major, minor, build);
}

void CKestoApp::GetVersionStrings(std::string& fileVersion, std::string& comments) const {
  fileVersion = std::string(m_serverMode ? "Server " : "") + ProgramFileVersion();
  comments = ProgramVersionComments();
}

void CKestoApp::InstallCrashHandler() {
  CrashHandler::Install();
  std::error_code error;
  std::filesystem::path logs = LogFolder();
  // The folder is made now, in normal running, so that the report file has a place to go when a
  // crash comes.
  std::filesystem::create_directories(logs, error);
  CrashHandler::SetReportFile((logs / "KestoCrash.txt").string());
  CrashHandler::SetReporterWaitsForOperator(true);
  CrashHandler::SetReporter([this](const std::string& report) {
    Log(report, "Main", kLogError);
    // The box is drawn by the user-interface thread; when that thread is the one that faulted it
    // cannot draw any more, and the terminal and the crash file hold the report.
    if (!HasUIThread() || CrashHandler::FaultingThread() == m_uiPthread) return;
    AskUser(report, "Kesto", unsigned(MB_OK) | MB_ICONERROR);
  });
  // Each stop looks at its service and at the frame when it runs, not when it is added: at this
  // point of start-up the frame does not exist and CreateMainFrame has not yet filled in
  // deleteBoardMemoryManager.
  CrashHandler::AddStop([this] { m_logging = false; });
  CrashHandler::AddStop([this] { if (m_services.shutdownScriptEngine) m_services.shutdownScriptEngine(); });
  CrashHandler::AddStop([this] { if (m_mainFrame && m_services.deleteBoardMemoryManager) m_services.deleteBoardMemoryManager(); });
  CrashHandler::AddStop([this] { if (m_mainFrame && m_services.stopChannels) m_services.stopChannels(); });
  CrashHandler::AddStop([this] { if (m_services.shutdownClipDevices) m_services.shutdownClipDevices(); });
  CrashHandler::AddStop([] { ShutdownLogging(true); });
}

// Opens or creates the program's root key and tells whether this counts as a first run. A root
// that cannot be opened, one just created and one with fewer than three subkeys all do: an
// existing root with 2 subkeys is a first run, one with 3 is not. ReopenWindows and the property
// sheet step go by the answer.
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
  // This runs before the logging switch is read, so the wish and any error are kept in members for
  // ApplyLoggingSwitch to report.
  m_priority = GetProfileString(kSettingsSection, "Process Priority", "");
  ApplyPriorityClass(ChoosePriorityClass(m_priority), &m_priorityError);
}

void CKestoApp::FindProgramFolder() {
  if (m_programPath.empty()) return;
  size_t slash = m_programPath.find_last_of('/');
  if (slash == std::string::npos) return;
  // The slash stays on the end: "/opt/kesto/Kesto" gives "/opt/kesto/".
  m_programFolder = m_programPath.substr(0, slash + 1);
  // The character translator of the Morvent machines takes the folder here once it exists.
  ::setenv("MAGICK_HOME", m_programFolder.c_str(), 1);
  m_logger.SetConfigFolder(m_programFolder);
}

void CKestoApp::ApplyLoggingSwitch() {
  // The present state is the default, so a missing setting changes nothing. Only the value 1 means
  // on; a stored 2 counts as off, just like 0.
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

// Handles a start that only registers or unregisters the automation server. True tells
// InitInstance to stop there, before the test for another copy, so registration works while the
// program is running elsewhere. When both switches are found, registering wins.
bool CKestoApp::HandleRegistrationSwitches() {
  bool registering = HasSwitch(m_upperLine, "-REGISTER");
  bool unregistering = !registering && HasSwitch(m_upperLine, "-UNREGISTER");
  if (!registering && !unregistering) return false;
  m_networkStarted = true;
  // InitInstance has set the exit code to 1 beforehand; here the early end is a success unless the
  // registration below fails.
  m_startupExitCode = 0;
  if (registering) {
    if (RegisterAutomationServer(m_programPath)) {
      AskUser("Successfully Registered Kesto PlugIn", "Kesto", unsigned(MB_OK) | MB_ICONINFORMATION);
    } else {
      char text[96];
      std::snprintf(text, sizeof text, "Error Registering Kesto PlugIn: %x", unsigned(ERROR_CANTWRITE));
      m_startupExitCode = 1;
      AskUser(text, "Kesto", unsigned(MB_OK) | MB_ICONERROR);
    }
    return true;
  }
  UnregisterAutomationServer();
  AskUser("Successfully Unregistered Kesto PlugIn", "Kesto", unsigned(MB_OK) | MB_ICONINFORMATION);
  return true;
}

// Looks for another copy in two ways, first by its process and then by the lock file, and asks the
// operator when either finds one. True means this start must be given up. The lock is tried only
// when no process was found, and a free lock is then kept for this copy's lifetime.
bool CKestoApp::IsAnotherInstanceRunning() {
  const std::filesystem::path folder = Registry::Folder();
  std::string programName = std::filesystem::path(m_programPath).filename().string();
  std::optional<pid_t> other = FindRunningInstance(programName, folder);
  // The lock stays as a second witness: it also sees a copy whose process cannot be read.
  if (!other) {
    // A lock file that could not be made at all is no sign of another copy, so start-up goes on
    // without a lock.
    if (m_instanceLock.TryAcquire(folder) || !m_instanceLock.WasBusy()) return false;
    long holder = InstanceLock::HolderPid(folder);
    if (holder > 0) other = pid_t(holder);
  }
  // The process id from the lock file can be unknown, or equal to this process's own. Neither can
  // be watched, so the lock itself then tells whether the other copy is still there.
  bool byProcess = other && *other != ::getpid();
  std::unique_ptr<ProcessWatch> watch = byProcess ? std::make_unique<ProcessWatch>(*other) : nullptr;
  // Retry is offered only where the end of the other copy can be noticed: through a process watch
  // that can wait, or through the lock.
  bool canWait = !byProcess || watch->CanWait();
  unsigned buttons = canWait ? unsigned(MB_ABORTRETRYIGNORE) : unsigned(MB_YESNO);
  for (;;) {
    int answer = AskUser("Kesto is already running!\n", "Warning!", buttons | MB_ICONWARNING);
    if (answer == IDRETRY && canWait) {
      // Waits at most 5 seconds. If the other copy is still there, the loop asks again rather than
      // giving up.
      bool ended = byProcess ? watch->WaitForEnd(5000) : m_instanceLock.AcquireWithin(folder, 5000);
      if (!ended) continue;
      // A process watch does not touch the lock, so it is taken here once the other copy has
      // ended. After AcquireWithin it is already held and the call returns at once.
      m_instanceLock.TryAcquire(folder);
      return false;
    }
    // In the lock case this attempt is also the acquisition: if the other copy has gone in the
    // meantime, this one now holds the lock.
    bool stillRuns = byProcess ? watch->IsRunning() : !m_instanceLock.TryAcquire(folder);
    // The other copy still runs: leave the clean-exit mark so its clip player starts normally.
    if (stillRuns) WriteProfileInt(kStatusSection, "Exit", 1);
    return answer == IDABORT;
  }
}

void CKestoApp::SearchPlugins() {
  // The folder is empty when the program's path is unknown or has no slash; a search would then
  // run relative to the current directory.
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
  // Position 7 puts the browser between "playlist" and "clip control". When openBrowser is not
  // there yet, InitInstance adds the entry after the main frame is made.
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
      // A stored count of 100 or more is not believed and opens a single browser: 250 opens 1, 99
      // opens 99, and 0 or a negative number opens none.
      if (count >= 100) count = 1;
      if (count >= 1) {
        ShowStatus("Initializing browser(s)...");
        for (int i = 0; i < count; ++i) m_services.openBrowser();
        m_windows.browser = true;
      }
    }
    // The key-frame graph returns only from a stored section, unlike the three windows below,
    // which a first run shows as well.
    if (ProfileSectionExists("Key Frame")) m_windows.keyFrameGraph = true;
  }
  m_windows.sceneGraph = m_firstRun || ProfileSectionExists("Scene Graph");
  m_windows.timeLine = m_firstRun || ProfileSectionExists("Time Line");
  m_windows.sceneTree = m_firstRun || ProfileSectionExists("Scene Tree");
}

// Carries out what the command line asks for. False makes InitInstance give up the start; a
// command that asks for nothing counts as done.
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
  // Remote requests wait from here until start-up is complete (the socket opens before the scene
  // document and its canvas are made); a start-up that fails lets them go as it returns.
  struct StartupScope {
    // The destructor covers each early return below. On the successful path CompleteStartup is
    // called by hand before the ready line is printed, and once more as the scope ends.
    StartupScope() { BeginStartup(); }
    ~StartupScope() { CompleteStartup(); }
  } startup;
  m_startupExitCode = 1;
  Log("Starting Kesto", "Main", kLogRoutine);
  InstallCrashHandler();
  GetVersionNumbers(m_major, m_minor, m_build);
  m_upperLine = UpperCase(JoinCommandLine(m_args));
  m_hardwareModel = GetProfileInt(kSettingsSection, "Hardware Model", kOfflineModel, HKEY_LOCAL_MACHINE);

  // Must come before the steps that ask whether this is a first run, since creating the key is
  // itself part of the test.
  m_firstRun = CreateRegistryRoot();
  SetProcessPriority();
  // Comes before the logging switch, because it gives the logger its configuration folder.
  FindProgramFolder();
  ApplyLoggingSwitch();
  if (HandleRegistrationSwitches()) return false;

  m_commandLine = ParseCommandLine(m_args);
  // Set before the frame and the socket are made, as both depend on it. -FORCESERVER gives server
  // mode without the embedding or automation switches.
  m_serverMode = m_commandLine.runEmbedded || m_commandLine.runAutomated || HasSwitch(m_upperLine, "-FORCESERVER");
  m_hardwarePresent = m_hardwareModel != kOfflineModel;
  // Stands ahead of the splash, the socket and the frame, so a start that is given up has none of
  // them to take down.
  if (IsAnotherInstanceRunning()) return false;
  if (!m_serverMode && m_shell != nullptr) {
    m_shell->CreateSplash();
    m_splash = true;
  }
  // Must be set before RegisterDocTemplates, which adds the two macro templates only when it is
  // true.
  m_macrosAvailable = true;
  // Sockets need no library start on this system; the automation server joins with its subsystem.
  m_networkStarted = true;
  // The automation socket: in server mode, or whenever "AutomationSocketAlways" asks; its path from
  // KESTO_AUTOMATION_SOCKET, else the "AutomationSocket" setting, else the runtime folder's.
  if (m_serverMode || GetProfileInt(kSettingsSection, "AutomationSocketAlways", 0) != 0) {
    std::string socketPath = GetProfileString(kSettingsSection, "AutomationSocket", "");
    // The stored setting is used only when it is not empty and the environment variable is unset
    // or empty; otherwise DefaultAutomationSocketPath decides.
    if (const char* path = std::getenv("KESTO_AUTOMATION_SOCKET"); socketPath.empty() || (path != nullptr && *path != '\0'))
      socketPath = DefaultAutomationSocketPath();
    StartAutomationServer(socketPath);
  }
  // CreateMainFrame passes this flag to the frame's constructor, so it has to be settled first.
  m_automationUI = m_serverMode;
  m_automatedClient = m_serverMode;
  m_embedded = m_commandLine.runEmbedded;
  RegisterDocTemplates();
  if (m_services.registerFileTypes) m_services.registerFileTypes(false, false); else RegisterFileTypes(false, false);

  // From here on m_mainFrame exists; the steps below use it without a further test.
  if (!CreateMainFrame()) return false;
  // Records and reads go to the asset folders: a new user has them from the first start on, each
  // readable by its owner only.
  if (CPreferences* preferences = m_mainFrame->GetPreferences()) {
    for (const std::string& type : CPreferences::AssetTypes()) {
      const std::string folder = preferences->GetCustomPath(type);
      // An asset type without a path is passed over.
      if (folder.empty()) continue;
      std::optional<std::filesystem::path> resolved;
      // An absolute path is taken as it stands; others go through the frame's own path rules,
      // which may find no place for them.
      if (folder.front() == '/') resolved = std::filesystem::path(folder);
      else resolved = m_mainFrame->GetPaths().Resolve(folder);
      std::error_code ec;
      // An existing folder is left as it is, permissions included. One that cannot be made is only
      // logged, and start-up goes on.
      if (!resolved || std::filesystem::is_directory(*resolved, ec)) continue;
      std::string error;
      if (!CreatePrivateFolders(*resolved, error))
        Log("Cannot create the " + type + " folder " + folder + ": " + error, "Main", kLogNotable);
    }
  }
  // The program's browser windows come with its main frame: the browser template takes its place then.
  if (m_services.openBrowser && std::find(m_docTemplates.begin(), m_docTemplates.end(), "browser") == m_docTemplates.end())
    m_docTemplates.insert(m_docTemplates.begin() + std::min<size_t>(7, m_docTemplates.size()), "browser");

  SearchPlugins();
  m_docTemplates.push_back("HTML browser");
  // The test is needed here because RegisterBrowserDataSource calls the service unchecked.
  if (m_services.registerBrowserDataSource) RegisterBrowserDataSource(); else Skipped("Browser data source registration");
  m_taviskReady = CreateTaviskReadyEvent();
  // The still store the browser's Quantel pages and their thumbnail workers reach.
  CQuantelFTPFile::SetDefaultLogin(GetProfileString("Quantel", "IPAddress", "127.0.0.1"), "ftp", "");
  // Waits for the main frame because the browser service may only arrive with it.
  ReopenWindows();
  if (m_macrosAvailable) {
    ShowStatus("Initializing macros...");
    if (m_services.initMacros) m_services.initMacros(); else Skipped("Macro engine start");
    ShowStatus("Macro Initialization Complete");
  }
  if (m_hardwarePresent) {
    ShowStatus("Reading hardware settings from registry...");
    // Without a set-up of its own the channel manager of the first document sets the boards up.
    if (m_services.setupBoards) m_services.setupBoards();
    else Log("The boards are set up with the first scene document's channels", "Main", kLogRoutine);
  }
  // Raised for the length of the shell command, so other code can tell a document opened by
  // start-up from one the operator opens.
  m_processingShellCommand = true;
  ShowStatus("Processing startup info...");
  if (!ProcessShellCommand()) return false;
  m_processingShellCommand = false;
  ShowStatus("Searching for Clip Devices...");
  if (m_services.searchClipDevices) m_services.searchClipDevices(); else Skipped("Clip device search");
  ShowStatus("Initializing User Interface...");
  // A command that opened nothing still leaves the operator with a scene. After FileNew no second
  // document is made, even if none is active.
  if (!m_shell->HasActiveDocument() && m_commandLine.shellCommand != CommandLineInfo::FileNew) m_shell->NewDocument();
  if (m_services.startSqueezeQuickKeys) m_services.startSqueezeQuickKeys();
  // Under the automation UI the property window opens on every start, not only when a stored
  // section or a first run asks for it.
  if (m_firstRun || ProfileSectionExists("Property Sheet") || m_automationUI) {
    if (m_services.openProperties) m_services.openProperties();
    m_windows.properties = true;
  }

  m_basicWindowsOnly = false;
  // Under the automation UI the main window is first shown minimised and then hidden.
  bool minimised = m_automationUI;
  if (m_automationUI) m_mainFrame->SetShowTemplateDlg(0);
  m_shell->ShowMainWindow(minimised);
  if (m_automationUI) {
    ShowStatus("Hiding Kesto UI for automated use...");
    m_shell->HideMainWindow();
  }
  m_shell->ActivateCanvas();
  m_interfacePlaced = m_embedded;
  ShowStatus("Initializing Zeltrin...");
  if (m_services.startZeltrin) m_services.startZeltrin(); else Skipped("Zeltrin protocol start");

  if (m_serverMode) {
    CrossProcessEvent startup;
    // Only a client that has already made the event is told; otherwise the start goes on without a
    // message.
    if (startup.Open(kStartupEventName)) {
      startup.Set();
      Log("KestoStartupEvent set", "Main", kLogRoutine);
    }
  }
  // Closed only after the last status text, since ShowStatus draws on it while m_splash is set.
  if (m_splash) {
    m_shell->CloseSplash();
    m_splash = false;
  }
  // A missing setting leaves the member's present value.
  if (std::optional<uint32_t> adjust = GetProfileDword("Preference", "XY VIEW ADJUST")) m_xyViewAdjust = *adjust;
  if (m_services.registerFileTypes) m_services.registerFileTypes(true, true); else RegisterFileTypes(true, true);
  // The base for the check in ExitInstance, which reports only failures counted after this point.
  m_settingsFailuresAtStart = Registry::WriteFailures();
  Log("Start-up complete", "Main", kLogRoutine);
  CompleteStartup();
  // Whoever started the program (an operator's terminal, a script) learns where it stands.
  std::printf("%s\n", ReadyLine().c_str());
  // A standard output that goes to a pipe or a file is usually buffered, so without the flush a
  // waiting script might not see the line until much later.
  std::fflush(stdout);
  return true;
}

// Names the places the running program uses. Messages folder, telnet and automation socket appear
// only when they exist, so a script must not count on a fixed number of parts.
std::string CKestoApp::ReadyLine() const {
  std::string line = "Kesto is ready: settings " + Registry::Folder().string() + ", logs " + LogFolder().string();
  if (m_mainFrame && m_mainFrame->GetPreferences() != nullptr)
    line += ", messages " + m_mainFrame->GetPreferences()->GetCustomPath("MESSAGES");
  if (CTelnetServer* telnet = GetZltLink().TelnetServer(); telnet != nullptr)
    line += ", telnet " + telnet->Address() + ":" + std::to_string(telnet->Port());
  if (m_serverSocket && m_serverSocket->IsOpen()) line += ", automation socket " + m_serverSocket->Path();
  return line;
}

// Builds the frame object, hooks the services that need it, and only then creates its window.
// False leaves no frame behind, so the tests of m_mainFrame elsewhere stay true to the facts.
bool CKestoApp::CreateMainFrame() {
  if (m_shell == nullptr) return false;
  m_mainFrame = std::make_unique<CMainFrame>(Registry::Folder().string(), std::filesystem::path(), m_automationUI,
                                             m_shell->ScreenSize());
  m_mainFrame->SetPlayoutMode(m_playoutMode);
  // The board configuration and the Zirn panel come first: the windows made next ask for the panel.
  m_mainFrame->InitBoardsAndPanel();
  // The frame is looked up on each call, because the crash stop and later callers may run this
  // after the frame has gone.
  m_services.deleteBoardMemoryManager = [this] {
    if (CZirnPanel* panel = m_mainFrame ? m_mainFrame->GetZirnPanel() : nullptr) panel->DeleteMemoryManager();
  };
  m_mainFrame->Messages().isZirnPanelChannel = [this](int32_t channel) {
    return m_mainFrame && m_mainFrame->GetZirnPanel() && IsZirnPanelChannel(channel);
  };
  m_mainFrame->Services().notifyTimeWindows = [this] { NotifyTimeWindows(0, nullptr); };
  // The shell's window must exist first: OnCreate takes its host, and is not reached when the
  // shell fails.
  if (!m_shell->CreateMainFrame() || !m_mainFrame->OnCreate(m_shell->GetMainFrameHost(), m_serverMode)) {
    m_mainFrame.reset();
    return false;
  }
  // Records the creating thread as the user-interface thread. The crash reporter compares
  // m_uiPthread with the faulting thread to know whether a box can still be drawn.
  m_uiThread = std::this_thread::get_id();
  m_uiPthread = static_cast<unsigned long>(pthread_self());
  // Every thread makes the user-interface thread work through the frame's private messages.
  if (MessageHub* hub = GetMessageHub()) m_mainFrame->RegisterMessageHandlers(*hub, hub->AddReceiver("Main Frame"));
  // Read after the handlers are registered, which is where the frame is given its receiver.
  m_frameReceiver = m_mainFrame->GetReceiver();
  m_shell->MainFrameMessagesReady();
  // A handler that is already set is kept; the shell's is only the fallback.
  if (!m_mainFrame->Messages().newDocument) m_mainFrame->Messages().newDocument = [this] { return m_shell->NewDocument(); };
  InstallShellCommands();
  return true;
}

// The receiver id is cleared and the handlers are removed before the frame is destroyed, so no
// message from another thread reaches a frame that is half gone. A second call finds no frame and
// does nothing.
void CKestoApp::CloseMainFrame() {
  if (!m_mainFrame) return;
  m_frameReceiver = 0;
  m_mainFrame->UnregisterMessageHandlers();
  m_mainFrame->OnDestroy();
  m_mainFrame.reset();
}

// Adds a window to the time list and gives it its starting values. Either pointer may be null. The
// rate comes from the playing channel if it reports one, else from the frame, and is 30 while
// there is no frame.
void CKestoApp::RegisterTimeWindow(ReceiverId window, int* frame, float* rate) {
  m_timeList.Register(window);
  if (frame != nullptr) *frame = m_timeList.CurrentFrame();
  if (rate == nullptr) return;
  if (!m_mainFrame) {
    *rate = 30.0f;
    return;
  }
  std::optional<float> channelRate = m_services.channelFrameRate ? m_services.channelFrameRate() : std::nullopt;
  *rate = channelRate ? *channelRate : m_mainFrame->GetFramesPerSecond();
}

void CKestoApp::UnregisterTimeWindow(ReceiverId window) { m_timeList.Unregister(window); }

void CKestoApp::NotifyTimeWindows(ReceiverId source, void* data) { m_timeList.Notify(source, data); }

LRESULT CKestoApp::UpdateTimeDisplay(ReceiverId source, int frame, bool playing, bool toCanvas) {
  const int previous = m_timeList.CurrentFrame();
  // Compared before SetCurrentFrame replaces the stored value; afterwards the two would always be
  // equal.
  const bool changed = frame != previous;
  const float rate = m_mainFrame ? m_mainFrame->GetFramesPerSecond() : kDefaultFramesPerSecond;
  if (frame > MaxAnimationFrames(rate)) {
    char text[96];
    std::snprintf(text, sizeof text, "Maximum animation length is %d minutes", kMaxAnimationMinutes);
    AskUser(text, "Kesto", unsigned(MB_OK) | MB_ICONWARNING);
    // The source moves back to where it was.
    if (source != 0) PostMessage(source, kFrameChangeMessage, WPARAM(playing ? 1 : 0), LPARAM(previous));
  }
  m_timeList.SetCurrentFrame(frame);
  // The status text follows only a change made at rest, so playback does not rewrite it with every
  // frame. The timecode takes a whole rate: 29.97 rounds to 30, and 59.94 to 60.
  if (changed && !playing && m_mainFrame) {
    m_mainFrame->SetStatusText("Time updated to " + FrameTimecodeText(frame, int(std::lround(rate))));
  }
  // The change goes one of two ways: to the canvas, where a missing service or an empty answer
  // gives 0, or to the registered time windows.
  if (toCanvas) {
    std::optional<LRESULT> result = m_services.frameToCanvas ? m_services.frameToCanvas(playing, frame) : std::nullopt;
    return result.value_or(0);
  }
  return m_timeList.SendFrameChange(source, playing, frame);
}

void CKestoApp::HideSceneWindows(bool hide) {
  if (m_sceneWindows == nullptr) return;
  if (hide) {
    bool document = m_sceneWindows->HasSceneDocument();
    // A flag is cleared here if its window has been closed meanwhile; otherwise a later show would
    // bring back a window the operator had closed.
    if (m_windows.sceneGraph && !m_sceneWindows->SceneGraphWindowExists()) m_windows.sceneGraph = false;
    if (m_windows.timeLine && !m_sceneWindows->TimelineWindowExists()) m_windows.timeLine = false;
    m_sceneWindows->SetMenuItem(kSceneGraphCommand, m_windows.sceneGraph, document);
    m_sceneWindows->SetMenuItem(kTimeLineCommand, m_windows.timeLine, document);
    // Leaves before the redraw lock is taken, so the lock and its release stay paired.
    if (!document) return;
  }
  m_sceneWindows->LockRedraw(true);
  intptr_t active = m_sceneWindows->ActiveChild();
  // Goes by the flag and leaves it unchanged, so the call that shows the windows again knows which
  // ones were up. The timeline stays out of it in playout mode.
  if (m_windows.sceneGraph) ShowSceneGraphWindow(!hide);
  if (m_windows.timeLine && !IsPlayoutMode()) ShowTimelineWindow(!hide, false);
  // Showing the windows can move the activation, so the child that was active before gets it back.
  if (!hide && active != 0) m_sceneWindows->ActivateChild(active);
  m_sceneWindows->LockRedraw(false);
}

void CKestoApp::ShowTimelineWindow(bool show, bool updateOnly) {
  if (m_sceneWindows != nullptr) m_sceneWindows->ShowTimeline(show, updateOnly);
}

void CKestoApp::ShowSceneGraphWindow(bool show) {
  if (m_sceneWindows != nullptr) m_sceneWindows->ShowSceneGraph(show);
}

// Without a shell there is no loop to run, and the result is 0.
int CKestoApp::Run() { return m_shell != nullptr ? m_shell->RunMessageLoop() : 0; }

// Takes down what InitInstance set up, and also runs after a start that failed half-way, so each
// step copes with parts that were never made. A throw from an unguarded step skips the rest of the
// try block, but the exit mark, the documents, the frame and the lock below it are still dealt
// with.
int CKestoApp::ExitInstance() {
  m_interfacePlaced = false;
  // A start-up that failed half-way lets what waited for it go: every remote path is stopped below.
  CompleteStartup();
  // One guard for the whole sequence, and one more for each step that may fail on its own.
  try {
    // No remote command may arrive while the rest goes down.
    Guarded(m_services.stopZeltrin);
    if (m_services.releaseQuickTime) m_services.releaseQuickTime();
    // Without a user-interface thread the main frame never closed, so its device shut-down never ran.
    if (!HasUIThread()) Guarded(m_services.shutdownClipDevices);
    CloseTaviskReadyEvent(m_taviskReady);
    // Cleared so that the destructor does not close the same event a second time.
    m_taviskReady = nullptr;
    Guarded(m_services.shutdownScriptEngine);
    if (m_services.deleteCustomProperties) m_services.deleteCustomProperties();
    if (m_services.deleteRichEdit) m_services.deleteRichEdit();
    if (m_services.freeLibrary) m_services.freeLibrary();
    Guarded(m_services.releasePlugins);
    if (m_services.deleteRegisteredObjects) m_services.deleteRegisteredObjects();
    if (m_services.releaseFont) m_services.releaseFont();
    Guarded(m_services.releaseMorventFonts);
    if (m_services.registerFileTypes) m_services.registerFileTypes(false, false); else RegisterFileTypes(false, false);
    UnloadModalSuppressor();
    if (m_networkStarted && m_services.revokeAutomation) m_services.revokeAutomation();
    StopAutomationServer();
    m_clientWatch.Stop();
    if (m_services.deleteLayoutWindows) m_services.deleteLayoutWindows();
  } catch (...) {
  }
  // Written even when a step above failed: the clip player reads it as the clean-exit mark.
  Guarded([] { WriteProfileInt(kStatusSection, "Exit", 1); });
  // The documents go while the main frame still stands; the frame follows.
  Guarded(m_services.closeDocuments);
  Guarded([this] { CloseMainFrame(); });
  // Settings that could not be saved (a full disk) are lost with the process: said where someone
  // sees it, in the log and on the error output.
  if (const uint64_t failures = Registry::WriteFailures(); failures > m_settingsFailuresAtStart) {
    const std::string text = "The settings could not be saved: " + Registry::LastFileError();
    Log(text, "Main", kLogError);
    std::fprintf(stderr, "kesto: %s\n", text.c_str());
    std::fflush(stderr);
  }
  Log("Exit", "Main", kLogRoutine);
  // Released after the settings are written, so a copy waiting in AcquireWithin goes on only when
  // this one has finished with the folder.
  m_instanceLock.Release();
  return 0;
}

}  // namespace kesto
