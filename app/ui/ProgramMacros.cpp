#include "app/ui/ProgramMacros.h"

#include <fstream>
#include <sstream>

#include <QPointer>
#include <QStatusBar>

#include "app/KestoApp.h"
#include "app/MainFrameMessages.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramHosts.h"
#include "control/ZltRequests.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "scripting/ScriptSite.h"
#include "scripting/ui/QtMacroEngineHost.h"

namespace kesto {
namespace {

CMainFrame* MainFrameModel() {
  CKestoApp* app = GetKestoApp();
  return app ? app->GetMainFrame() : nullptr;
}

std::string LineBreaksToBlanks(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

// The value of one header line ("'ONLOAD:" and the like) of a macro message; empty without it.
std::string HeaderValue(const std::string& text, const std::string& name) {
  const size_t at = text.find("'" + name + ":");
  if (at == std::string::npos) return {};
  const size_t start = at + name.size() + 2;
  const size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

bool PostMacroTextToMainFrame(const std::string& text) {
  MessageHub* hub = GetMessageHub();
  CMainFrame* frame = MainFrameModel();
  if (hub == nullptr || frame == nullptr) return false;
  return hub->Post(frame->GetReceiver(), msg::kRunMacroText, 1, 0, ParamBlock::Make<MacroText>(MacroText{text})) != 0;
}

int32_t RunPostedMacroText(const std::string& text) {
  // Input and posted messages come through between a running macro's statements: a text posted by
  // that macro waits on the queue until the macro has ended, instead of being refused.
  if (IsMacroRunning()) return PostMacroTextToMainFrame(text) ? 0 : int32_t(kMacroErrExecuting);
  const int32_t result = RunMacroScript(text);
  if (result == 0) return 0;
  const std::string warning =
      uint32_t(result) == kMacroErrExecuting ? "Another macro is currently executing." : GetMacroEngineErrorText();
  AskUser(LineBreaksToBlanks(warning), "Kesto", MB_OK | MB_ICONWARNING);
  return result;
}

int32_t RunMacroFile(const std::string& path, std::string& errorText) {
  CScriptSite* site = GetScriptSite();
  if (site == nullptr || !IsMacroExecutionEnabled()) {
    errorText = GetMacroEngineErrorText();
    return int32_t(site == nullptr ? kMacroErrNoEngine : kMacroErrDisabled);
  }
  if (IsMacroRunning()) return int32_t(kMacroErrExecuting);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    errorText = "Cannot read " + path;
    return int32_t(0xA001A104);
  }
  std::ostringstream content;
  content << file.rdbuf();
  const std::string text = content.str();
  // The header lines of a macro message are script comments: the whole text is added as code.
  if (HeaderValue(text, "CHARSET") == "UNICODE") {
    errorText = "Unicode macro files are not read";
    return int32_t(kMacroErrUnknown);
  }
  if (HeaderValue(text, "RESET") == "YES") site->LoadConstants();
  int32_t result = site->AddCode(text);
  if (result == 0) {
    const std::string onLoad = HeaderValue(text, "ONLOAD");
    if (!onLoad.empty()) result = RunMacroScript(onLoad);
  }
  if (result != 0) errorText = GetMacroEngineErrorText();
  return result;
}

ProgramMacros::ProgramMacros(MainWindow& main, ProgramHosts& hosts) : m_main(main), m_hosts(hosts) {
  QtMacroEngineHost::Program program;
  program.hasMainWindow = [] { return MainFrameModel() != nullptr; };
  program.splashStatus = [](const std::string& text) {
    if (CKestoApp* app = GetKestoApp()) app->ShowStatus(text);
  };
  program.refreshStatusBar = [window = QPointer<MainWindow>(&main)] {
    if (window) window->statusBar()->repaint();
  };
  m_engineHost = std::make_unique<QtMacroEngineHost>(std::move(program));
  m_macroHost = std::make_unique<ScriptSiteMacroHost>(PostMacroTextToMainFrame);
  SetMacroHost(m_macroHost.get());
  m_hosts.CanvasViewHost().SetMacros(&m_canvasMacros);
  WireMainFrame();
}

ProgramMacros::~ProgramMacros() {
  ShutdownMacroEngine();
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
  if (GetMacroHost() == m_macroHost.get()) SetMacroHost(nullptr);
}

void ProgramMacros::WireMainFrame() {
  if (CKestoApp* app = GetKestoApp()) {
    app->Services().initMacros = [] { StartMacroEngine(); };
    app->Services().shutdownScriptEngine = [] { ShutdownMacroEngine(); };
  }
  CMainFrame* frame = MainFrameModel();
  if (frame == nullptr) return;
  frame->Messages().runMacroText = RunPostedMacroText;
  frame->Messages().runMacroFile = RunMacroFile;
  frame->Messages().abortMacro = [] { AbortMacro(); };
  frame->Messages().isMacroRunning = [] { return IsMacroRunning(); };
}

}  // namespace kesto
