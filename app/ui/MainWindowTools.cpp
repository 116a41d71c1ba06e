// The main window's side of the operator tools and of the frame's accessors: the compose password,
// the canvas multi-view, the contact dialog, the playlist's Stop and close, the properties view, the
// canvas message number, the toolbar button places and the playlist's run state.

#include <QApplication>
#include <algorithm>

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/KestoApp.h"
#include "app/ShellDialogs.h"
#include "platform/Profile.h"
#include "app/PanePlacement.h"
#include "app/ui/ProgramGpiPages.h"
#include "app/ui/ProgramHardware.h"
#include "app/ui/TimeWindowGlue.h"
#include "app/ui/ProgramBrowser.h"
#include "media/ui/ClipFileForm.h"
#include "platform/WindowLayout.h"
#include "scripting/ui/MacroShotBoxForm.h"
#include "app/ui/AboutDialog.h"
#include "app/FrameClose.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramITV.h"
#include "app/ui/ProgramHosts.h"
#include "app/LayoutWindows.h"
#include "app/ui/ShellBars.h"
#include "app/ui/ProgramAccelerators.h"
#include "app/ui/ProgramPreferences.h"
#include "app/ui/ProgramGraph.h"
#include "app/ui/ProgramSceneTrees.h"
#include "app/ui/ProgramTimeline.h"
#include "document/ui/GraphWindow.h"
#include "document/ui/SceneTreeWindows.h"
#include "document/ui/TimelineWindow.h"
#include "properties/StyleView.h"
#include "properties/ui/StyleFrameWidget.h"
#include "app/ui/PropertiesWindow.h"
#include "app/ui/SceneSession.h"
#include "app/ui/ShellDialogViews.h"
#include "app/ui/ProgramTemplateUpdate.h"
#include "canvas/ChildFrame.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "document/TimelineDoc.h"
#include "playlist/PlayListDialog.h"
#include "playlist/ui/PlayListViewFrame.h"
#include "playout/FrameBuffer.h"
#include "scripting/KestoPlugin.h"
#include "platform/Prompt.h"

