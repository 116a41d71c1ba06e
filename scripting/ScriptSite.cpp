/*
 * Builds the process's one script site and puts every macro statement sent to RunMacroScript
 * through the same gates. StartMacroEngine creates the site, proves it with a first statement and
 * then runs the start hooks. RunMacroScript refuses a text without a site, with execution off or
 * while another macro runs; otherwise it marks the run and hands over to CScriptSite::Run. Escape
 * and AbortMacro only set a thread flag, which the engine's abort check reads between statements.
 */
#include "scripting/ScriptSite.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "automation/AutomationErrors.h"
#include "automation/KestoObject.h"
#include "automation/ScriptEnums.h"
#include "outside/vbscript/ScriptEngine.h"
#include "platform/Logger.h"
#include "scripting/MacroRecording.h"

namespace kesto {

void IMacroEngineHost::FatalError(const std::string& text) {
  (void)text;
  // The method is declared noreturn, so an override must not return either.
  std::exit(-1);
}

namespace {

// Stands in while no host is installed, so GetMacroEngineHost can hand out a reference without a
// null case.
IMacroEngineHost g_noProgram;
IMacroEngineHost* g_host = nullptr;
MacroStartHooks g_startHooks;

// Process-wide state; all of it lives on the user-interface thread.
std::unique_ptr<CScriptSite> g_site;
// Read by StartMacroEngine before it builds the site; g_executionEnabled below is tested at each
// RunMacroScript call instead.
bool g_macrosEnabled = true;
bool g_executionEnabled = true;
bool g_macroRunning = false;

// How many runs on this thread hold the Escape key.
thread_local int t_escapeCount = 0;

constexpr const char* kNoEngineText = "No Macro Engine";

std::string Hex(const char* format, uint32_t code) {
  char text[96];
  std::snprintf(text, sizeof text, format, unsigned(code));
  return text;
}

// Clears the flag and refreshes the status bar however the run ends.
class RunningMark {
public:
  RunningMark() {
    // Set before the refresh, so a status bar that asks IsMacroRunning sees the new state.
    g_macroRunning = true;
    GetMacroEngineHost().RefreshStatusBar();
  }
  ~RunningMark() {
    g_macroRunning = false;
    GetMacroEngineHost().RefreshStatusBar();
  }
  RunningMark(const RunningMark&) = delete;
  RunningMark& operator=(const RunningMark&) = delete;
};

// Shows its own message and returns null when memory runs out or the constants do not load.
// Language and safe subset are set first, because LoadConstants already adds code.
std::unique_ptr<CScriptSite> CreateScriptSite() {
  std::unique_ptr<CScriptSite> site;
  try {
    site = std::make_unique<CScriptSite>();
  } catch (const std::bad_alloc&) {
    GetMacroEngineHost().ShowSevereError("Out of memory during Macro Engine initialization");
    return nullptr;
  }
  site->Engine().SetLanguage("VBSCRIPT");
  site->Engine().SetUseSafeSubset(true);
  if (site->LoadConstants() < 0) {
    GetMacroEngineHost().ShowError("Error during Macro Initialization\nMacros will not be available");
    return nullptr;
  }
  return site;
}

}  // namespace

void SetMacroEngineHost(IMacroEngineHost* host) { g_host = host; }
IMacroEngineHost& GetMacroEngineHost() { return g_host ? *g_host : g_noProgram; }
MacroStartHooks& GetMacroStartHooks() { return g_startHooks; }

// ---- the site ----

CScriptSite::CScriptSite() : m_engine(std::make_unique<vbs::ScriptEngine>()), m_application(new CKestoObject()) {
  // Stands for the message hook of a statement run: the operator's keys come through between
  // statements, and an abort asked for meanwhile ends the statement with "Macros Exiting".
  m_engine->SetAbortCheck([this] {
    // Only a statement run installs the hook; code added outside one is neither polled nor aborted
    // here.
    if (!m_hookInstalled) return false;
    // Polled before the flag is read, so an Escape arriving now ends the statement in this same
    // check.
    GetMacroEngineHost().PollInput();
    if (!IsThreadAbortFlagSet()) return false;
    // Later checks of this run then return at once; Run puts back the outer run's value when it
    // ends.
    m_hookInstalled = false;
    GetMacroEngineHost().CloseScriptDialogs();
    return true;
  });
  vbs::ScriptEngine::UiCallbacks boxes;
  boxes.messageBox = [](const std::string& prompt, int buttons, const std::string& title) {
    return GetMacroEngineHost().ScriptMessageBox(prompt, buttons, title);
  };
  boxes.inputBox = [](const std::string& prompt, const std::string& title, const std::string& initial) {
    return GetMacroEngineHost().ScriptInputBox(prompt, title, initial);
  };
  m_engine->SetUiCallbacks(std::move(boxes));
}

CScriptSite::~CScriptSite() {
  m_engine->Reset();  // the engine lets go of "Kesto" before the site does
  if (m_application) m_application->Release();
}

// The reset drops what the engine held, so the application object and the constants are added anew
// on each call.
int32_t CScriptSite::LoadConstants() {
  m_engine->Reset();
  // A Class_Terminate that failed on the reset leaves its error, with its line, for the callers.
  if (m_engine->LastError().number != 0) KeepError();
  if (m_application == nullptr) return int32_t(kMacroErrNoEngine);
  HRESULT hr = m_engine->AddObject("Kesto", m_application, true);
  if (FAILED(hr)) return hr;
  m_engine->SetAllowUI(true);
  try {
    hr = m_engine->AddCode(BuildScriptConstants());
  } catch (...) {
    m_lastError = "Unknown error occurred when loading macro";
    return int32_t(kMacroErrUnknown);
  }
  if (FAILED(hr)) m_lastError = m_engine->LastError().description;
  return hr;
}

void CScriptSite::KeepError() {
  const vbs::ScriptEngine::ErrorInfo& error = m_engine->LastError();
  m_lastErrorLine = error.line;
  // An error without a text keeps the text of the one before.
  m_noErrorText = error.description.empty();
  if (m_noErrorText) return;
  char line[48];
  std::snprintf(line, sizeof line, "\nat line: %d", error.line);
  m_lastError = error.description + line;
}

int32_t CScriptSite::Run(const std::string& text, Mode mode) {
  IMacroEngineHost& host = GetMacroEngineHost();
  bool holdsEscape = false;
  // The key is registered once for nested runs: an outer run counts to 1, an inner one to 2 and
  // back to 1, and the key is released when the outer run reaches 0. A run that could not get the
  // key goes on without it and leaves the count alone.
  if (t_escapeCount > 0) {
    holdsEscape = true;
  } else if (host.RegisterEscapeKey()) {
    holdsEscape = true;
  } else {
    host.ShowSevereError("Unable to register macro Escape key");
  }
  if (holdsEscape) ++t_escapeCount;
  // An abort request left from before would otherwise end this run at its first check.
  SetThreadAbortFlag(false);
  // Kept because code added during a statement run comes through here again and must leave the
  // outer hook installed.
  const bool outerHook = m_hookInstalled;
  int32_t result = 0;
  try {
    HRESULT hr = S_OK;
    if (mode == Mode::Statement) {
      m_hookInstalled = true;
      hr = m_engine->ExecuteStatement(text);
    } else {
      hr = m_engine->AddCode(text);
    }
    if (FAILED(hr)) {
      result = hr;
      KeepError();
    }
  } catch (const std::exception& error) {
    m_lastError = std::string(error.what()).substr(0, 200);
  } catch (...) {
    result = int32_t(kMacroErrUnknown);
  }
  m_hookInstalled = outerHook;
  if (holdsEscape && --t_escapeCount == 0) host.UnregisterEscapeKey();
  SetThreadAbortFlag(false);
  return result;
}

// ---- the process-wide engine ----

void StartMacroEngine() {
  if (!g_macrosEnabled) return;
  IMacroEngineHost& host = GetMacroEngineHost();
  if (!host.HasMainWindow()) host.FatalError("Hard Error - Main Window should exist by now");
  if (g_site) {
    host.ShowSevereError("Hard Error - duplicate Macro Engine initialization");
    return;
  }
  g_site = CreateScriptSite();
  if (!g_site) {
    host.ShowError("Error initializing Macro engine.");
    // A later StartMacroEngine call then returns at once.
    g_macrosEnabled = false;
    return;
  }
  host.ShowSplashStatus("Macro Engine Initialized.");
  const int32_t status = RunMacroScript("Call Kesto.Status(\"Macro Engine Initialized\")");
  // Result codes such as 0xA001F203 have the top bit set and so are negative as int32_t. A failure
  // is shown, but the start goes on.
  if (status < 0) host.ShowError(Hex("Error initializing Macro engine: 0x%x", uint32_t(status)));
  if (g_startHooks.fillKeyNames) g_startHooks.fillKeyNames();
  const bool shotBox = g_startHooks.createShotBox && g_startHooks.createShotBox();
  host.ShowSplashStatus(shotBox ? "Macro Control Panel Initialized" : "Macro Control Panel did not initialize");
  // Runs last, after the shot box step has had its turn.
  if (g_startHooks.runDefaultMacroFile && g_startHooks.runDefaultMacroFile()) host.ShowSplashStatus("Macro file loaded");
}

void ShutdownMacroEngine() {
  try {
    // The pointer is null from here on, so while the shot box closes RunMacroScript answers
    // kMacroErrNoEngine.
    g_site.reset();
  } catch (...) {
  }
  if (g_startHooks.closeShotBox) g_startHooks.closeShotBox();
}

int32_t RunMacroScript(const std::string& text) {
  if (!g_site) return int32_t(kMacroErrNoEngine);
  if (!g_executionEnabled) return int32_t(kMacroErrDisabled);
  if (g_macroRunning) return int32_t(kMacroErrExecuting);
  // Comes after the three checks, so a refused text leaves a recording going.
  if (IMacroShotBox* shotBox = GetMacroShotBox(); shotBox && shotBox->IsRecording()) shotBox->StopRecording();
  RunningMark running;
  return g_site->Run(text, CScriptSite::Mode::Statement);
}

// Returns without waiting: the macro ends at its next abort check. With nothing running it answers
// 0, even without an engine.
int32_t AbortMacro() {
  if (!g_macroRunning) return 0;
  if (!g_site) return int32_t(kMacroErrNoEngine);
  if (!g_executionEnabled) return int32_t(kMacroErrDisabled);
  OnMacroEscapeKey();
  return 0;
}

void OnMacroEscapeKey() {
  // Set before the dialogs close, so a script held in a message box finds the flag once it
  // continues.
  SetThreadAbortFlag(true);
  GetMacroEngineHost().CloseScriptDialogs();
}

bool IsMacroRunning() { return g_macroRunning; }
bool GetMacrosEnabled() { return g_macrosEnabled; }
void SetMacrosEnabled(bool on) { g_macrosEnabled = on; }
bool IsMacroExecutionEnabled() { return g_executionEnabled; }

int32_t SetMacroExecutionEnabled(bool on) {
  // Counts from the next RunMacroScript call; a macro already running is not stopped.
  g_executionEnabled = on;
  return 0;
}

int32_t GetMacroEngineStatus() {
  if (!g_site) return int32_t(kMacroErrNoEngine);
  if (!g_executionEnabled) return int32_t(kMacroErrDisabled);
  return 0;
}

// The fixed text hides the kept error only while execution is off; it shows again once switched
// on.
std::string GetMacroEngineErrorText() {
  if (!g_site || !g_executionEnabled) return kNoEngineText;
  return g_site->GetLastErrorText();
}

int32_t GetMacroErrorLine() {
  if (!g_site || !g_executionEnabled) return 0;
  return g_site->GetLastErrorLine();
}

// Null before a successful start and after shutdown. Calls through this pointer pass by
// RunMacroScript's checks and do not set the running mark.
CScriptSite* GetScriptSite() { return g_site.get(); }

}  // namespace kesto
