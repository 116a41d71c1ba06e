// The application's window toggles (Canvases, Scene Graph, Time Line, Scene Tree, Keyframe Graph,
// Properties) and their menu states, on the main frame's command table.
#include "app/KestoApp.h"
#include "app/WindowCommands.h"

namespace kesto {

namespace {

bool& FlagOf(WindowOpenFlags& flags, WindowKind kind) {
  switch (kind) {
    case WindowKind::Canvas: return flags.canvases;
    case WindowKind::SceneGraph: return flags.sceneGraph;
    case WindowKind::TimeLine: return flags.timeLine;
    case WindowKind::SceneTree: return flags.sceneTree;
    case WindowKind::KeyFrameGraph: return flags.keyFrameGraph;
    case WindowKind::Properties: break;
  }
  return flags.properties;
}

}  // namespace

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

void CKestoApp::ToggleViewKind(WindowKind kind) {
  // The flag is brought up to date first, as the menu's update does before the command runs.
  SyncWindowFlag(kind);
  bool& flag = FlagOf(m_windows, kind);
  flag = !flag;
  if (m_windowKinds == nullptr) return;
  if (m_windowKinds->HasSceneDocument()) {
    if (m_windowKinds->HasFrame(kind)) m_windowKinds->ShowFrames(kind, flag);
    else if (flag) m_windowKinds->NewFrame(kind);
    return;
  }
  if (flag) m_windowKinds->OpenDocument(kind);
}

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
  SyncWindowFlag(WindowKind::TimeLine);
  if (m_windows.timeLine != m_windows.sceneGraph) {
    ToggleViewKind(WindowKind::TimeLine);
    if (m_windowKinds != nullptr) m_windowKinds->RefreshTimelineTrees();
  }
}

void CKestoApp::OnWindowTimeLine() {
  ToggleViewKind(WindowKind::TimeLine);
  if (m_automationUI) {
    SyncWindowFlag(WindowKind::SceneGraph);
    if (m_windows.sceneGraph != m_windows.timeLine) ToggleViewKind(WindowKind::SceneGraph);
  }
  if (m_windowKinds != nullptr) m_windowKinds->RefreshTimelineTrees();
}

void CKestoApp::OnWindowSceneTree() { ToggleViewKind(WindowKind::SceneTree); }

void CKestoApp::OnWindowKeyFrameGraph() {
  if (m_windowKinds == nullptr || !m_windowKinds->HasSceneDocument()) {
    m_windows.keyFrameGraph = false;
    return;
  }
  ToggleViewKind(WindowKind::KeyFrameGraph);
}

void CKestoApp::OnWindowProperties() {
  SyncWindowFlag(WindowKind::Properties);
  m_windows.properties = !m_windows.properties;
  if (m_windowKinds == nullptr) return;
  if (m_windowKinds->HasFrame(WindowKind::Properties))
    m_windowKinds->ShowFrames(WindowKind::Properties, m_windows.properties);
  else if (m_windows.properties)
    m_windowKinds->OpenDocument(WindowKind::Properties);
}

void CKestoApp::UpdateViewKind(WindowKind kind, CCmdUI* cmd) {
  SyncWindowFlag(kind);
  cmd->Enable(m_windowKinds != nullptr && m_windowKinds->HasSceneDocument());
  cmd->SetCheck(FlagOf(m_windows, kind) ? 1 : 0);
}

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
    auto run = entry.run;
    const WindowKind kind = entry.kind;
    frame->OnCommand(entry.id, [this, run](UINT) { (this->*run)(); });
    frame->OnUpdate(entry.id, [this, kind](CCmdUI* cmd) { UpdateViewKind(kind, cmd); });
  }
  frame->OnCommand(kPropertiesCommand, [this](UINT) { OnWindowProperties(); });
  frame->OnUpdate(kPropertiesCommand, [this](CCmdUI* cmd) {
    cmd->Enable(true);
    SyncWindowFlag(WindowKind::Properties);
    cmd->SetCheck(m_windows.properties ? 1 : 0);
  });
}

}  // namespace kesto