namespace kesto {

namespace {

// Fills the service tables of the model and the application with callbacks into the main window,
// and saves, finds, restores and activates the windows of the stored layout. The callbacks look up
// the session, canvas and properties window when they run, so they follow whatever is open then. A
// layout descriptor is turned into a live widget by FindLayoutWindow, and the state, activation
// and restore methods all go through it. Placement records hold screen rectangles:
// SaveWindowLayout adds the document area's origin to a document window's place and
// RestoreLayoutPlacement subtracts it again. ApplyPlayoutModeMenus switches menus and tool windows
// between playout and normal mode.
std::vector<QMdiSubWindow*> PlaylistFrames(QMdiArea* area) {
  std::vector<QMdiSubWindow*> frames;
  if (area == nullptr) return frames;
  for (QMdiSubWindow* window : area->subWindowList()) {
    // The sub-window is only a container, so the test is on the widget inside it. The list comes
    // in creation order, which makes the front entry the oldest open playlist.
    if (dynamic_cast<PlayListViewFrame*>(window->widget()) != nullptr) frames.push_back(window);
  }
  return frames;
}

}  // namespace

// The dialog lives on the stack and exec() holds the caller until it closes. The label, buttons
// and layout are children of the dialog and go with it.
void MainWindow::ShowMoreInfo() {
  QDialog dialog(this);
  dialog.setObjectName("MoreInfoDialog");
  dialog.setWindowTitle("More Info");
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QLabel(
      "Kesto real-time broadcast graphics.\n\nFor support, training and more information about Kesto,\n"
      "contact your Velmar representative.",
      &dialog);
  text->setObjectName("contact");
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.exec();
}

// The two rectangles use different origins: the bar's is in screen coordinates, the button's is
// relative to the bar. A bar at (100, 50) sized 300 by 30 gives {100, 50, 400, 80}, and its button
// at (40, 2) sized 24 by 24 gives {40, 2, 64, 26}.
std::optional<FrameAccessServices::ButtonPlace> MainWindow::ToolbarButtonPlace(UINT button) const {
  for (QToolBar* bar : findChildren<QToolBar*>()) {
    for (QAction* action : bar->actions()) {
      bool ok = false;
      // An action without a number converts to 0 with ok false, so ok is needed to keep a request
      // for button 0 from matching it. The conversion stands first because it sets ok.
      if (action->data().toUInt(&ok) != button || !ok) continue;
      QWidget* widget = bar->widgetForAction(action);
      // An action may have no widget on this bar; the search then goes on, as another bar can
      // carry the same command.
      if (widget == nullptr) continue;
      const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
      FrameAccessServices::ButtonPlace place;
      place.bar = RECT{origin.x(), origin.y(), origin.x() + bar->width(), origin.y() + bar->height()};
      const QRect within = widget->geometry();
      place.button = RECT{within.left(), within.top(), within.left() + within.width(), within.top() + within.height()};
      return place;
    }
  }
  return std::nullopt;
}

// Works in two stages: the model's tables first, then the application's tool services, which stay
// unset when there is no application object. The lambdas hold a plain pointer to this window, so
// they must not be called after it is gone.
void MainWindow::LinkOperatorTools() {
  if (m_model == nullptr) return;
  FrameAccessServices& access = m_model->Access();
  access.styleView = [this]() -> void* { return m_properties ? static_cast<void*>(m_properties->View()) : nullptr; };
  // No value means that there is no number to report: the canvas frame has no message number bar,
  // or no session is open.
  access.canvasMessageNumber = [this]() -> std::optional<int> {
    if (!m_canvasFrameModel || m_canvasFrameModel->GetMessageNumberBar() == nullptr || !m_session) return std::nullopt;
    return m_session->Document().GetMessageNumber();
  };
  access.toolbarButton = [this](UINT button) { return ToolbarButtonPlace(button); };
  access.setToolbarButtonImage = [this](UINT button, int image) {
    bool found = false;
    for (QToolBar* bar : findChildren<QToolBar*>())
      for (QAction* action : bar->actions()) {
        bool ok = false;
        // The call stands before "|| found" on purpose. The other way round, the first success
        // would short-circuit the rest, and further buttons with the same command would keep their
        // old image.
        if (action->data().toUInt(&ok) == button && ok) found = SetToolButtonImage(bar, action, image) || found;
      }
    return found;
  };
  access.playlistDialogExists = [] { return FirstPlayListDialog() != nullptr; };
  access.playlistThreadRunning = [] {
    CPlayListDialog* dialog = FirstPlayListDialog();
    return dialog != nullptr && dialog->IsExecutorRunning();
  };
  access.closing = [this] { return m_closer != nullptr && m_closer->IsClosing(); };

  m_model->Commands().applyPlayoutModeMenus = [this](bool on) { ApplyPlayoutModeMenus(on); };
  InstallProgramPreferences(*this);
  InstallProgramHardware(*this);
  InstallProgramGpiPages(*this);
  // The whole layout is written at the close and before a profile export.
  m_model->Commands().saveWindowLayout = [this] { SaveWindowLayout(); };
  // The main frame's browser link: the browser windows of the client area.
  InstallProgramBrowser(*m_model, m_mdi);

  CKestoApp* app = GetKestoApp();
  if (app == nullptr) return;
  OperatorToolServices& tools = app->ToolServices();
  // The canvas's commands are listed in the shortcut editor beside the menus' and run on the open canvas.
  std::vector<std::pair<std::string, uint16_t>> canvasCommands;
  // The accelerator callback takes a 16-bit id, so wider ids are left out: 0x10001 would be cut to
  // 1 and run a different command.
  for (const CanvasCommandName& command : CMfcglView::CommandNames())
    if (command.name != nullptr && command.id <= 0xFFFF) canvasCommands.emplace_back(command.name, uint16_t(command.id));
  InstallProgramAccelerators(this, *app, std::move(canvasCommands), [this](uint16_t id) {
    if (CMfcglView* view = m_session ? m_session->Canvas() : nullptr) view->OnCmdMsg(id, CN_COMMAND, nullptr);
  });
  tools.runComposePassword = [this] { RunComposePassword(this, std::string()); };
  // Three answers: no value without a canvas, false when the canvas has no channel or the channel
  // is not in multi-view, true otherwise.
  tools.canvasMultiView = [this]() -> std::optional<bool> {
    CMfcglView* view = m_session ? m_session->Canvas() : nullptr;
    if (view == nullptr) return std::nullopt;
    CFrameBuffer* channel = view->GetCurrentFrameBuffer();
    return channel != nullptr && channel->IsChannelMultiView();
  };
  tools.toggleCanvasMultiView = [this] {
    CMfcglView* view = m_session ? m_session->Canvas() : nullptr;
    CFrameBuffer* channel = view != nullptr ? view->GetCurrentFrameBuffer() : nullptr;
    // A channel can only come from a view, so this one test also covers the use of view below.
    if (channel == nullptr) return;
    channel->SetMultiView(!channel->IsChannelMultiView());
    // The view lays its regions out again at its size and repaints.
    if (m_canvasWindow != nullptr) {
      view->OnSize(0, m_canvasWindow->width(), m_canvasWindow->height());
      m_canvasWindow->update();
    }
  };
  tools.showMoreInfo = [this] { ShowMoreInfo(); };
  tools.runAbout = [this](CAboutDlg& dialog) { RunAboutDialog(this, dialog); };
  tools.activateLayoutWindow = [this](const LayoutWindowDescriptor& window) { return ActivateLayoutWindow(window); };
  tools.layoutWindowState = [this](const LayoutWindowDescriptor& window) { return LayoutWindowState(window); };
  tools.restoreLayoutPlacement = [this](const LayoutWindowDescriptor& window) { RestoreLayoutPlacement(window); };
  tools.activateViewFrame = [this](const LayoutWindowDescriptor& window) { return ActivateViewFrame(window); };
  tools.currentLayoutWindow = [this](const std::vector<LayoutWindowDescriptor>& windows) {
    return CurrentLayoutWindow(windows);
  };
  // The KEIFlets are the connected plug-ins that offer an about box of their own.
  tools.aboutKeiFlets = [] {
    // Works on a snapshot of the plug-in list. A plug-in that does not resolve the name "AboutBox"
    // is passed over; the id itself is not kept, since the call is made by name.
    std::vector<AboutKeiFlet> keiflets;
    CPluginList* list = GetPluginList();
    if (list == nullptr) return keiflets;
    for (const std::shared_ptr<CKestoPlugin>& plugin : list->Snapshot()) {
      DISPID id = 0;
      if (!plugin->GetDispatchID("AboutBox", id)) continue;
      const std::string& progId = plugin->GetProgID();
      AboutKeiFlet k;
      // The vendor is the part of the program id before the first dot: "Vendor.Clock.1" gives
      // "Vendor". Without a dot, find returns npos and the whole id is taken.
      k.vendor = progId.substr(0, progId.find('.'));
      k.title = plugin->GetName().empty() ? progId : plugin->GetName();
      // The capture copies the shared pointer, so the plug-in object lives at least as long as the
      // entry, even if it leaves the list while the about box is open.
      k.aboutBox = [plugin] { plugin->CallNoArgs("AboutBox", VT_EMPTY, nullptr); };
      keiflets.push_back(std::move(k));
    }
    return keiflets;
  };
  tools.postPlaylistStop = [this] {
    const std::vector<QMdiSubWindow*> frames = PlaylistFrames(m_mdi);
    // A frame in the list implies that m_mdi is set, because PlaylistFrames returns an empty list
    // for a null area.
    if (!frames.empty()) m_mdi->setActiveSubWindow(frames.front());
    // The zero timer lets the caller return to the event loop before Stop runs. The dialog is
    // looked up only then, as it may have closed in between, and passing this as context drops the
    // call if the main window is destroyed first.
    QTimer::singleShot(0, this, [] {
      if (CPlayListDialog* dialog = FirstPlayListDialog()) dialog->OnCommand(CPlayListDialog::kStopButton);
    });
  };
  tools.closePlaylistDocuments = [this] {
    // The frames are copied out before closing, so the loop does not depend on the area's changing
    // list. The first frame that refuses to close ends the run with false; those closed before it
    // stay closed.
    for (QMdiSubWindow* frame : PlaylistFrames(m_mdi)) {
      if (!frame->close()) return false;
    }
    // Looks at the area afresh: a playlist frame that is still listed after its close, or one
    // opened meanwhile, makes the answer false.
    return PlaylistFrames(m_mdi).empty();
  };
  tools.showError = [this](const std::string& text) {
    // The model's error display is preferred; the prompt is the fallback when none is set.
    if (m_model != nullptr && m_model->Commands().showError) m_model->Commands().showError(text);
    else AskUser(text, "Kesto", unsigned(MB_OK) | MB_ICONERROR);
  };
}

namespace {

// A RECT's right and bottom lie one past the last pixel, while QRect::right() and bottom() name
// the last pixel itself. Adding the size avoids losing one: a QRect at (10, 20) sized 100 by 50
// becomes {10, 20, 110, 70}, where right() would give 109.
RECT RectOf(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace

void MainWindow::SaveWindowLayout() {
  // Leaves before the records are deleted, so the layout stored in normal mode survives. Playout
  // mode hides the time line and the graph, and a save then would drop them.
  if (m_model != nullptr && m_model->IsPlayoutMode()) return;
  DeleteLayoutRecords();
  // A minimised or maximised window is stored at the place it returns to, not at its present size.
  SavePlacementRecord(kMainFrameRecord, RectOf(isMinimized() || isMaximized() ? normalGeometry() : frameGeometry()));
  // Sub-window geometry is relative to the document area. With the area at (200, 120) on the
  // screen, a frame at (10, 20) is stored at (210, 140).
  const QPoint origin = m_mdi->viewport()->mapToGlobal(QPoint(0, 0));
  if (m_canvasFrame != nullptr) {
    QRect place = m_canvasFrame->geometry().translated(origin);
    int show = m_canvasFrame->isVisible() ? kShowNormal : kShowHidden;
    // While minimised, the geometry is not the place to come back to, so the normal one is taken.
    // The show value tells the cases apart: minimised when the canvas frame itself is, restore
    // when only the main window is.
    if (m_canvasFrame->isMinimized() || isMinimized()) {
      place = m_canvasFrame->normalGeometry().translated(origin);
      show = m_canvasFrame->isMinimized() ? kShowMinimised : kShowRestore;
    }
    if (!place.isEmpty()) SavePlacementRecord(kCanvasRecord, RectOf(place), show);
  }
  if (m_properties) m_properties->SavePlacement();
  // The time line and the key-frame graph when shown; every playlist, numbered, with their total.
  // (Both are windows of their own: their records hold their screen places, as they save them at their close.)
  if (QWidget* timeline = GetTimelineWindow(); timeline != nullptr && timeline->isVisible())
    SaveWindowPlacement(kTimeLineRecord, *timeline);
  if (QWidget* graph = GetGraphWindow(); graph != nullptr && graph->isVisible()) SaveWindowPlacement(kKeyFrameRecord, *graph);
  if (QWidget* scenes = GetSceneGraphWindow(); scenes != nullptr && scenes->isVisible())
    SaveWindowPlacement(kSceneGraphRecord, *scenes);
  if (QWidget* tree = GetSceneTreeWindow(); tree != nullptr && tree->isVisible()) SaveWindowPlacement(kSceneTreeRecord, *tree);
  int playlists = 0;
  // Numbering starts at 1 and takes in hidden playlists too, marked as hidden. The total written
  // after the loop equals the highest number used.
  for (QMdiSubWindow* frame : PlaylistFrames(m_mdi)) {
    ++playlists;
    SavePlacementRecord(NumberedRecordName("Playlist", playlists), RectOf(frame->frameGeometry().translated(origin)),
                        frame->isVisible() ? kShowNormal : kShowHidden);
  }
  WriteLayoutTotal("Total Playlist", playlists);
  // Every browser window, numbered, with their total.
  SaveBrowserWindowLayouts(m_mdi, origin);
  // The interactive-TV panel and the HTML browser windows.
  if (ProgramITV* itv = GetProgramITV()) {
    itv->SaveLayout();
  } else {
    int open = 0;
    SerializeItvVisible(true, open, false);
    // Without a panel object the count is written as 0, so a count from an earlier save does not
    // stay behind.
    WriteProfileInt("HTMLViews", "Count", 0);
  }
  // The toolbars' dock state last.
  SaveBars();
}

QWidget* MainWindow::FindLayoutWindow(const LayoutWindowDescriptor& window) const {
  // A descriptor with a title is looked up only among top-level dialogs and never falls through to
  // the view class. Just the first 99 characters of the widget's title are compared, so a
  // 120-character title is cut before the test.
  if (!window.title.empty()) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(top) != nullptr && top->windowTitle().left(99) == QString::fromStdString(window.title)) return top;
    }
    return nullptr;
  }
  // The result may be a sub-window of the document area or a window of its own; callers tell them
  // apart with a cast to QMdiSubWindow.
  const std::string& kind = window.viewClass;
  if (kind == "CMfcglView") return m_canvasFrame;
  if (kind == "CStyleView") return m_properties ? m_properties->Frame() : nullptr;
  if (kind == "CTimelineView") return GetTimelineWindow();
  if (kind == "CGraphView") return GetGraphWindow();
  if (kind == "CPlayListView") {
    const std::vector<QMdiSubWindow*> frames = PlaylistFrames(m_mdi);
    return frames.empty() ? nullptr : frames.front();
  }
  if (kind == "CClipFileView" || kind == "CMacroShotBox") {
    // For a form inside the document area the frame is returned, not the form, because placing and
    // activating work on the frame.
    for (QMdiSubWindow* frame : m_mdi != nullptr ? m_mdi->subWindowList() : QList<QMdiSubWindow*>{}) {
      QWidget* view = frame->widget();
      if (kind == "CClipFileView" ? dynamic_cast<ClipFileForm*>(view) != nullptr
                                  : dynamic_cast<CMacroShotBoxForm*>(view) != nullptr)
        return frame;
    }
    // The macro shot box can also be a window of its own, so it gets a second search among the
    // top-level widgets; the clip file form does not.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (kind == "CMacroShotBox" && dynamic_cast<CMacroShotBoxForm*>(top) != nullptr) return top;
    }
    return nullptr;
  }
  if (kind == "CSceneView") return GetSceneGraphWindow();
  if (kind == "CAllScenesView") return GetSceneTreeWindow();
  if (kind == "CTemplateUpdateView") return GetTemplateUpdateFrame();
  return nullptr;
}

