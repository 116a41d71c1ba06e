/*
 * Keeps the ITV event window and the HTML browser windows in the main window's MDI area and gives
 * the event panel its way to previews, playback and the scene. Windows are looked up on demand by
 * object name or widget type instead of through kept pointers, because they delete themselves on
 * close. What other threads may ask for sits in two atomics, and work they start is queued to the
 * main window's thread. Window records are numbered from 1, and saving and restoring must agree on
 * that.
 */
#include "app/ui/ProgramITV.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/Toolbars.h"
#include "app/ui/MainWindow.h"
#include "app/ui/SceneSession.h"
#include "app/ui/ShellBars.h"
#include "app/ui/TimeWindowGlue.h"
#include "canvas/MfcglView.h"
#include "control/HTMLBrowserDoc.h"
#include "control/ui/HTMLBrowserFrame.h"
#include "control/ui/ITVEventWindow.h"
#include "document/TimelineDoc.h"
#include "platform/Archive.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/WindowLayout.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {
ProgramITV* g_itv = nullptr;
constexpr const char* kEventPane = "ITV Event";
constexpr const char* kHtmlFrameName = "HTMLBrowserFrame";
constexpr const char* kEventFrameName = "ITVEventFrame";

// A preview window's receiver of the frame changes, removed with the window.
class FrameFollower : public QObject {
public:
  // Made the frame's child, so Qt deletes it with the frame and nobody has to keep the pointer;
  // the destructor then takes the callback, which holds this object, off the time window.
  FrameFollower(CHTMLBrowserFrame* frame) : QObject(frame), m_frame(frame) {
    m_receiver = RegisterTimeWindowReceiver("HTML Browser", nullptr, nullptr, [this](int32_t f) { OnFrame(f); });
  }
  ~FrameFollower() override { UnregisterTimeWindowReceiver(m_receiver); }

private:
  void OnFrame(int32_t frame) {
    // The view decides which page belongs to the frame; an empty address leaves the current page
    // in place instead of navigating.
    const std::string address = m_frame->Document().View().OnFrameChange(frame);
    if (!address.empty()) m_frame->Navigate(address);
  }
  CHTMLBrowserFrame* m_frame;
  ReceiverId m_receiver = 0;
};

// The panel's frame keeps its place under "ITV Event" when it closes.
class PlacementKeeper : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      if (auto* frame = qobject_cast<QWidget*>(watched)) SaveWindowPlacement(kEventPane, *frame);
    }
    // False lets the close event go on to the window; returning true would swallow it and the
    // frame would stay open.
    return false;
  }
};
}  // namespace

ProgramITV* GetProgramITV() { return g_itv; }

ProgramITV::ProgramITV(MainWindow& window) : m_window(window) {
  // The web engine of the HTML windows starts on first use; Chromium's sandbox refuses to run as root.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  // Copied into an atomic because the host interface may ask for the rate from any thread. With no
  // main frame model the member keeps its initial 29.97.
  if (CMainFrame* frame = window.Model()) m_framesPerSecond = frame->GetFramesPerSecond();
  g_itv = this;
  SetITVEventHost(this);
}

ProgramITV::~ProgramITV() {
  // Cut first, since the lambda behind this connection writes to m_eventView and must not run once
  // this object is gone.
  QObject::disconnect(m_eventWindowGone);
  SetITVEventHost(nullptr);
  m_eventView = 0;
  // Cleared when it still points here, so a newer instance that has registered itself stays
  // registered.
  if (g_itv == this) g_itv = nullptr;
}

// ---- the event window ----

QMdiSubWindow* ProgramITV::EventFrame() const {
  QMdiArea* area = m_window.DocumentArea();
  if (!area) return nullptr;
  // Searched afresh on each call, so a window that has closed and deleted itself leaves no stale
  // pointer behind.
  for (QMdiSubWindow* sub : area->subWindowList())
    if (sub->objectName() == kEventFrameName) return sub;
  return nullptr;
}

ITVEventWindow* ProgramITV::EventWindow() const {
  QMdiSubWindow* frame = EventFrame();
  return frame ? qobject_cast<ITVEventWindow*>(frame->widget()) : nullptr;
}

