// The program's side of the window toggles.
#include "app/ui/ProgramWindowKinds.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/ui/MainWindow.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "media/ui/ClipFileForm.h"
#include "playlist/ui/PlayListViewFrame.h"
#include "playout/FrameBuffer.h"
#include "app/ui/ProgramGraph.h"
#include "app/ui/ProgramITV.h"
#include "app/ui/ProgramSceneTrees.h"
#include "app/ui/ProgramTemplateUpdate.h"
#include "app/ui/ProgramTimeline.h"
#include "app/ui/PropertiesWindow.h"
#include "app/ui/SceneSession.h"
#include "canvas/ui/CanvasWidget.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "document/ui/GraphWindow.h"
#include "document/ui/SceneTreeWindows.h"
#include "document/ui/TimelineWindow.h"
#include "properties/ui/StyleFrameWidget.h"
#include "app/KestoApp.h"
#include "app/ui/ProgramBrowser.h"
#include "devices/mixers/ui/SDMixerWidget.h"

namespace kesto {

bool ProgramWindowKinds::HasSceneDocument() const { return m_window.Session() != nullptr; }

// Returns one frame for a kind, or null when there is none. For kinds that can have several
// windows it is the first that FramesOf lists, so code acting on all of them must use FramesOf.
QWidget* ProgramWindowKinds::FrameOf(WindowKind kind) const {
  switch (kind) {
    case WindowKind::Canvas: return m_window.CanvasFrame();
    case WindowKind::TimeLine: return GetTimelineWindow();
    case WindowKind::KeyFrameGraph: return GetGraphWindow();
    case WindowKind::Properties: {
      // The PropertiesWindow object can be there before its frame is made, so IsCreated is tested
      // first.
      PropertiesWindow* properties = m_window.Properties();
      return properties != nullptr && properties->IsCreated() ? properties->Frame() : nullptr;
    }
    case WindowKind::Playlist:
    case WindowKind::ClipControl:
    case WindowKind::Browser: {
      const std::vector<QWidget*> frames = FramesOf(kind);
      return frames.empty() ? nullptr : frames.front();
    }
    case WindowKind::SceneGraph: return GetSceneGraphWindow();
    case WindowKind::SceneTree: return GetSceneTreeWindow();
    case WindowKind::TemplateUpdate: return GetTemplateUpdateFrame();
    case WindowKind::ItvEvent: return GetProgramITV() ? GetProgramITV()->EventFrame() : nullptr;
  }
  return nullptr;
}

// Collects the windows of the three kinds that can have several: browsers through
// BrowserSubWindows, playlists and clip controls by the type of the widget inside each subwindow.
// The result holds the outer subwindows, not the views. Other kinds give an empty list, even when
// FrameOf finds a frame.
std::vector<QWidget*> ProgramWindowKinds::FramesOf(WindowKind kind) const {
  std::vector<QWidget*> frames;
  QMdiArea* area = m_window.DocumentArea();
  if (area == nullptr) return frames;
  if (kind == WindowKind::Browser) {
    for (QMdiSubWindow* window : BrowserSubWindows(area)) frames.push_back(window);
    return frames;
  }
  for (QMdiSubWindow* window : area->subWindowList()) {
    QWidget* view = window->widget();
    const bool match = (kind == WindowKind::Playlist && dynamic_cast<PlayListViewFrame*>(view) != nullptr) ||
                       (kind == WindowKind::ClipControl && dynamic_cast<ClipFileForm*>(view) != nullptr);
    if (match) frames.push_back(window);
  }
  return frames;
}

bool ProgramWindowKinds::HasFrame(WindowKind kind) const { return FrameOf(kind) != nullptr; }

bool ProgramWindowKinds::IsFrameVisible(WindowKind kind) const {
  QWidget* frame = FrameOf(kind);
  return frame != nullptr && frame->isVisible();
}

// Playlists, clip controls and browsers are switched as a group and none is raised; the other
// kinds have one frame, which also comes to the front when shown.
void ProgramWindowKinds::ShowFrames(WindowKind kind, bool show) {
  if (kind == WindowKind::Playlist || kind == WindowKind::ClipControl || kind == WindowKind::Browser) {
    for (QWidget* frame : FramesOf(kind)) frame->setVisible(show);
    return;
  }
  QWidget* frame = FrameOf(kind);
  if (frame == nullptr) return;
  if (!show) {
    frame->hide();
    return;
  }
  frame->show();
  frame->raise();
  // Only a subwindow of the document area can be made active there; a free-standing window such as
  // the timeline fails the cast and is just raised.
  if (auto* child = qobject_cast<QMdiSubWindow*>(frame)) m_window.DocumentArea()->setActiveSubWindow(child);
}

// Opens a tool window on the session's document. It never creates the session, which OpenDocument
// does beforehand, and returns false for kinds it has no case for, such as Playlist.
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
    case WindowKind::TemplateUpdate: return OpenTemplateUpdateWindow(m_window) != nullptr;
    default: return false;
  }
}