// Each hook tests the frame and the document area when it is called, as they can come and go after
// installation. A false result means that the rectangle was not written.
void MainWindow::InstallCanvasFrameHooks() {
  if (m_hosts == nullptr) return;
  ProgramCanvasOutputHost::CanvasFrameHooks hooks;
  // Before the main window shows, the document area has no size to place the frame in.
  hooks.mdiClient = [this](RECT* rect) {
    if (m_mdi == nullptr || !m_mdi->isVisible()) return false;
    *rect = RectOf(QRect(m_mdi->viewport()->mapToGlobal(QPoint(0, 0)), m_mdi->viewport()->size()));
    return true;
  };
  hooks.frame = [this](RECT* rect) {
    if (m_canvasFrame == nullptr || m_mdi == nullptr) return false;
    *rect = RectOf(m_canvasFrame->frameGeometry().translated(m_mdi->viewport()->mapToGlobal(QPoint(0, 0))));
    return true;
  };
  // The frame goes to the given place, then to its stored one when a usable record is there.
  hooks.restorePlacement = [this](const std::string& pane, const RECT& fallback) {
    if (m_canvasFrame == nullptr || m_mdi == nullptr) return;
    const QPoint origin = m_mdi->viewport()->mapToGlobal(QPoint(0, 0));
    // The fallback is a screen rectangle, but move() takes a position in the document area: left
    // 210 with the area at 200 becomes 10. Only its corner is used; the frame keeps its size.
    m_canvasFrame->move(int(fallback.left - origin.x()), int(fallback.top - origin.y()));
    if (!m_mdi->isVisible()) return;  // the stored place is tested against the shown document area
    CKestoApp* app = GetKestoApp();
    if (const LayoutWindowDescriptor* stored = app != nullptr ? FindLayoutDescriptor(app->LayoutWindows(), pane) : nullptr)
      RestoreLayoutPlacement(*stored);
  };
  hooks.loadBarState = [this](const std::string& name) {
    if (m_canvasFrame != nullptr) m_canvasFrame->LoadBarState(name);
  };
  m_hosts->CanvasOutputHost().SetCanvasFrameHooks(std::move(hooks));
}