ITVEventWindow* ProgramITV::OpenEventWindow() {
  // At most one event window: an open one is shown and activated, and its position and receiver
  // stay as they are.
  if (ITVEventWindow* open = EventWindow()) {
    EventFrame()->show();
    m_window.DocumentArea()->setActiveSubWindow(EventFrame());
    return open;
  }
  QMdiArea* area = m_window.DocumentArea();
  if (!area) return nullptr;
  // Read again for each new window, so a rate changed since construction reaches the host
  // interface.
  if (CMainFrame* frame = m_window.Model()) m_framesPerSecond = frame->GetFramesPerSecond();
  auto* form = new ITVEventWindow(this);
  QMdiSubWindow* sub = area->addSubWindow(form);
  sub->setObjectName(kEventFrameName);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowTitle("ITV Event Control");
  // Default place, written as right minus left and bottom minus top: 184 wide and 546 high at
  // (572, 20). It is set before the restore so that a stored placement can replace it.
  sub->setGeometry(572, 20, 756 - 572, 566 - 20);
  RestoreWindowPlacement(kEventPane, *sub);
  // The id is taken now and captured by value, because when destroyed() fires the form's own part
  // is already gone and its model can't be asked.
  const ReceiverId receiver = form->Model().Receiver();
  m_eventView = receiver;
  // Drops the link to an earlier window, so m_eventWindowGone holds just the connection the
  // destructor has to cut.
  QObject::disconnect(m_eventWindowGone);
  m_eventWindowGone = QObject::connect(form, &QObject::destroyed, [this, receiver] {
    // Clears the id if it is still this window's. If this window had 7 and m_eventView already
    // holds 9, the exchange fails and 9 stays.
    ReceiverId expected = receiver;
    m_eventView.compare_exchange_strong(expected, 0);
  });
  // The filter is a child of the sub-window it watches, so both go together.
  sub->installEventFilter(new PlacementKeeper(sub));
  sub->show();
  return form;
}

void ProgramITV::ShowEvent(const CITVEvent& event) {
  // From the thread that draws: the panel shows the event on its own thread.
  QMetaObject::invokeMethod(
      &m_window,
      [event] {
        // The event was copied into the lambda, so the caller's object may be gone by now. The
        // view is looked up here rather than when posting, and the event is dropped if the panel
        // has closed meanwhile.
        if (CITVEventView* view = GetOpenITVEventView()) view->LoadEvent(event);
      },
      Qt::QueuedConnection);
}

// ---- the panel's services ----

void ProgramITV::ShowPreview(const std::string& address) {
  CHTMLBrowserFrame* preview = GetHtmlBrowserDoc(true);
  if (!preview) return;
  // Replaces the page of an existing preview; a window just created was first given "about:blank"
  // and now gets the real address.
  preview->Document().SetURL(address);
  if (auto* bar = qobject_cast<CHTMLToolBar*>(m_window.Toolbar(kHtmlBrowseToolsId)); bar && bar->Combo())
    bar->AddUrl(address);
  // The frame is the widget inside an MDI sub-window, so its parent is what must be shown and
  // raised.
  if (QWidget* frame = preview->parentWidget()) {
    frame->show();
    frame->raise();
  }
}

int ProgramITV::AskTransmit() {
  CKestoApp* app = GetKestoApp();
  // Without an application object there is nobody to ask, and the answer counts as yes.
  return app ? app->DoMessageBox("Transmit ?", MB_YESNOCANCEL | MB_ICONQUESTION) : IDYES;
}

void ProgramITV::StopPlayback() {
  // The stop command is queued, so this returns before playback stops. The guarded pointer is
  // tested again when the call is delivered.
  QPointer<MainWindow> main(&m_window);
  QMetaObject::invokeMethod(
      &m_window,
      [main] {
        if (main) main->Commands().Execute(CMfcglView::kCmdStop);
      },
      Qt::QueuedConnection);
}

CITVEventPrimitive* ProgramITV::FindEventElement() const {
  SceneSession* session = m_window.Session();
  CSceneGraph* graph = session ? session->Document().GetSceneGraph() : nullptr;
  if (!graph) return nullptr;
  // GetNextNode(nullptr) starts the walk and each node leads to the next until null. The first
  // element with the ITV event type ends the search, so later ones are not looked at.
  for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node)) {
    CPrimitive* element = node->GetPrimitive();
    if (element && element->GetTypeId() == TypeITVEvent) return dynamic_cast<CITVEventPrimitive*>(element);
  }
  return nullptr;
}

CNode* ProgramITV::FindOrCreateEventNode(int32_t* frame) {
  SceneSession* session = m_window.Session();
  CMfcglView* canvas = session ? session->Canvas() : nullptr;
  if (!canvas) return nullptr;
  // Written before the node is looked for, so the caller gets the current frame for an existing
  // node as well as a new one. Without a canvas or a channel, *frame is left as it was.
  if (CFrameBuffer* channel = canvas->GetCurrentFrameBuffer(); channel && frame) *frame = channel->GetCurrentFrame();
  if (CITVEventPrimitive* element = FindEventElement()) return element->GetNode();
  return canvas->CreateITVEventNode();
}

void ProgramITV::NotifyViews(int32_t hint) {
  if (SceneSession* session = m_window.Session()) session->Document().NotifyViews(nullptr, uint32_t(hint), nullptr);
}

// ---- HTML windows ----

