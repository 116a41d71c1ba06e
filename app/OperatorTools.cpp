// The operator tools the application object handles itself: the logger switch, the compose password,
// the keyboard shortcuts, the canvas multi-view, the contact dialog, and the two services other parts
// use (starting an outside program, stopping the playlist).

#include <cstdio>

#include "app/KestoApp.h"
#include "automation/VersionStrings.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "app/LogBridges.h"
#include "app/LogLibrary.h"
#include "app/RunProgram.h"
#include "platform/Prompt.h"
#include "platform/WindowLayout.h"

namespace kesto {

// Flips the logger switch. Switching on counts only if the first line can be written: the result
// of WriteLog becomes m_logging, and a failure turns the logger off again, leaves the bridges
// without a logger and shows the library's error.
void CKestoApp::ToggleLogging() {
  m_logging = !m_logging;
  if (!m_logging) {
    m_logger.SetOn(false);
    InstallLogBridges(nullptr);
    return;
  }
  std::string model = CurrentModelName();
  // The name of the configured hardware model stands in when no current model name is known.
  if (model.empty()) model = GetModelName(m_hardwareModel);
  std::string fileVersion, comments;
  GetVersionStrings(fileVersion, comments);
  // Shortens the text for the log line: "Version 3.2" becomes "v3.2", the eight characters
  // including the blank.
  if (size_t at = fileVersion.find("Version "); at != std::string::npos) fileVersion.replace(at, 8, "v");
  m_logger.SetOn(true);
  const std::string line = std::string("Logger Initialized - Kesto ") + kEditionWord + " " + fileVersion + " " +
                           comments + " for " + model;
  m_logging = m_logger.WriteLog(line, "Main", kLogRoutine);
  InstallLogBridges(m_logging ? &m_logger : nullptr);
  if (!m_logging) {
    // Fetched before the logger is switched off, so that this call cannot replace the error to be
    // shown.
    const std::string error = GetLogLibrary().GetLastError();
    m_logger.SetOn(false);
    if (m_tools.showError) m_tools.showError("Cannot enable logger!\n\n" + error);
    else AskUser("Cannot enable logger!\n\n" + error, "Kesto", unsigned(MB_OK) | MB_ICONERROR);
    return;
  }
  char file[260] = {};
  // Logging stays on without a known file name; only the status message is left out. The buffer
  // starts zeroed, so the test for an empty name holds even if nothing was written to it.
  if (!m_logger.GetLogFile(file, false) || file[0] == '\0') return;
  // The file keeps its own (forward) slashes: it is a path of this system.
  const std::string text = "Logging to " + ShortenPath(file, 50);
  if (m_splash && m_shell != nullptr) m_shell->ShowSplashStatus(text);
  else if (m_mainFrame) m_mainFrame->SetStatusPaneText(0, text, 0xC000);
}

// Posts the stop and, with close set, also closes the playlist documents. The result is 1 only
// when closing was asked for and was not refused; a plain stop gives 0.
int CKestoApp::StopPlaylist(bool close) {
  if (m_tools.postPlaylistStop) m_tools.postPlaylistStop();
  if (!close) return 0;
  // Without a playlist part there is nothing to keep open.
  return !m_tools.closePlaylistDocuments || m_tools.closePlaylistDocuments() ? 1 : 0;
}

int CKestoApp::RunProgram(const std::string& commandLine, int showCommand, int waitMs) {
  (void)showCommand;
  // The qualifier is needed: inside the class the bare name finds this member, not the free
  // function.
  return kesto::RunProgram(commandLine, waitMs);
}

double CKestoApp::GetVersion() {
  // 0.0 marks a version not read yet, so the parsed number is kept for later calls.
  if (m_productVersion == 0.0) m_productVersion = ParseProductVersion(ProgramFileVersion());
  return m_productVersion;
}

void CKestoApp::RegisterLayoutWindows() {
  // The flags are handed over by position, so their order must agree with
  // MakeLayoutWindowDescriptors.
  bool* const flags[7] = {&m_windows.canvases, &m_windows.keyFrameGraph, &m_windows.timeLine, &m_windows.sceneGraph,
                          &m_windows.sceneTree, &m_windows.properties, &m_windows.playlist};
  std::vector<LayoutWindowDescriptor> made = MakeLayoutWindowDescriptors(flags);
  // Appends without looking for duplicates; InstallOperatorTools therefore calls this only while
  // the list is empty.
  m_layoutWindows.insert(m_layoutWindows.end(), made.begin(), made.end());
}

bool CKestoApp::ActivateLayoutWindow(const std::string& name) {
  const LayoutWindowDescriptor* window = FindLayoutDescriptor(m_layoutWindows, name);
  return window != nullptr && m_tools.activateLayoutWindow && m_tools.activateLayoutWindow(*window);
}

// Brings the windows into line with the saved layout. The commands sent act as switches, so one
// goes out only where the saved and the present state differ: saved visible with the flag off
// sends it, while both on only restores the placement. One-shot windows are never sent their
// command here.
void CKestoApp::RestoreWindowLayout() {
  CMainFrame* frame = m_mainFrame.get();
  auto send = [frame](UINT command) {
    if (frame != nullptr) frame->OnCmdMsg(command, CN_COMMAND, nullptr);
  };
  for (const LayoutWindowDescriptor& window : m_layoutWindows) {
    // The menu's update first, so the flag knows of a window the operator closed.
    if (frame != nullptr) {
      CCmdUI update{window.command};
      frame->OnCmdMsg(window.command, CN_UPDATE_COMMAND_UI, &update);
    }
    // A saved section means visible unless its placement record says hidden; a section without a
    // readable record still counts as visible.
    bool visible = ProfileSectionExists(window.name);
    if (visible) {
      if (std::optional<StoredPlacement> stored = LoadPlacementRecord(window.name); stored && stored->showCommand == kShowHidden)
        visible = false;
    }
    const bool flag = window.flag != nullptr && *window.flag;
    const std::optional<bool> state = m_tools.layoutWindowState ? m_tools.layoutWindowState(window) : std::nullopt;
    // With a known state the flag can be compared; without one, a window saved as visible is
    // simply sent its command.
    if (state.has_value()) {
      if (visible != flag && !window.oneShot) send(window.command);
      if (visible && m_tools.restoreLayoutPlacement) m_tools.restoreLayoutPlacement(window);
    } else if (visible && !window.oneShot) {
      send(window.command);
    }
  }
  // The browsers: as many as were saved, each at its place; the ones beyond the count close.
  if (m_windowKinds == nullptr) return;
  // With 3 saved and 1 open, two are made; with 5 open, KeepDocuments is given 3 as the number to
  // keep. A count of 0 closes them all.
  const int count = ReadLayoutTotal("Total Browser");
  if (m_windowKinds->HasTemplate(WindowKind::Browser) && count > 0) {
    while (m_windowKinds->DocumentCount(WindowKind::Browser) < count) {
      // Leaves the loop when no document can be made, since the count would then never be reached.
      if (!m_windowKinds->NewDocument(WindowKind::Browser)) break;
    }
    m_windowKinds->KeepDocuments(WindowKind::Browser, count);
  } else if (m_windowKinds->DocumentCount(WindowKind::Browser) > 0) {
    m_windowKinds->CloseDocuments(WindowKind::Browser);
  }
  m_windows.browser = m_windowKinds->HasTemplate(WindowKind::Browser) && count > 0;
  // The HTML browser windows the layout keeps.
  m_windowKinds->RestoreHtmlViews(GetProfileInt("HTMLViews", "Count", 0));
}

// Puts the current layout window back at its saved place before bringing it forward. False means
// there was no window to show or its frame could not be activated.
bool CKestoApp::ShowCurrentPane() {
  if (m_layoutWindows.empty() || !m_tools.currentLayoutWindow) return false;
  const LayoutWindowDescriptor* window = m_tools.currentLayoutWindow(m_layoutWindows);
  if (window == nullptr) return false;
  if (m_tools.restoreLayoutPlacement) m_tools.restoreLayoutPlacement(*window);
  return m_tools.activateViewFrame && m_tools.activateViewFrame(*window);
}

void CKestoApp::OnAbout() {
  CAboutDlg dialog(GetAboutTitle(m_serverMode, m_hardwareModel), GetProgramFolder());
  std::string fileVersion, comments;
  GetVersionStrings(fileVersion, comments);
  // The dialog is filled before it is run, and it lives only for this call.
  dialog.OnInitDialog(fileVersion, comments, m_tools.aboutKeiFlets ? m_tools.aboutKeiFlets() : std::vector<AboutKeiFlet>{});
  if (m_tools.runAbout) m_tools.runAbout(dialog);
}

// Connects the menu and keyboard commands to the main frame, so the frame must exist by then; the
// layout windows are registered even without it. The handlers look up the services in m_tools when
// they run, so a service may be set after this call, and a command whose service is missing does
// nothing.
void CKestoApp::InstallOperatorTools() {
  if (m_layoutWindows.empty()) RegisterLayoutWindows();
  CMainFrame* frame = m_mainFrame.get();
  if (frame == nullptr) return;
  // F3 and F8: the scene graph and the scene tree brought forward, recorded for macros.
  const struct {
    UINT id;
    const char* window;
    const char* macro;
  } activations[] = {{kActivateSceneGraphCommand, "Scene Graph", "Kesto.ActivateFrame \"Scene Graph\"\r\n"},
                     {kActivateSceneTreeCommand, "Scene Tree", "Kesto.ActivateFrame \"Scenes View\"\r\n"}};
  for (const auto& entry : activations) {
    // Copied into the handler, because the table entry is gone by the time the command arrives.
    // The window name used for the lookup and the one in the macro line can differ, as "Scene
    // Tree" and "Scenes View" do.
    const std::string name = entry.window, macro = entry.macro;
    frame->OnCommand(entry.id, [this, name, macro](UINT) {
      const LayoutWindowDescriptor* window = FindLayoutDescriptor(m_layoutWindows, name);
      // A macro line is recorded only when the window really came forward.
      if (window == nullptr || !m_tools.activateViewFrame || !m_tools.activateViewFrame(*window)) return;
      if (m_mainFrame && m_mainFrame->Messages().recordMacroLine) m_mainFrame->Messages().recordMacroLine(macro);
    });
  }
  frame->OnCommand(kShowCurrentPaneCommand, [this](UINT) { (void)ShowCurrentPane(); });
  frame->OnCommand(kEnableLoggerCommand, [this](UINT) { ToggleLogging(); });
  frame->OnUpdate(kEnableLoggerCommand, [this](CCmdUI* cmd) {
    cmd->Enable(true);
    // Follows m_logging, which ToggleLogging clears again after a failed start, so the check mark
    // does not stay on without a log.
    cmd->SetCheck(m_logging ? 1 : 0);
  });
  frame->OnCommand(kComposePasswordCommand, [this](UINT) {
    if (m_tools.runComposePassword) m_tools.runComposePassword();
  });
  frame->OnUpdate(kComposePasswordCommand, [](CCmdUI* cmd) { cmd->Enable(true); });
  frame->OnCommand(kShortcutKeysCommand, [this](UINT) {
    if (m_tools.editShortcutKeys) m_tools.editShortcutKeys();
  });
  frame->OnCommand(kMultiViewCommand, [this](UINT) {
    // An empty state means there is no multi-view to switch, so the command is ignored; the update
    // handler below greys the menu item in the same case.
    if (m_tools.canvasMultiView && m_tools.canvasMultiView().has_value() && m_tools.toggleCanvasMultiView)
      m_tools.toggleCanvasMultiView();
  });
  frame->OnUpdate(kMultiViewCommand, [this](CCmdUI* cmd) {
    const std::optional<bool> on = m_tools.canvasMultiView ? m_tools.canvasMultiView() : std::nullopt;
    cmd->Enable(on.has_value());
    cmd->SetCheck(on.value_or(false) ? 1 : 0);
  });
  frame->OnCommand(kAboutCommand, [this](UINT) { OnAbout(); });
  frame->OnCommand(kAboutAlternateCommand, [this](UINT) { OnAbout(); });
  frame->OnCommand(kMoreInfoCommand, [this](UINT) {
    if (m_tools.showMoreInfo) m_tools.showMoreInfo();
  });
}

}  // namespace kesto