void MainWindow::RestoreLayoutPlacement(const LayoutWindowDescriptor& window) {
  QWidget* found = FindLayoutWindow(window);
  if (found == nullptr || m_mdi == nullptr) return;
  if (window.viewClass == "CStyleView") {
    // The properties view's own restore message (1198).
    if (m_properties && m_properties->View() != nullptr) m_properties->View()->OnRestorePlacement(1, 1);
    return;
  }
  if (qobject_cast<QMdiSubWindow*>(found) == nullptr && found->isWindow()) {
    // A window of its own keeps its screen place, when that still lies on one of the screens.
    PanePlacement stored;
    std::vector<RECT> monitors;
    for (const QScreen* screen : QGuiApplication::screens()) monitors.push_back(RectOf(screen->geometry()));
    // The record is read once to test it and then applied by name. If its rectangle touches none
    // of the screens, for example after a monitor was unplugged, the window stays where it is.
    if (RestorePanePlacement(window.name, stored) && IntersectsAnyMonitor(stored.rect, monitors))
      RestoreWindowPlacement(window.name, *found);
    // A missing value counts as normal, so only a stored hidden state hides the window. Nothing
    // here shows a window that is hidden.
    if (GetProfileInt(window.name, "Visible", kShowNormal) == kShowHidden) found->hide();
    return;
  }
  // A document window's record is a screen rectangle; it must lie on the document area.
  const QPoint origin = m_mdi->viewport()->mapToGlobal(QPoint(0, 0));
  FrameGeometry geometry;
  geometry.mdiOrigin = POINT{origin.x(), origin.y()};
  geometry.client = RectOf(QRect(origin, m_mdi->viewport()->size()));
  geometry.captionHeight = found->frameGeometry().height() - found->geometry().height();
  geometry.minimised = isMinimized();
  RECT rect{};
  int show = kShowNormal;
  std::string log;
  // Without a usable record nothing has been changed yet: position and visibility both stay as
  // they are.
  if (!LoadToolPlacement(window.name, rect, &show, false, geometry, &log)) return;
  QRect place(int(rect.left - origin.x()), int(rect.top - origin.y()), int(rect.right - rect.left), int(rect.bottom - rect.top));
  // Keeps the title bar within reach. With the area's top at 120, a stored top of 100 gives -20
  // and is moved to 0; the height does not change.
  if (place.top() < 0) place.moveTop(0);
  // The rectangle is now relative to the document area, which has meaning only for a widget with a
  // parent.
  if (found->parentWidget() != nullptr) found->setGeometry(place);
  // The stored show command: hidden, minimised, or (to be restored) shown without taking the focus.
  switch (RestoredShowCommand(show)) {
    case kShowHidden: found->hide(); break;
    case kShowMinimised: found->showMinimized(); break;
    case kShowNoActivate:
      // Set just around this one show; left on, it would keep later shows from activating the
      // window as well.
      found->setAttribute(Qt::WA_ShowWithoutActivating);
      found->showNormal();
      found->setAttribute(Qt::WA_ShowWithoutActivating, false);
      break;
    default: break;
  }
}