std::vector<CHTMLBrowserFrame*> ProgramITV::HtmlWindows() const {
  std::vector<CHTMLBrowserFrame*> frames;
  QMdiArea* area = m_window.DocumentArea();
  if (!area) return frames;
  // subWindowList() gives creation order by default; the preview lookup and the numbering of saved
  // windows both follow it.
  for (QMdiSubWindow* sub : area->subWindowList())
    if (auto* frame = qobject_cast<CHTMLBrowserFrame*>(sub->widget())) frames.push_back(frame);
  return frames;
}

CHTMLBrowserFrame* ProgramITV::OpenBrowser(bool itv) {
  QMdiArea* area = m_window.DocumentArea();
  if (!area) return nullptr;
  auto* frame = new CHTMLBrowserFrame(itv);
  QMdiSubWindow* sub = area->addSubWindow(frame);
  sub->setObjectName(kHtmlFrameName);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // The page shows at the video raster's size.
  SceneRaster raster;
  // A temporary element serves just to ask for the video format.
  CITVEventPrimitive().GetVideoFormat(&raster);
  // At least 320 by 240 for the page, plus 24 and 64 for what surrounds it: a 1920x1080 raster
  // gives 1944x1144, and a 200x100 one gives 344x304.
  sub->resize(std::max(raster.width, 320) + 24, std::max(raster.height, 240) + 64);
  // The callback stays with the frame, so it holds a guarded pointer and does nothing once the
  // main window is gone.
  QPointer<MainWindow> main(&m_window);
  frame->SetNavigated([main](const std::string& address) {
    if (!main) return;
    if (auto* bar = qobject_cast<CHTMLToolBar*>(main->Toolbar(kHtmlBrowseToolsId)); bar && bar->Combo()) bar->AddUrl(address);
  });
  if (itv) {
    // Not stored, because the frame is its parent and deletes it. A plain window gets neither the
    // follower nor the two lookups below.
    new FrameFollower(frame);
    frame->Document().View().findEventElement = [this] { return FindEventElement(); };
    frame->Document().View().findEventView = [] { return GetOpenITVEventView(); };
  }
  sub->show();
  return frame;
}

CHTMLBrowserFrame* ProgramITV::GetHtmlBrowserDoc(bool create) {
  // With several previews open, the one created first is used.
  for (CHTMLBrowserFrame* frame : HtmlWindows())
    if (frame->Document().IsITV()) return frame;
  if (!create) return nullptr;
  CHTMLBrowserFrame* frame = OpenBrowser(true);
  if (frame) frame->Document().SetURL("about:blank");
  return frame;
}

CHTMLBrowserFrame* ProgramITV::OpenHtmlPage(const std::string& path) {
  CHTMLBrowserFrame* frame = OpenBrowser(false);
  if (!frame) return nullptr;
  std::error_code ec;
  // A relative path is resolved against the current directory; if that fails, the path is passed
  // on as given.
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  frame->Document().SetURL(ec ? path : absolute.string());
  return frame;
}

void ProgramITV::SaveLayout() const {
  int itv = 0;
  SerializeItvVisible(true, itv, EventFrame() != nullptr);
  int n = 0;
  // Counts from 1 as it saves, so three windows become records 1 to 3 and the count written below
  // is 3, which bounds the loop in RestoreHtmlViews.
  for (CHTMLBrowserFrame* frame : HtmlWindows()) frame->Document().SaveWindow(++n);
  WriteProfileInt("HTMLViews", "Count", n);
}

void ProgramITV::RestoreHtmlViews(int count) {
  // HtmlWindows() returns its own vector, so closing windows here does not disturb the loop.
  for (CHTMLBrowserFrame* frame : HtmlWindows())
    if (QWidget* sub = frame->parentWidget()) sub->close();
  // At most 64 windows are opened whatever the stored count says; zero or less just closes the
  // open ones.
  for (int n = 1; n <= count && n <= 64; ++n) {
    char section[32];
    std::snprintf(section, sizeof section, "HtmlView%d", n);
    // The kind is read before the window is made, because OpenBrowser connects the timeline and
    // the event lookups during creation.
    if (CHTMLBrowserFrame* frame = OpenBrowser(GetProfileInt(section, "IsITV", 0) != 0)) frame->Document().RestoreWindow(n);
  }
}

// ---- node files ----

bool ProgramITV::ImportNodeFile(const std::string& path) {
  SceneSession* session = m_window.Session();
  if (!session) return false;
  try {
    FileStream stream(path, FileStream::read);
    Archive ar(stream, Archive::load);
    BYTE kind = 0;
    ar >> kind;
    // The leading byte tells the kind of file. Anything but 2 is turned down before the scene
    // document is touched.
    if (kind != 2) return false;
    return session->Document().ReadNodes(ar, false, true);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kesto