bool ProgramWindowKinds::OpenDocument(WindowKind kind) {
  if (kind == WindowKind::Properties) return m_window.OnWindowCommand(kPropertiesWindowCommand);
  // AddDocumentWindow may leave the window without a session, so the session is tested again
  // before use.
  if (m_window.Session() == nullptr) m_window.AddDocumentWindow({});
  if (m_window.Session() == nullptr) return false;
  if (PropertiesWindow* properties = m_window.Properties()) properties->BindActiveScene();
  // The result is dropped: with a session open the answer is true even for a kind NewFrame does
  // not make, such as Canvas.
  NewFrame(kind);
  return true;
}

void ProgramWindowKinds::RefreshTimelineTrees() {
  if (QWidget* timeline = GetTimelineWindow()) timeline->update();
}

bool ProgramWindowKinds::HasTemplate(WindowKind kind) const {
  switch (kind) {
    case WindowKind::Playlist:
    case WindowKind::ClipControl:
    case WindowKind::Canvas: return true;
    case WindowKind::Browser: {
      CKestoApp* app = GetKestoApp();
      // The browser can be made only when the application has an openBrowser callback set.
      return app != nullptr && bool(app->Services().openBrowser);
    }
    case WindowKind::ItvEvent: return GetProgramITV() != nullptr;
    default: return false;
  }
}

// Three open playlists give 3, hidden ones included; a kind with a single frame gives 0 or 1.
int ProgramWindowKinds::DocumentCount(WindowKind kind) const {
  if (kind == WindowKind::Playlist || kind == WindowKind::ClipControl || kind == WindowKind::Browser)
    return int(FramesOf(kind).size());
  return FrameOf(kind) != nullptr ? 1 : 0;
}

bool ProgramWindowKinds::NewDocument(WindowKind kind) {
  QMdiArea* area = m_window.DocumentArea();
  switch (kind) {
    case WindowKind::Playlist: return OpenPlaylistDocument(area, {}) != nullptr;
    case WindowKind::ClipControl: return OpenClipControlPanel(area, &m_window) != nullptr;
    case WindowKind::Canvas: return OpenCanvasDocument();
    case WindowKind::ItvEvent: return GetProgramITV() && GetProgramITV()->OpenEventWindow() != nullptr;
    case WindowKind::TemplateUpdate: return OpenCanvasDocument() && OpenTemplateUpdateWindow(m_window) != nullptr;
    case WindowKind::Browser: {
      CKestoApp* app = GetKestoApp();
      if (app == nullptr || !app->Services().openBrowser) return false;
      // Success is read from the window lists: 2 browsers before and 3 after means one was opened,
      // and the last in the list is noted as fresh for KeepDocuments; 2 and 2 returns false.
      const std::vector<QMdiSubWindow*> before = BrowserSubWindows(area);
      app->Services().openBrowser();
      const std::vector<QMdiSubWindow*> after = BrowserSubWindows(area);
      if (after.size() <= before.size()) return false;
      m_freshBrowsers.push_back(after.back());
      return true;
    }
    default: return false;
  }
}

void ProgramWindowKinds::CloseDocuments(WindowKind kind) {
  // FramesOf returns its own vector, so closing a frame does not disturb the loop. Single-frame
  // kinds give an empty list and nothing closes.
  for (QWidget* frame : FramesOf(kind)) frame->close();
}

void ProgramWindowKinds::KeepDocuments(WindowKind kind, int count) {
  if (kind != WindowKind::Browser) return;
  // The browsers noted by NewDocument go along with the count; the list is then emptied so a later
  // call does not pass the same windows again.
  RestoreBrowserWindows(m_window.DocumentArea(), count, m_freshBrowsers);
  m_freshBrowsers.clear();
}

bool ProgramWindowKinds::HasChannelManager() const {
  SceneSession* session = m_window.Session();
  return session != nullptr && session->Document().GetChannelManager() != nullptr;
}

