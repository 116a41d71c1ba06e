// The program's side of the window toggles.
#include "app/ui/ProgramWindowKinds.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/ui/MainWindow.h"
#include "app/ui/ProgramGraph.h"
#include "app/ui/ProgramSceneTrees.h"
#include "app/ui/ProgramTimeline.h"
#include "app/ui/PropertiesWindow.h"
#include "app/ui/SceneSession.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "document/ui/GraphWindow.h"
#include "document/ui/SceneTreeWindows.h"
#include "document/ui/TimelineWindow.h"
#include "properties/ui/StyleFrameWidget.h"

namespace kesto {

bool ProgramWindowKinds::HasSceneDocument() const { return m_window.Session() != nullptr; }

QWidget* ProgramWindowKinds::FrameOf(WindowKind kind) const {
  switch (kind) {
    case WindowKind::Canvas: return m_window.CanvasFrame();
    case WindowKind::TimeLine: return GetTimelineWindow();
    case WindowKind::KeyFrameGraph: return GetGraphWindow();
    case WindowKind::Properties: {
      PropertiesWindow* properties = m_window.Properties();
      return properties != nullptr && properties->IsCreated() ? properties->Frame() : nullptr;
    }
    case WindowKind::SceneGraph: return GetSceneGraphWindow();
    case WindowKind::SceneTree: return GetSceneTreeWindow();
  }
  return nullptr;
}

bool ProgramWindowKinds::HasFrame(WindowKind kind) const { return FrameOf(kind) != nullptr; }

bool ProgramWindowKinds::IsFrameVisible(WindowKind kind) const {
  QWidget* frame = FrameOf(kind);
  return frame != nullptr && frame->isVisible();
}

void ProgramWindowKinds::ShowFrames(WindowKind kind, bool show) {
  QWidget* frame = FrameOf(kind);
  if (frame == nullptr) return;
  if (!show) {
    frame->hide();
    return;
  }
  frame->show();
  frame->raise();
  if (auto* child = qobject_cast<QMdiSubWindow*>(frame)) m_window.DocumentArea()->setActiveSubWindow(child);
}

bool ProgramWindowKinds::NewFrame(WindowKind kind) {
  SceneSession* session = m_window.Session();
  if (session == nullptr) return false;
  switch (kind) {
    case WindowKind::TimeLine:
      if (ShowTimelineWindow(&session->Document(), &m_window) == nullptr) return false;
      m_window.OnWindowCommand(kTimelineWindowCommand);  // the properties follow the scene
      return true;
    case WindowKind::KeyFrameGraph: return ShowGraphWindow(&session->Document(), &m_window) != nullptr;
    case WindowKind::SceneTree: return ShowSceneTreeWindow(&session->Document(), &m_window) != nullptr;
    case WindowKind::SceneGraph: return ShowSceneGraphWindow(&session->Document(), &m_window) != nullptr;
    default: return false;
  }
}

bool ProgramWindowKinds::OpenDocument(WindowKind kind) {
  if (kind == WindowKind::Properties) return m_window.OnWindowCommand(kPropertiesWindowCommand);
  if (m_window.Session() == nullptr) m_window.AddDocumentWindow({});
  if (m_window.Session() == nullptr) return false;
  if (PropertiesWindow* properties = m_window.Properties()) properties->BindActiveScene();
  NewFrame(kind);
  return true;
}

}  // namespace kesto