std::optional<QRect> MainWindow::DefaultToolPlacement(const std::string& name) const {
  DefaultPlacementFrame frame;
  // A hidden or absent canvas leaves the canvas rectangle at its default, and DefaultPlacement has
  // to work from the status bar and main frame.
  if (m_canvasFrame != nullptr && m_canvasFrame->isVisible())
    frame.canvasFrame = RectOf(QRect(m_canvasFrame->mapToGlobal(QPoint(0, 0)), m_canvasFrame->frameGeometry().size()));
  const QStatusBar* bar = statusBar();
  frame.statusBar = RectOf(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()));
  frame.mainFrame = RectOf(frameGeometry());
  frame.captionHeight = frameGeometry().height() - geometry().height();
  const std::optional<RECT> rect = DefaultPlacement(name, frame);
  // An empty or inverted rectangle counts as no placement, so callers never receive a size of zero
  // or less.
  if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return std::nullopt;
  return QRect(int(rect->left), int(rect->top), int(rect->right - rect->left), int(rect->bottom - rect->top));
}

std::optional<bool> MainWindow::LayoutWindowState(const LayoutWindowDescriptor& window) const {
  QWidget* found = FindLayoutWindow(window);
  // No value means that the window does not exist; false means that it exists but is hidden.
  if (found == nullptr) return std::nullopt;
  return found->isVisible();
}

