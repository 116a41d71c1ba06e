#pragma once
// The macro engine: one script host per process on the user-interface thread, with the application
// object under the name "Kesto", the generated constants and the ActiveCanvas function. One macro runs
// at a time; a running macro stops when the operator presses Escape or the program aborts it, and the
// text and line of the last script error are kept for the callers that report it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "automation/AutomationHost.h"

namespace kesto {

class CKestoObject;
namespace vbs {
class ScriptEngine;
}

// Result codes of the macro engine (the application object's codes of the same section).
constexpr uint32_t kMacroErrNoEngine = 0xA001F201;
constexpr uint32_t kMacroErrDisabled = 0xA001F203;
constexpr uint32_t kMacroErrUnknown = 0xA001F205;
constexpr uint32_t kMacroErrNotRecording = 0xA001F20B;
constexpr uint32_t kMacroErrExecuting = 0xA001F20E;
constexpr uint32_t kMacroErrNoShotBox = 0xA001F210;

// What the engine asks of the program around it. Without a host installed every answer is that of a
// program without windows: boxes answer as dismissed, the Escape key cannot be registered.
class IMacroEngineHost {
public:
  virtual ~IMacroEngineHost() = default;
  virtual bool HasMainWindow() const { return false; }
  virtual void ShowSplashStatus(const std::string& text) { (void)text; }
  // The status bar shows whether a macro runs.
  virtual void RefreshStatusBar() {}
  // A text on the main frame's status line.
  virtual void ShowStatusText(const std::string& text) { (void)text; }
  // The main frame's Stop command: play on the current channel stops.
  virtual void StopPlay() {}
  // The program-wide Escape key of a running macro; false when it could not be taken.
  virtual bool RegisterEscapeKey() { return false; }
  virtual void UnregisterEscapeKey() {}
  // Lets the operator's input through while a statement runs (between statements).
  virtual void PollInput() {}
  // Rejects the message boxes the running script opened.
  virtual void CloseScriptDialogs() {}
  // The script's MsgBox and InputBox.
  virtual int ScriptMessageBox(const std::string& prompt, int buttons, const std::string& title) {
    (void)prompt, (void)buttons, (void)title;
    return 2;  // vbCancel: dismissed
  }
  virtual std::string ScriptInputBox(const std::string& prompt, const std::string& title, const std::string& initial) {
    (void)prompt, (void)title, (void)initial;
    return {};
  }
  // The program's log, when logging is on: false when the log refused the line.
  virtual bool IsLogging() const { return false; }
  virtual bool WriteLog(const std::string& category, int level, const std::string& text) {
    (void)category, (void)level, (void)text;
    return false;
  }
  // The main frame's US-English keyboard layout while a macro is renamed (on), and the operator's own
  // layout back (off); false when nothing was switched.
  virtual bool SwitchToEnglishKeyboard(bool on) {
    (void)on;
    return false;
  }
  // The program's error boxes ("Kesto Error", the severe and the fatal one).
  virtual void ShowError(const std::string& text) { (void)text; }
  virtual void ShowSevereError(const std::string& text) { (void)text; }
  [[noreturn]] virtual void FatalError(const std::string& text);
};
void SetMacroEngineHost(IMacroEngineHost* host);  // not owned; null: no program
IMacroEngineHost& GetMacroEngineHost();

// The start-up steps that later subsystems fill: the hot-key names, the macro shot box with its
// library, the default macro file. A missing step is skipped.
struct MacroStartHooks {
  std::function<void()> fillKeyNames;
  std::function<bool()> createShotBox;        // true when the shot box is up
  std::function<bool()> runDefaultMacroFile;  // true when the file loaded
  std::function<void()> closeShotBox;         // at exit
};
MacroStartHooks& GetMacroStartHooks();

// The script host: the engine, the application object it sees, the last error.
class CScriptSite {
public:
  enum class Mode { Statement, Code };

  CScriptSite();
  ~CScriptSite();
  CScriptSite(const CScriptSite&) = delete;
  CScriptSite& operator=(const CScriptSite&) = delete;

  // Resets the engine and gives it "Kesto", the constants and ActiveCanvas; a negative code on failure.
  int32_t LoadConstants();
  int32_t AddCode(const std::string& text) { return Run(text, Mode::Code); }
  int32_t ExecuteStatement(const std::string& text) { return Run(text, Mode::Statement); }
  int32_t Run(const std::string& text, Mode mode);

  const std::string& GetLastErrorText() const { return m_lastError; }
  bool LastErrorHadNoText() const { return m_noErrorText; }
  int32_t GetLastErrorLine() const { return m_lastErrorLine; }
  vbs::ScriptEngine& Engine() { return *m_engine; }
  CKestoObject* ApplicationObject() const { return m_application; }

private:
  void KeepError();

  std::unique_ptr<vbs::ScriptEngine> m_engine;
  std::string m_lastError;
  bool m_noErrorText = false;
  int32_t m_lastErrorLine = 0;
  CKestoObject* m_application = nullptr;  // owned: one reference
  bool m_hookInstalled = false;
};

// ---- the process-wide engine ----
void StartMacroEngine();
void ShutdownMacroEngine();
// The one entry that runs macros: 0, or a result code (none running is started while one runs).
int32_t RunMacroScript(const std::string& text);
int32_t AbortMacro();
bool IsMacroRunning();
bool GetMacrosEnabled();
void SetMacrosEnabled(bool on);
bool IsMacroExecutionEnabled();
int32_t SetMacroExecutionEnabled(bool on);
int32_t GetMacroEngineStatus();
std::string GetMacroEngineErrorText();
int32_t GetMacroErrorLine();
// The host, or none (the macro library adds its documents as code through it).
CScriptSite* GetScriptSite();

// Called by the Escape key of a running macro, and when the program aborts it: sets the calling
// thread's abort flag and closes the script's dialogs.
void OnMacroEscapeKey();

// The macro engine as the application object uses it (ExecuteMacro): runs or posts a text. post
// hands a text to the main frame to run once the running macro has ended.
class ScriptSiteMacroHost : public IMacroHost {
public:
  explicit ScriptSiteMacroHost(std::function<bool(const std::string&)> post) : m_post(std::move(post)) {}
  bool IsMacroRunning() const override { return ::kesto::IsMacroRunning(); }
  int32_t RunMacroScript(const std::string& script) override { return ::kesto::RunMacroScript(script); }
  bool PostMacroText(const std::string& script) override { return m_post && m_post(script); }

private:
  std::function<bool(const std::string&)> m_post;
};

}  // namespace kesto
