// The application's window toggles (Canvases, Scene Graph, Time Line, Scene Tree, Keyframe Graph,
// Properties) and their menu states, on the main frame's command table.
#include "app/KestoApp.h"
#include "app/WindowCommands.h"

#include "app/MainFrame.h"

namespace kesto {

namespace {

// Hands out the flag itself, so callers flip or clear it in place. The last three kinds share one
// static that is reset to false on each call, so they read as closed and anything written to it is
// lost at the next call.
bool& FlagOf(WindowOpenFlags& flags, WindowKind kind) {
  static bool unused = false;  // the kinds without an open flag of their own
  switch (kind) {
    case WindowKind::Canvas: return flags.canvases;
    case WindowKind::SceneGraph: return flags.sceneGraph;
    case WindowKind::TimeLine: return flags.timeLine;
    case WindowKind::SceneTree: return flags.sceneTree;
    case WindowKind::KeyFrameGraph: return flags.keyFrameGraph;
    case WindowKind::Properties: return flags.properties;
    case WindowKind::Browser: return flags.browser;
    case WindowKind::Playlist: return flags.playlist;
    case WindowKind::ClipControl:
    case WindowKind::TemplateUpdate:
    case WindowKind::ItvEvent: break;
  }
  unused = false;
  return unused;
}

}  // namespace

// Corrects a stored flag from the real windows. Canvas and Properties take their frame's
// visibility in both directions; without a frame, Properties becomes false while Canvas keeps its
// last value. For the other kinds the flag can only be cleared here, and only when no frame
// exists: a frame that is merely hidden changes nothing.
void CKestoApp::SyncWindowFlag(WindowKind kind) {
  if (m_windowKinds == nullptr) return;
  bool& flag = FlagOf(m_windows, kind);
  if (kind == WindowKind::Canvas || kind == WindowKind::Properties) {
    // These follow their window's visibility (the properties window is kept hidden when closed).
    if (m_windowKinds->HasFrame(kind)) flag = m_windowKinds->IsFrameVisible(kind);
    else if (kind == WindowKind::Properties) flag = false;
    return;
  }
  // A window the operator closed leaves no view behind: its flag follows.
  if (flag && !m_windowKinds->HasFrame(kind)) flag = false;
}

// Flips the flag and then makes the windows match it. If the operator has closed the Scene Tree,
// its flag is still true: the sync makes it false, the flip makes it true, and a new frame opens.
// Without the sync the flip would give false and the first click would seem to do nothing.
void CKestoApp::ToggleViewKind(WindowKind kind) {
  // The flag is brought up to date first, as the menu's update does before the command runs.
  SyncWindowFlag(kind);
  bool& flag = FlagOf(m_windows, kind);
  flag = !flag;
  // The flag has already been flipped by now, so the choice is remembered even while there are no
  // windows to act on.
  if (m_windowKinds == nullptr) return;
  if (m_windowKinds->HasSceneDocument()) {
    // Existing frames are shown or hidden, not closed, so turning a kind off and on again brings
    // back the same frames.
    if (m_windowKinds->HasFrame(kind)) m_windowKinds->ShowFrames(kind, flag);
    else if (flag) m_windowKinds->NewFrame(kind);
    return;
  }
  // Without a scene document only switching on has an effect on the windows; switching off just
  // leaves the flag false.
  if (flag) m_windowKinds->OpenDocument(kind);
}

// Never makes a canvas: without a canvas frame only the flag changes.
void CKestoApp::OnWindowCanvases() {
  SyncWindowFlag(WindowKind::Canvas);
  m_windows.canvases = !m_windows.canvases;
  if (m_windowKinds != nullptr && m_windowKinds->HasFrame(WindowKind::Canvas))
    m_windowKinds->ShowFrames(WindowKind::Canvas, m_windows.canvases);
}

void CKestoApp::OnWindowSceneGraph() {
  ToggleViewKind(WindowKind::SceneGraph);
  // In automation's user interface the time line comes and goes with the scene graph.
  if (!m_automationUI) return;
  // The time line's flag must be current before the comparison, or a time line the operator closed
  // would still count as open and stay closed beside a scene graph just switched on.
  SyncWindowFlag(WindowKind::TimeLine);
  if (m_windows.timeLine != m_windows.sceneGraph) {
    // The time line is toggled only when the two flags differ, so one toggle is enough to make
    // them equal. If the scene graph has just gone to true and the time line is false, both end up
    // true.
    ToggleViewKind(WindowKind::TimeLine);
    if (m_windowKinds != nullptr) m_windowKinds->RefreshTimelineTrees();
  }
}

void CKestoApp::OnWindowTimeLine() {
  ToggleViewKind(WindowKind::TimeLine);
  // The same pairing seen from the other side: the scene graph follows the time line. It goes
  // through ToggleViewKind and not OnWindowSceneGraph, so the pairing is not worked out a second
  // time.
  if (m_automationUI) {
    SyncWindowFlag(WindowKind::SceneGraph);
    if (m_windows.sceneGraph != m_windows.timeLine) ToggleViewKind(WindowKind::SceneGraph);
  }
  if (m_windowKinds != nullptr) m_windowKinds->RefreshTimelineTrees();
}

void CKestoApp::OnWindowSceneTree() { ToggleViewKind(WindowKind::SceneTree); }

void CKestoApp::OnWindowKeyFrameGraph() {
  // This kind needs a scene document. Returning here keeps ToggleViewKind from reaching its
  // OpenDocument branch, and the flag is forced off so that nothing opens later on its account.
  if (m_windowKinds == nullptr || !m_windowKinds->HasSceneDocument()) {
    m_windows.keyFrameGraph = false;
    return;
  }
  ToggleViewKind(WindowKind::KeyFrameGraph);
}

// Does not go through ToggleViewKind, because that would call NewFrame when a scene document is
// open. The properties window is opened with OpenDocument whether or not there is a scene.
void CKestoApp::OnWindowProperties() {
  SyncWindowFlag(WindowKind::Properties);
  m_windows.properties = !m_windows.properties;
  if (m_windowKinds == nullptr) return;
  if (m_windowKinds->HasFrame(WindowKind::Properties))
    m_windowKinds->ShowFrames(WindowKind::Properties, m_windows.properties);
  else if (m_windows.properties)
    m_windowKinds->OpenDocument(WindowKind::Properties);
}

// Works on documents and not on frames of the scene document, so it needs the browser template but
// no scene. The flag is not synced here; the menu's update handler clears it once no browser
// document is left.
void CKestoApp::OnWindowBrowsers() {
  if (m_windowKinds == nullptr || !m_windowKinds->HasTemplate(WindowKind::Browser)) {
    m_windows.browser = false;
    return;
  }
  m_windows.browser = !m_windows.browser;
  const bool any = m_windowKinds->DocumentCount(WindowKind::Browser) > 0;
  if (any) m_windowKinds->ShowFrames(WindowKind::Browser, m_windows.browser);
  else if (m_windows.browser) m_windowKinds->NewDocument(WindowKind::Browser);
}

// Keeps no open flag and never hides: each run shows the existing frame or makes one.
void CKestoApp::OnWindowTemplateUpdate() {
  if (m_windowKinds == nullptr) return;
  if (!m_windowKinds->HasSceneDocument()) {
    m_windowKinds->NewDocument(WindowKind::TemplateUpdate);
    return;
  }
  if (m_windowKinds->HasFrame(WindowKind::TemplateUpdate)) m_windowKinds->ShowFrames(WindowKind::TemplateUpdate, true);
  else m_windowKinds->NewFrame(WindowKind::TemplateUpdate);
}

void CKestoApp::OnWindowClipControl() {
  if (m_windowKinds == nullptr) return;
  // Closing comes first so that repeated commands do not pile up documents; in the other order the
  // new document would be closed too.
  m_windowKinds->CloseDocuments(WindowKind::ClipControl);
  m_windowKinds->NewDocument(WindowKind::ClipControl);
}

void CKestoApp::OnWindowItvEvent() {
  if (m_windowKinds == nullptr) return;
  // The hook may be unset, so it is tested before it is called. An open document is reused only
  // while the engine reports itself loaded; otherwise the template, if there is one, makes a new
  // document.
  if (m_pluginUi.itvEngineLoaded && m_pluginUi.itvEngineLoaded() && m_windowKinds->DocumentCount(WindowKind::ItvEvent) > 0) {
    m_windowKinds->ShowItvWindow(true);
    return;
  }
  if (m_windowKinds->HasTemplate(WindowKind::ItvEvent)) m_windowKinds->NewDocument(WindowKind::ItvEvent);
}

BasicWindowKeeps CKestoApp::GetBasicWindowKeeps() {
  CMainFrame* frame = GetMainFrame();
  // Without a main frame all the preferences read false, so no window kind counts as kept.
  return frame ? frame->GetBasicWindowFlags() : BasicWindowKeeps{};
}

void CKestoApp::OnShowBasicWindowsOnly() {
  // The old state doubles as the show argument: switching the mode on passes false and hides the
  // other frames, switching it off passes true and shows them.
  const bool wasSet = m_basicWindowsOnly;
  m_basicWindowsOnly = !m_basicWindowsOnly;
  const BasicWindowKeeps keep = GetBasicWindowKeeps();
  if (m_windowKinds != nullptr) m_windowKinds->ShowNonBasicFrames(wasSet, keep);
  // These flags take the preferences' values; the canvases and playlist flags are left as they
  // are.
  m_windows.browser = keep.browser;
  m_windows.properties = keep.properties;
  m_windows.sceneGraph = keep.sceneGraph;
  m_windows.sceneTree = keep.sceneTree;
  m_windows.keyFrameGraph = keep.keyFrameGraph;
  m_windows.timeLine = keep.timeLine;
}

void CKestoApp::NewCanvas() {
  if (m_windowKinds == nullptr) return;
  if (m_windowKinds->HasSceneDocument()) {
    // On air: the current channel starts an empty scene; a channel without an output side keeps its own.
    if (m_windowKinds->HasChannelManager()) m_windowKinds->NewSceneOnChannel();
    else m_windowKinds->ClearScene();
  } else {
    OpenNewCanvasDocument();
  }
  // Both resets run on each path above, also when no new document could be opened.
  m_windowKinds->ResetFindReplace();
  m_windowKinds->ForgetPlayoutMenus();
}

// Callers must have checked m_windowKinds, which is used here without a test.
void CKestoApp::OpenNewCanvasDocument() {
  if (!m_windowKinds->OpenCanvasDocument()) return;
  // The document has to exist first, since NewFrame works on the active scene document. View kinds
  // whose flag was switched on earlier get their frames back here.
  for (WindowKind kind : {WindowKind::SceneGraph, WindowKind::SceneTree, WindowKind::KeyFrameGraph, WindowKind::TimeLine}) {
    if (FlagOf(m_windows, kind)) m_windowKinds->NewFrame(kind);
  }
  // Activation comes last so that the canvas, and not one of the frames just made, ends up active.
  m_windowKinds->ActivateCanvas(m_mainFrame != nullptr && m_mainFrame->GetFullScreen2Mode() != 0);
}

// Unlike NewCanvas, this clears the scene even when a channel manager is there, and leaves
// find/replace and the playout menus alone.
void CKestoApp::OnNewCanvasButton() {
  if (m_windowKinds == nullptr) return;
  if (m_windowKinds->HasSceneDocument()) m_windowKinds->ClearScene();
  else OpenNewCanvasDocument();
}

void CKestoApp::OnFileNewBrowser() {
  if (m_windowKinds != nullptr) m_windowKinds->NewDocument(WindowKind::Browser);
}

void CKestoApp::OnFileNewPlaylist() {
  // The playlist is stopped before any of the checks, so this happens even when no new document
  // follows.
  StopPlaylist(true);
  if (m_windowKinds == nullptr || !m_windowKinds->HasTemplate(WindowKind::Playlist)) {
    m_windows.playlist = false;
    return;
  }
  // An open playlist document is kept and no second one is made.
  if (m_windowKinds->DocumentCount(WindowKind::Playlist) > 0) return;
  m_windowKinds->ResetPlaylistFileName();
  if (m_windowKinds->NewDocument(WindowKind::Playlist)) m_windows.playlist = true;
}

// The sync lets the check mark drop after the operator closes the window. The mark follows the
// flag even while the item is disabled.
void CKestoApp::UpdateViewKind(WindowKind kind, CCmdUI* cmd) {
  SyncWindowFlag(kind);
  cmd->Enable(m_windowKinds != nullptr && m_windowKinds->HasSceneDocument());
  cmd->SetCheck(FlagOf(m_windows, kind) ? 1 : 0);
}

// Needs the main frame to exist already. The handlers look up m_windowKinds each time they run, so
// it may be set or cleared after installation.
void CKestoApp::InstallWindowCommands() {
  CMainFrame* frame = m_mainFrame.get();
  if (frame == nullptr) return;
  frame->OnCommand(kCanvasesCommand, [this](UINT) { OnWindowCanvases(); });
  frame->OnUpdate(kCanvasesCommand, [this](CCmdUI* cmd) {
    cmd->Enable(true);
    cmd->SetCheck(m_windows.canvases ? 1 : 0);
  });
  const struct {
    UINT id;
    WindowKind kind;
    void (CKestoApp::*run)();
  } kinds[] = {
      {UINT(kSceneGraphCommand), WindowKind::SceneGraph, &CKestoApp::OnWindowSceneGraph},
      {UINT(kTimeLineCommand), WindowKind::TimeLine, &CKestoApp::OnWindowTimeLine},
      {kSceneTreeCommand, WindowKind::SceneTree, &CKestoApp::OnWindowSceneTree},
      {kKeyFrameGraphCommand, WindowKind::KeyFrameGraph, &CKestoApp::OnWindowKeyFrameGraph},
  };
  for (const auto& entry : kinds) {
    // Copied into locals because the handlers outlive both the loop and the table; a captured
    // reference would dangle.
    auto run = entry.run;
    const WindowKind kind = entry.kind;
    frame->OnCommand(entry.id, [this, run](UINT) { (this->*run)(); });
    frame->OnUpdate(entry.id, [this, kind](CCmdUI* cmd) { UpdateViewKind(kind, cmd); });
  }
  // The plug-ins' menu items.
  frame->OnCommandRange(kFirstPluginCommand, kLastPluginCommand, [this](UINT command) { OnPluginCommand(command); });
  frame->OnCommand(kBrowsersCommand, [this](UINT) { OnWindowBrowsers(); });
  // Shared by both browser menu items. The !has test comes first so that DocumentCount is not
  // called through a null pointer.
  auto updateBrowser = [this](CCmdUI* cmd) {
    const bool has = m_windowKinds != nullptr && m_windowKinds->HasTemplate(WindowKind::Browser);
    if (!has || m_windowKinds->DocumentCount(WindowKind::Browser) == 0) m_windows.browser = false;
    cmd->Enable(has);
    cmd->SetCheck(m_windows.browser ? 1 : 0);
  };
  frame->OnUpdate(kBrowsersCommand, updateBrowser);
  frame->OnCommand(kFileNewBrowserCommand, [this](UINT) { OnFileNewBrowser(); });
  frame->OnUpdate(kFileNewBrowserCommand, updateBrowser);
  frame->OnCommand(kTemplateUpdateCommand, [this](UINT) { OnWindowTemplateUpdate(); });
  frame->OnUpdate(kTemplateUpdateCommand, [this](CCmdUI* cmd) {
    cmd->Enable(m_windowKinds != nullptr && m_windowKinds->SceneTakesTemplateUpdate());
  });
  frame->OnCommand(kClipControlCommand, [this](UINT) { OnWindowClipControl(); });
  frame->OnUpdate(kClipControlCommand, [](CCmdUI* cmd) { cmd->Enable(true); });
  frame->OnCommand(kItvEventCommand, [this](UINT) { OnWindowItvEvent(); });
  frame->OnUpdate(kItvEventCommand, [this](CCmdUI* cmd) {
    cmd->Enable(m_windowKinds != nullptr && (m_windowKinds->HasTemplate(WindowKind::ItvEvent) ||
                                             m_windowKinds->DocumentCount(WindowKind::ItvEvent) > 0));
  });
  frame->OnCommand(kBasicWindowsCommand, [this](UINT) { OnShowBasicWindowsOnly(); });
  frame->OnUpdate(kBasicWindowsCommand, [this](CCmdUI* cmd) {
    cmd->Enable(true);
    cmd->SetCheck(m_basicWindowsOnly ? 1 : 0);
  });
  frame->OnCommand(kFileNewCommand, [this](UINT) { NewCanvas(); });
  frame->OnCommand(kFileNewCanvasCommand, [this](UINT) { NewCanvas(); });
  frame->OnCommand(kNewCanvasButtonCommand, [this](UINT) { OnNewCanvasButton(); });
  frame->OnCommand(kFileNewPlaylistCommand, [this](UINT) { OnFileNewPlaylist(); });
  frame->OnCommand(kToolsPlaylistCommand, [this](UINT) { OnFileNewPlaylist(); });
  // Automation's user interface keeps its own window arrangement.
  for (UINT id : {kWindowCascadeCommand, kWindowTileCommand}) {
    frame->OnUpdate(id, [this](CCmdUI* cmd) { cmd->Enable(!m_automationUI); });
  }
  frame->OnCommand(kPropertiesCommand, [this](UINT) { OnWindowProperties(); });
  frame->OnUpdate(kPropertiesCommand, [this](CCmdUI* cmd) {
    cmd->Enable(true);
    // The properties window can be hidden without this command, so the flag is refreshed before
    // the check mark is set.
    SyncWindowFlag(WindowKind::Properties);
    cmd->SetCheck(m_windows.properties ? 1 : 0);
  });
}

}  // namespace kesto