bool MainWindow::ActivateViewFrame(const LayoutWindowDescriptor& window) {
  QWidget* found = FindLayoutWindow(window);
  if (found == nullptr) return false;
  // Must come before the activation, which refuses a hidden window.
  found->show();
  return ActivateLayoutWindow(window);
}

const LayoutWindowDescriptor* MainWindow::CurrentLayoutWindow(const std::vector<LayoutWindowDescriptor>& windows) const {
  // A window of its own in front, else the active document window of the main frame.
  QWidget* current = QApplication::activeWindow();
  // The active window is null when another program has the focus; the active document window is
  // then taken, as it is when the main window itself is in front.
  if ((current == nullptr || current == this) && m_mdi != nullptr) current = m_mdi->activeSubWindow();
  if (current == nullptr || !current->isVisible()) return nullptr;
  for (const LayoutWindowDescriptor& window : windows) {
    // The pointer returned refers into the caller's vector and is valid only as long as that
    // vector is. If several descriptors find the same widget, the first one wins.
    if (FindLayoutWindow(window) == current) return &window;
  }
  return nullptr;
}

bool MainWindow::ActivateLayoutWindow(const LayoutWindowDescriptor& window) {
  QWidget* found = FindLayoutWindow(window);
  if (found == nullptr || !found->isVisible()) return false;
  if (auto* child = qobject_cast<QMdiSubWindow*>(found)) {
    // Only a minimised window is brought to normal size; a maximised one stays maximised.
    if (child->isMinimized()) child->showNormal();
    m_mdi->setActiveSubWindow(child);
    if (QWidget* view = child->widget()) view->setFocus(Qt::OtherFocusReason);
    return true;
  }
  if (found->isMinimized()) found->showNormal();
  found->raise();
  found->activateWindow();
  return true;
}