bool ProgramWindowKinds::NewSceneOnChannel() {
  SceneSession* session = m_window.Session();
  if (session == nullptr) return false;
  CTimelineDoc& document = session->Document();
  CFrameBuffer* channel = document.GetCurrentChannel();
  if (channel == nullptr || channel->GetOutputSceneManager() == nullptr) return false;
  // The views are told of a batch around the creation. The result is held in made so that the end
  // is sent on failure too; a return in between would leave the batch open.
  document.NotifyViews(nullptr, kHintBatchBegin, nullptr);
  const bool made = channel->CreateNewScene(true, nullptr, false);
  document.NotifyViews(nullptr, 0x10000u | kHintBatchEnd, nullptr);
  return made;
}

void ProgramWindowKinds::ClearScene() {
  if (SceneSession* session = m_window.Session()) session->Document().ClearScene(false);
}

// An open session is reused, so this can return true without adding a window.
bool ProgramWindowKinds::OpenCanvasDocument() {
  if (m_window.Session() == nullptr) m_window.AddDocumentWindow({});
  if (m_window.Session() == nullptr) return false;
  if (PropertiesWindow* properties = m_window.Properties()) properties->BindActiveScene();
  return true;
}

void ProgramWindowKinds::ActivateCanvas(bool fullScreen) {
  ChildFrameWidget* frame = m_window.CanvasFrame();
  if (frame == nullptr) return;
  // The subwindow is activated before the canvas takes the focus, and the full-screen command runs
  // last, on the canvas already in front.
  m_window.DocumentArea()->setActiveSubWindow(frame);
  if (QWidget* canvas = m_window.CanvasWindow()) canvas->setFocus(Qt::OtherFocusReason);
  if (fullScreen) m_window.Commands().Execute(CMfcglView::kCmdMakeFullScreen);
}

void ProgramWindowKinds::ShowNonBasicFrames(bool show, const BasicWindowKeeps& keep) {
  // The canvas frame stays; each other window of a kind the preferences keep is left alone.
  const struct {
    WindowKind kind;
    bool kept;
  } kinds[] = {{WindowKind::TimeLine, keep.timeLine},       {WindowKind::KeyFrameGraph, keep.keyFrameGraph},
               {WindowKind::Properties, keep.properties},   {WindowKind::Playlist, keep.playlist},
               {WindowKind::ClipControl, keep.clipControl}, {WindowKind::SceneGraph, keep.sceneGraph},
               {WindowKind::SceneTree, keep.sceneTree},     {WindowKind::Browser, keep.browser},
               {WindowKind::TemplateUpdate, false},         {WindowKind::ItvEvent, false}};
  for (const auto& entry : kinds) {
    // A kept kind is skipped when showing as well as when hiding, so a window hidden earlier comes
    // back here only if its kind is not kept in the showing call. The template update and event
    // windows are never kept.
    if (entry.kept) continue;
    if (entry.kind == WindowKind::Playlist || entry.kind == WindowKind::ClipControl || entry.kind == WindowKind::Browser) {
      for (QWidget* frame : FramesOf(entry.kind)) frame->setVisible(show);
    } else if (QWidget* frame = FrameOf(entry.kind)) {
      frame->setVisible(show);
    }
  }
  // The other documents' windows (the video mixer's among them) go and come back with them.
  if (QMdiArea* area = m_window.DocumentArea()) {
    // Mixer windows have no entry in the table above, so they are found by the type of their
    // widget.
    for (QMdiSubWindow* window : area->subWindowList())
      if (dynamic_cast<SDMixerWidget*>(window->widget()) != nullptr) window->setVisible(show);
  }
  m_window.NumberWindowMenu();
}

bool ProgramWindowKinds::SceneTakesTemplateUpdate() const { return SceneHasTemplateFields(m_window); }

}  // namespace kesto

namespace kesto {

void ProgramWindowKinds::RestoreHtmlViews(int count) {
  if (ProgramITV* itv = GetProgramITV()) itv->RestoreHtmlViews(count);
}

// True means an event frame was there to switch, not that its visibility changed; without the ITV
// object or its frame the answer is false.
bool ProgramWindowKinds::ShowItvWindow(bool show) {
  QWidget* frame = FrameOf(WindowKind::ItvEvent);
  if (frame == nullptr) return false;
  ShowFrames(WindowKind::ItvEvent, show);
  return true;
}

}  // namespace kesto
