/*
 * Connects the macro engine to the running program: the constructor installs hosts, hooks and
 * handlers, and the destructor takes them out again. Macro text goes through the main frame's
 * message queue and comes back to RunPostedMacroText, which runs it, or queues it again while
 * another macro is running. The callbacks look up the application and main frame when called, or
 * hold guarded window pointers, so they do nothing useful but also do no harm once those are gone.
 */
#include "app/ui/ProgramMacros.h"

#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>

#include "app/KestoApp.h"
#include "app/Preferences.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramCustomPropertyCommands.h"
#include "app/ui/ProgramHosts.h"
#include "control/ZltRequests.h"
#include "platform/MainFrameMessages.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/ScriptSite.h"
#include "scripting/ui/CustomPropertyDialogView.h"
#include "scripting/ui/QtMacroEngineHost.h"
#include "scripting/ui/ScriptEditorFrame.h"
#include "scripting/ui/ShotBoxProgram.h"

namespace kesto {
namespace {

// Looked up on each call rather than kept, so callers see null before the main frame exists or
// after it has gone.
CMainFrame* MainFrameModel() {
  CKestoApp* app = GetKestoApp();
  return app ? app->GetMainFrame() : nullptr;
}

// Works on its own copy and swaps character for character, so "\r\n" becomes two blanks.
std::string LineBreaksToBlanks(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

bool PostMacroTextToMainFrame(const std::string& text) {
  MessageHub* hub = GetMessageHub();
  CMainFrame* frame = MainFrameModel();
  if (hub == nullptr || frame == nullptr) return false;
  // The text travels in the message's parameter block because it is handled later, when the
  // caller's string may be gone. Post's zero result is reported as false.
  return hub->Post(frame->GetReceiver(), msg::kRunMacroText, 1, 0, ParamBlock::Make<MacroText>(MacroText{text})) != 0;
}

int32_t RunPostedMacroText(const std::string& text) {
  // Input and posted messages come through between a running macro's statements: a text posted by
  // that macro waits on the queue until the macro has ended, instead of being refused.
  if (IsMacroRunning()) return PostMacroTextToMainFrame(text) ? 0 : int32_t(kMacroErrExecuting);
  // Zero is returned both for a macro that ran and, above, for one merely put back on the queue,
  // so it does not prove that the text has run.
  const int32_t result = RunMacroScript(text);
  if (result == 0) return 0;
  // The engine's codes are compared as unsigned while results travel as int32_t, hence the cast.
  // "Already executing" gets its own wording; other codes use the engine's error text.
  const std::string warning =
      uint32_t(result) == kMacroErrExecuting ? "Another macro is currently executing." : GetMacroEngineErrorText();
  AskUser(LineBreaksToBlanks(warning), "Kesto", MB_OK | MB_ICONWARNING);
  return result;
}

int32_t RunMacroFile(const std::string& path, std::string& errorText) {
  // Checked before the file is handed over, so that a missing engine and switched-off macros give
  // different codes. The missing engine takes precedence when both hold.
  if (GetScriptSite() == nullptr || !IsMacroExecutionEnabled()) {
    errorText = GetMacroEngineErrorText();
    return int32_t(GetScriptSite() == nullptr ? kMacroErrNoEngine : kMacroErrDisabled);
  }
  // The file joins the macro library (its macros reach the shot box); its on-load statement runs by
  // the macro preferences.
  const int32_t result = RunMacroFile(path);
  // errorText is written on failure alone; after a success it still holds whatever the caller put
  // there.
  if (result != 0) errorText = GetMacroEngineErrorText();
  return result;
}

// The main frame's Stop: play on the current channel stops.
constexpr UINT kStopCommand = 1030;

ProgramMacros::ProgramMacros(MainWindow& main, ProgramHosts& hosts) : m_main(main), m_hosts(hosts) {
  QtMacroEngineHost::Program program;
  program.hasMainWindow = [] { return MainFrameModel() != nullptr; };
  program.splashStatus = [](const std::string& text) {
    if (CKestoApp* app = GetKestoApp()) app->ShowStatus(text);
  };
  // The engine host keeps these callbacks, so those that need the window capture a QPointer and
  // test it, not a bare reference.
  program.refreshStatusBar = [window = QPointer<MainWindow>(&main)] {
    if (window) window->statusBar()->repaint();
  };
  program.statusText = [](const std::string& text) {
    if (CMainFrame* frame = MainFrameModel()) frame->SetStatusText(text);
  };
  program.stopPlay = [window = QPointer<MainWindow>(&main)] {
    if (window) window->Commands().Execute(kStopCommand);
  };
  program.isLogging = [] {
    CKestoApp* app = GetKestoApp();
    return app != nullptr && app->IsLogging();
  };
  program.writeLog = [](const std::string& text, const std::string& category, int level) {
    CKestoApp* app = GetKestoApp();
    return app != nullptr && app->GetLogger().WriteLog(text, category, level);
  };
  program.switchEnglishKeyboard = [window = QPointer<MainWindow>(&main)](bool on) {
    return window && window->SwitchToEnglishKeyboard(on);
  };
  m_engineHost = std::make_unique<QtMacroEngineHost>(std::move(program));
  // Given the posting function, so macros started through this host go by the queue and not
  // straight into the engine.
  m_macroHost = std::make_unique<ScriptSiteMacroHost>(PostMacroTextToMainFrame);
  SetMacroHost(m_macroHost.get());
  // Needs the engine host made above, since the shot box hooks use its hot keys.
  InstallShotBoxStartHooks(m_engineHost->HotKeys());
  SetRunEmbeddedMacrosRule([] {
    CMainFrame* frame = MainFrameModel();
    // Embedded macros run when the setting is exactly 1; any other value, or missing preferences
    // or main frame, means no.
    return frame && frame->GetPreferences() && frame->GetPreferences()->GetInt("RUN EMBEDDED MACROS") == 1;
  });
  m_hosts.CanvasViewHost().SetMacros(&m_canvasMacros);
  WireMainFrame();
  SetScriptEditorArea(main.findChild<QMdiArea*>());
  InstallCustomPropertyDialog(&main);
  InstallCustomPropertyCommands();
  // The shot box window hides when closed; the Window menu shows it again.
  for (QAction* menu : main.menuBar()->actions())
    if (menu->menu() && menu->text() == "&Window") menu->menu()->addAction("Macro &Shot Box", [] { ShowMacroShotBox(); });
}

ProgramMacros::~ProgramMacros() {
  // Set before the editor area and the engine are taken down, so editor frames closing on the way
  // see that the program is ending.
  CScriptEditorFrame::SetShuttingDown(true);
  RemoveCustomPropertyCommands();
  RemoveCustomPropertyDialog();
  SetScriptEditorArea(nullptr);
  // Must come while m_engineHost and m_macroHost still exist; as members they are destroyed after
  // this body ends.
  ShutdownMacroEngine();
  RemoveShotBoxStartHooks();
  SetRunEmbeddedMacrosRule(nullptr);
  // The main frame may outlive this object, so its handlers are emptied and no later message
  // reaches a macro engine that has been shut down.
  if (CMainFrame* frame = MainFrameModel()) {
    frame->Messages().runMacroText = nullptr;
    frame->Messages().runMacroFile = nullptr;
    frame->Messages().abortMacro = nullptr;
    frame->Messages().isMacroRunning = nullptr;
  }
  if (CKestoApp* app = GetKestoApp()) {
    app->Services().initMacros = nullptr;
    app->Services().shutdownScriptEngine = nullptr;
  }
  m_hosts.CanvasViewHost().SetMacros(nullptr);
  // A host that someone else has installed since is left in place.
  if (GetMacroHost() == m_macroHost.get()) SetMacroHost(nullptr);
  // The editors are gone: a program started after this one in the process hides them again on close.
  CScriptEditorFrame::SetShuttingDown(false);
}

void ProgramMacros::WireMainFrame() {
  if (CKestoApp* app = GetKestoApp()) {
    // Set before the main frame is checked, so the application can start and stop the engine even
    // when there is no frame to wire.
    app->Services().initMacros = [] { StartMacroEngine(); };
    app->Services().shutdownScriptEngine = [] { ShutdownMacroEngine(); };
  }
  CMainFrame* frame = MainFrameModel();
  if (frame == nullptr) return;
  frame->Messages().runMacroText = RunPostedMacroText;
  // RunMacroFile is overloaded; the lambda picks the version that also fills in the error text.
  frame->Messages().runMacroFile = [](const std::string& path, std::string& errorText) {
    return RunMacroFile(path, errorText);
  };
  frame->Messages().abortMacro = [] { AbortMacro(); };
  frame->Messages().isMacroRunning = [] { return IsMacroRunning(); };
}

}  // namespace kesto
