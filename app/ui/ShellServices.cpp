/*
 * Forwards what the automation objects and the asset browser ask to the application object and its
 * main frame. Two file-level shell objects keep no pointer to either: each forwarding call looks
 * them up afresh, and a null one turns into a neutral answer or a dropped request.
 * InstallShellServices registers the addresses of these two objects or withdraws them by passing
 * null. The accessors at the end return the same objects without looking at the registration.
 */
#include "app/ui/ShellServices.h"

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "automation/AutomationShell.h"
#include "browser/BrowserShell.h"
#include "document/TimelineDoc.h"

namespace kesto {
namespace {

// Null both when there is no application object and when it has no main frame, so callers need a
// single test. Callers look the frame up anew in each call and do not store the result.
CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app ? app->GetMainFrame() : nullptr;
}

// The main frame as it stands at each call; the shell hands it out only while the frame exists, and
// each member answers neutrally should the frame have gone since.
class ProgramAutomationFrame : public IAutomationFrame {
public:
  MessageHub* GetHub() override {
    CMainFrame* frame = Frame();
    return frame ? frame->GetHub() : nullptr;
  }
  ReceiverId GetReceiver() override {
    CMainFrame* frame = Frame();
    return frame ? frame->GetReceiver() : 0;
  }
  // Without a frame the aspect is 1.0, square pixels, which a caller can multiply or divide by
  // without effect; 0 would not allow that.
  double GetPixelAspect() override {
    CMainFrame* frame = Frame();
    return frame ? frame->GetPixelAspect() : 1.0;
  }
  void SetPixelAspect(double aspect) override {
    if (CMainFrame* frame = Frame()) frame->SetPixelAspect(aspect);
  }
  float GetFramesPerSecond() override {
    CMainFrame* frame = Frame();
    return frame ? frame->GetFramesPerSecond() : kDefaultFramesPerSecond;
  }
  void SetFramesPerSecond(float rate) override {
    if (CMainFrame* frame = Frame()) frame->SetFramesPerSecond(rate);
  }
  SIZE GetCanvasSize() override {
    CMainFrame* frame = Frame();
    return frame ? frame->GetCanvasSize() : SIZE{0, 0};
  }
  // GetPreferenceInt answers 0 for missing preferences as well as for a stored 0, so this is the
  // way to tell the two apart.
  bool HasPreferences() override {
    CMainFrame* frame = Frame();
    return frame != nullptr && frame->GetPreferences() != nullptr;
  }
  int GetPreferenceInt(const std::string& name) override {
    CMainFrame* frame = Frame();
    CPreferences* preferences = frame ? frame->GetPreferences() : nullptr;
    return preferences ? preferences->GetInt(name) : 0;
  }
  // A missing frame and missing preferences both end in a null pointer here, and the value is then
  // dropped without notice to the caller.
  void SetPreferenceInt(const std::string& name, int value) override {
    CMainFrame* frame = Frame();
    if (CPreferences* preferences = frame ? frame->GetPreferences() : nullptr) preferences->SetInt(name, value);
  }
  bool IsInsertMode() override {
    CMainFrame* frame = Frame();
    return frame != nullptr && frame->IsInsertMode();
  }
  void SetInsertMode(bool on) override {
    if (CMainFrame* frame = Frame()) frame->SetInsertMode(on);
  }
  int GetMessageKind(const std::string& path) override {
    CMainFrame* frame = Frame();
    return frame ? frame->GetMessageKind(path) : 0;
  }
  std::string LastReadFailure() override {
    CMainFrame* frame = Frame();
    return frame ? frame->GetLastReadFailure() : std::string();
  }
  int GetGraphicsImportAspectMode() override {
    CMainFrame* frame = Frame();
    return frame ? frame->GetGraphicsImportAspectMode() : 0;
  }
  void SetGraphicsImportAspectDefault(int value) override {
    if (CMainFrame* frame = Frame()) frame->SetGraphicsImportAspectDefault(value);
  }
  int GetExportAllTransitions() override {
    CMainFrame* frame = Frame();
    return frame ? frame->GetExportAllTransitions() : 0;
  }
  // Without a frame the short circuit skips the search, so `path` stays as the caller passed it
  // and the answer is false.
  bool FindAssetFile(std::string& path, const std::string& type) override {
    CMainFrame* frame = Frame();
    return frame != nullptr && frame->FindAssetFile(path, type);
  }
  std::string GetMessagesDirectory() override {
    CMainFrame* frame = Frame();
    return frame ? frame->GetMessagesDirectory() : std::string();
  }
  bool SetAssetDirectory(const std::string& type, const std::string& folder) override {
    CMainFrame* frame = Frame();
    return frame != nullptr && frame->SetAssetDirectory(type, folder);
  }
  void SetOpenOverride(bool addAsNewScene) override {
    if (CMainFrame* frame = Frame()) frame->SetOpenOverride(addAsNewScene);
  }
  void ClearOpenOverride() override {
    if (CMainFrame* frame = Frame()) frame->ClearOpenOverride();
  }
  // No value means that the question could not be put, because there is no frame or its
  // isPlaylistRunning hook is not set. Callers must keep that apart from false, which is the
  // hook's own answer.
  std::optional<bool> IsPlaylistRunning() override {
    CMainFrame* frame = Frame();
    if (frame == nullptr || !frame->Commands().isPlaylistRunning) return std::nullopt;
    return frame->Commands().isPlaylistRunning();
  }
  IGpiManager* GetGpiManager() override {
    CMainFrame* frame = Frame();
    return frame ? frame->GetGpiManager() : nullptr;
  }
  void SetTitle(const std::string& title) override {
    CMainFrame* frame = Frame();
    // The host is tested separately because a frame can exist without one; the title is then
    // dropped.
    if (frame && frame->Host()) frame->Host()->SetTitle(title);
  }
  // Uses the same routing as ProbeCommand, but CN_COMMAND carries the command out instead of
  // asking for its state. False covers both a missing frame and a command that OnCmdMsg did not
  // take.
  bool RunCommand(UINT command) override {
    CMainFrame* frame = Frame();
    return frame != nullptr && frame->OnCmdMsg(command, CN_COMMAND, nullptr);
  }
  // Probed as a script's command-state probe starts: not enabled until a handler says so.
  std::optional<CommandState> ProbeCommand(UINT command) override {
    CMainFrame* frame = Frame();
    CCmdUI probe{command};
    // Must be set before routing: a handler that takes the probe without touching `enabled` then
    // leaves the command reported as disabled.
    probe.enabled = false;
    // An untaken probe gives no value, whereas a handler that ran and left the command disabled
    // gives a CommandState with `enabled` false.
    if (frame == nullptr || !frame->OnCmdMsg(command, CN_UPDATE_COMMAND_UI, &probe)) return std::nullopt;
    return CommandState{probe.enabled, probe.check};
  }
};

// Logging, server mode, the program folder and the clip control need just the application object,
// so they work before a main frame exists. Requests to the frame go through the adapter that
// MainFrame hands out.
class AutomationShell : public IAutomationShell {
public:
  bool IsLogging() override {
    CKestoApp* app = GetKestoApp();
    return app != nullptr && app->IsLogging();
  }
  // IsLogging is not consulted here; the line goes to the logger whenever there is an application
  // object.
  void WriteLog(const std::string& line, const char* category, int level) override {
    if (CKestoApp* app = GetKestoApp()) app->GetLogger().WriteLog(line, category, level);
  }
  bool IsServerMode() override {
    CKestoApp* app = GetKestoApp();
    return app != nullptr && app->IsServerMode();
  }
  std::string ProgramFolder() override {
    CKestoApp* app = GetKestoApp();
    return app ? app->GetProgramFolder() : std::string();
  }
  void OpenClipControl() override {
    if (CKestoApp* app = GetKestoApp()) app->OnWindowClipControl();
  }
  // Hands out the adapter, not the frame itself. A non-null result says that a frame existed at
  // this moment; if it goes later, the pointer stays usable and its GetCanvasSize, for example,
  // answers 0 by 0.
  IAutomationFrame* MainFrame() override { return Frame() ? &m_frame : nullptr; }

private:
  ProgramAutomationFrame m_frame;
};

class BrowserShell : public IBrowserShell {
public:
  CTimelineDoc* ActiveSceneDocument() override {
    CKestoApp* app = GetKestoApp();
    // The cast is not checked at run time, so it relies on the active scene document being a
    // CTimelineDoc. Null stays null.
    return app ? static_cast<CTimelineDoc*>(app->GetActiveSceneDoc()) : nullptr;
  }
  CStyleDoc* StyleDocument() override {
    CKestoApp* app = GetKestoApp();
    return app ? app->GetStyleDoc() : nullptr;
  }
  std::string ProgramFolder() override {
    CKestoApp* app = GetKestoApp();
    return app ? app->GetProgramFolder() : std::string();
  }
  // Either two entries, messages before images, or an empty list when there is no frame.
  std::vector<std::string> AssetFolders() override {
    CMainFrame* frame = Frame();
    if (frame == nullptr) return {};
    return {frame->GetMessagesDirectory(), frame->GetImagesDirectory()};
  }
  // Points at the Paths object the frame refers to, not at a copy, so callers should fetch it
  // again rather than keep it beyond the frame's life.
  const Paths* StoredPaths() override {
    CMainFrame* frame = Frame();
    return frame ? &frame->GetPaths() : nullptr;
  }
  void SetStatusText(const std::string& text) override {
    if (CMainFrame* frame = Frame()) frame->SetStatusText(text);
  }
  MessageHub* FrameHub() override {
    CMainFrame* frame = Frame();
    return frame ? frame->GetHub() : nullptr;
  }
  ReceiverId FrameReceiver() override {
    CMainFrame* frame = Frame();
    return frame ? frame->GetReceiver() : 0;
  }
};

// Static storage keeps the registered addresses valid until the program ends. Neither object reads
// the application while being constructed, so they do not depend on it existing first.
AutomationShell g_automationShell;
BrowserShell g_browserShell;

}  // namespace

// Taking the shells out withdraws just the pointers; the objects live on and can be installed
// again.
void InstallShellServices(bool install) {
  SetAutomationShell(install ? &g_automationShell : nullptr);
  SetBrowserShell(install ? &g_browserShell : nullptr);
}

IAutomationShell& ProgramAutomationShell() { return g_automationShell; }
IBrowserShell& ProgramBrowserShell() { return g_browserShell; }

}  // namespace kesto