void MainWindow::ApplyPlayoutModeMenus(bool on) {
  // The scene graph lists the nodes of the mode: in playout mode only those shown on play-out.
  if (SceneGraphWindow* graph = GetSceneGraphWindow()) graph->View().RebuildTree();
  // The scene windows' menus: Edit, View and Tools leave, and Config keeps only the playout items.
  QMenu* config = nullptr;
  for (QAction* action : menuBar()->actions()) {
    QMenu* menu = action->menu();
    if (menu == nullptr) continue;
    const QString title = action->text();
    // Titles are compared with their ampersands, so renaming or translating a menu's text takes it
    // out of this switch.
    if (title == "&Edit" || title == "&View" || title == "&Tools") action->setVisible(!on);
    if (title == "&Config") config = menu;
  }
  if (config != nullptr) {
    // The playout items are made once, on the first call, and afterwards only shown or hidden. The
    // Config menu owns the actions; m_playoutConfig merely remembers which ones they are.
    if (m_playoutConfig.empty()) {
      auto item = [this, config](const char* text, UINT id, const char* profileAction) {
        auto* action = new QAction(text, config);
        action->setData(uint(id));
        const QString relay = QString::fromLatin1(profileAction);
        connect(action, &QAction::triggered, this, [this, id, relay] {
          // An item with a relay name triggers the action of that object name, looked up at the
          // click; an item without one runs its id through the command table.
          if (relay.isEmpty()) {
            m_commands.Execute(id);
          } else if (QAction* profile = findChild<QAction*>(relay)) {
            profile->trigger();
          }
        });
        config->addAction(action);
        m_playoutConfig.push_back(action);
      };
      item("&Preferences", 32897, "");
      item("Save User Pro&file...", 33495, "ExportUserProfile");
      item("L&oad User Profile...", 33496, "ImportUserProfile");
    }
    for (QAction* action : config->actions()) {
      const bool playoutItem = std::find(m_playoutConfig.begin(), m_playoutConfig.end(), action) != m_playoutConfig.end();
      // The two groups are opposites: in playout mode the three playout items show and the others
      // hide, and leaving the mode turns both round.
      action->setVisible(playoutItem ? on : !on);
    }
  }
  // The time-line and key-frame windows hide in playout mode and follow their open flags otherwise.
  CKestoApp* app = GetKestoApp();
  const WindowOpenFlags flags = app != nullptr ? app->GetWindowFlags() : WindowOpenFlags{};
  if (QWidget* timeline = GetTimelineWindow()) timeline->setVisible(!on && flags.timeLine);
  if (QWidget* graph = GetGraphWindow()) graph->setVisible(!on && flags.keyFrameGraph);
  // Unlike the two windows above, the properties frame follows its open flag in both modes.
  if (m_properties && m_properties->Frame() != nullptr) m_properties->Frame()->setVisible(flags.properties);
  menuBar()->update();
}

// False means that there was no record, no screen or no usable rectangle, and that the window has
// not been moved.
bool MainWindow::RestoreMainFramePlacement() {
  const std::optional<StoredPlacement> stored = LoadPlacementRecord(kMainFrameRecord);
  if (!stored) return false;
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return false;
  const RECT fitted = FitMainFramePlacement(stored->rect, RectOf(screen->availableGeometry()));
  if (fitted.right <= fitted.left || fitted.bottom <= fitted.top) return false;
  move(int(fitted.left), int(fitted.top));
  // The fitted rectangle includes the window's frame, while resize() takes the size without it.
  // With a fitted width of 1200 and borders of 16 in total, the width passed is 1184.
  resize(int(fitted.right - fitted.left) - (frameGeometry().width() - width()),
         int(fitted.bottom - fitted.top) - (frameGeometry().height() - height()));
  return true;
}

}  // namespace kesto
