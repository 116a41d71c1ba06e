#include "app/ui/ProgramGpiPages.h"
#include "app/ui/ProgramEffectsBar.h"
#include "app/ui/ProgramHardware.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramTextWindowHosts.h"
#include "app/ui/ProgramFindReplace.h"
#include "app/WindowCommands.h"
#include "app/LayoutWindows.h"
#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/ProgramFontBar.h"
#include "app/ui/ProgramMovieDialog.h"
#include "app/ui/ProgramCanvasMenus.h"
#include "platform/WindowLayout.h"

#include "app/ui/ProgramGraph.h"
#include "app/ui/ProgramSceneTrees.h"
#include "app/ui/ProgramMessageStatus.h"
#include "app/ui/ProgramNodeTools.h"
#include "app/ui/Program2DObjectDialog.h"
#include "app/ui/ProgramObjectStrips.h"
#include "document/MsgStatusDlgBar.h"
#include "app/ui/ProgramImageEffects.h"
#include "app/ui/ProgramTimeline.h"
#include "playlist/ui/PlayListViewFrame.h"
#include "devices/mixers/ui/SDMixerWidget.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QShowEvent>
#include <QStatusBar>
#include <QThread>

#include <cctype>
#include <cstdlib>

#include "app/KestoApp.h"
#include "app/FrameClose.h"
#include "app/KeyRouting.h"
#include "app/ui/KeyRouter.h"
#include "app/ui/ProgramChannelViews.h"
#include "app/ui/ProgramHosts.h"
#include "app/ui/ShellBars.h"
#include "app/ui/ProgramWindowKinds.h"
#include "app/ui/ProgramSceneWindows.h"
#include "app/ui/ProgramMenus.h"
#include "app/ui/PropertiesWindow.h"
#include "app/ui/SceneSession.h"
#include "canvas/ChildFrame.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasMouseInput.h"
#include "canvas/ui/CanvasScrollFrame.h"
#include "canvas/ui/CanvasWidget.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "document/TimelineDoc.h"
#include "document/TimelineDocCommands.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "scripting/MacroRecording.h"
#include "scripting/PluginEvents.h"
#include "scripting/PluginMessages.h"
#include "properties/ColorDlg.h"
#include "properties/FontDlgBar.h"
#include "properties/StyleView.h"
#include "properties/StylePropSheet.h"
#include "properties/SurfacePropPage.h"
#include "properties/ColorReturns.h"
#include "media/ui/ClipFileForm.h"
#include "properties/PaletteStore.h"
#include "properties/ui/ColorDlgWidget.h"
#include "scene/DelayLoopChange.h"
#include "scene/SceneGraph.h"
#include "scene/ui/DelayLoopChangeDlg.h"
#include "browser/ui/BrowserDragQt.h"
#include "app/ui/ProgramCanvasOverlay.h"
#include "app/ui/ProgramTemplateBar.h"
#include "app/ui/ProgramTemplateUpdate.h"
#include "assets_db/AssetLists.h"
#include "assets_db/AssetRecords.h"

namespace kesto {
namespace {

// The integer at the start of a file's name ("00000012.kst" is 12); -1 without one.
int LeadingNumber(const QString& path) {
  const std::string name = QFileInfo(path).fileName().toStdString();
  size_t digits = 0;
  while (digits < name.size() && digits < 9 && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
  return digits == 0 ? -1 : std::atoi(name.substr(0, digits).c_str());
}

constexpr int kDefaultCanvasWidth = 720;
constexpr int kDefaultCanvasHeight = 486;

}  // namespace

MainWindow::MainWindow() {
  setObjectName("KestoMainFrame");
  setWindowTitle("Kesto");
  m_mdi = new QMdiArea(this);
  m_mdi->setObjectName("MdiClient");
  setCentralWidget(m_mdi);
  InstallPropertiesWindow();
  BuildStatusBar();
  BuildMenus();
  InstallMessageStatusBar(*this);
  InstallMessageInfoCommand(*this);
  InstallNodeExportCommand(*this);
  statusBar()->showMessage("Ready");
  InstallKeyRouter();
  InstallCloser();
  resize(1280, 800);
  m_timecodeTimer.setTimerType(Qt::PreciseTimer);
  connect(&m_timecodeTimer, &QTimer::timeout, this, [this] {
    if (m_model != nullptr) m_model->OnTimer(kTimecodeTimerId);
  });
}

MainWindow::~MainWindow() {
  m_keyRouter.reset();  // no key reaches the window's parts while they go
  if (ProgramKeyboardLayouts() == m_layouts.get()) SetProgramKeyboardLayouts(nullptr);
  UninstallProgramGpiPages();
  UninstallProgramHardware();
  m_timecodeTimer.stop();
  GetMessageBoxPath().Services().canvasContextCurrent = nullptr;
  GetMessageBoxPath().Services().makeCanvasContextCurrent = nullptr;
  // The bar goes before the model it draws (its own one is a member, gone before the window's children).
  if (m_statusBar != nullptr) {
    KestoStatusBarWidget* bar = m_statusBar;
    m_statusBar = nullptr;
    bar->SetModel(*m_ownStatusBar);
    setStatusBar(nullptr);  // leaves the bar to a later deletion: it goes now
    delete bar;
  }
  CloseSceneDocument();
  RemovePropertiesWindow();
  if (m_model == nullptr) return;
  m_model->Messages().canvas = nullptr;
  m_model->Messages().channelManager = nullptr;
  m_model->Messages().fireEvent = nullptr;
  m_model->Messages().hidePaletteDialog = nullptr;
  m_model->Messages().canvasBackground = nullptr;
  m_model->Messages().setPaneText = nullptr;
  m_model->Messages().closeWindow = nullptr;
  m_model->Messages().clientGone = nullptr;
  m_model->Messages().pluginRead = nullptr;
  m_model->Messages().recordMacroLine = nullptr;
  m_model->Commands() = {};
  m_model->runWarningBox = nullptr;
  m_model->statusBarVisible = nullptr;
  m_model->Warnings() = MessageWarning(MessageWarning::Hooks{});
  m_model->DetachHost();
}

void MainWindow::Attach(CMainFrame* frame) {
  if (m_model != nullptr && m_model != frame) {
    m_model->Messages().canvas = nullptr;
    m_model->Messages().fireEvent = nullptr;
    m_model->Messages().hidePaletteDialog = nullptr;
    m_model->Messages().canvasBackground = nullptr;
    m_model->Messages().setPaneText = nullptr;
    m_model->Messages().closeWindow = nullptr;
    m_model->Messages().clientGone = nullptr;
    m_model->Messages().pluginRead = nullptr;
    m_model->Commands() = {};
    m_model->runWarningBox = nullptr;
    m_model->statusBarVisible = nullptr;
    m_model->Warnings() = MessageWarning(MessageWarning::Hooks{});
  }
  m_model = frame;
  LinkModel();
  LinkCommands();
  LinkBars();
  LinkOperatorTools();
}

// The model's handlers find the canvas of the open scene document, whenever they ask.
void MainWindow::LinkModel() {
  if (m_model == nullptr) return;
  m_model->Messages().canvas = [this]() -> ICanvasLink* { return m_session ? m_session->Link() : nullptr; };
  m_model->Messages().channelManager = [this]() -> CFrameBufferMgr* {
    return m_session ? m_session->Document().GetChannelManager() : nullptr;
  };
  m_model->Messages().channelStatus = [](int32_t channel, int32_t code) { PostChannelStatusToBar(channel, code); };
  // A read into a named channel hides the scene windows around the read.
  m_model->Messages().hideSceneWindows = [](bool hide) { HideProgramSceneWindows(hide); };
  // Every application event goes to the document (which runs the scene's embedded macro for event 0),
  // then to the plug-ins.
  m_model->Messages().fireEvent = [](int event, int32_t argument) {
    const Variant value(argument);
    FireKestoEventEx(event, &value, nullptr);
  };
  m_model->Messages().hidePaletteDialog = [this] {
    if (m_colorHost) m_colorHost->HidePaletteDialog();
  };
  m_model->Messages().canvasBackground = [this](uint32_t colour) {
    if (m_colorHost) m_colorHost->SetCanvasBackground(COLORREF(colour));
  };
  // The automation server's Shutdown, and its client gone: the window closes as the operator closes it.
  m_model->Messages().closeWindow = [this] { close(); };
  // The main frame's own lines (reads, steps, font keys) go into the macro being recorded.
  m_model->Messages().recordMacroLine = [](const std::string& line) { (void)macros::RecordMacroText(line); };
  m_model->Messages().clientGone = [this] { close(); };
  // A plug-in message file goes to the plug-in that wrote it.
  m_model->Messages().pluginRead = [](const std::string& progId, const std::string& path) {
    return ReadPluginMessageFile(progId, path);
  };
  // The status pane: the canvas's status line (message 0x8001) and the frame's own status texts.
  m_model->Messages().setPaneText = [this](UINT pane, const std::string& text, int colour) {
    if (pane == msg::kStatusPane) {
      // The frame's message line: plain, or in the colour given.
      if (m_model != nullptr) m_model->SetStatusPaneText(0, text, colour);
      SetStatusText(text);
      return;
    }
    if (m_model == nullptr) return;
    const int index = pane < 11 ? int(pane) : m_model->GetStatusBar().CommandToIndex(pane);
    if (pane == kLockPaneId) {
      m_model->ShowRowShiftLock(!text.empty());
      return;
    }
    m_model->SetStatusPaneText(index, text, colour);
  };
}

void MainWindow::SetStatusText(const std::string& text) {
  QString line = QString::fromStdString(text);
  // Status texts come from any thread; the bar is drawn on the window's.
  if (QThread::currentThread() == thread()) {
    SetStatusText(line);
    return;
  }
  QMetaObject::invokeMethod(this, [this, line] { SetStatusText(line); }, Qt::QueuedConnection);
}

bool MainWindow::StartTimer(int id, int periodMs) {
  if (id != kTimecodeTimerId || periodMs <= 0) return false;
  m_timecodeTimer.start(periodMs);
  return true;
}

void MainWindow::KillTimer(int id) {
  if (id == kTimecodeTimerId) m_timecodeTimer.stop();
}

void MainWindow::showEvent(QShowEvent* event) {
  if (!m_placementRestored) {
    m_placementRestored = true;
    RestoreMainFramePlacement();
    // The canvas frame at its stored place on the document area, when a usable record is there.
    if (CKestoApp* app = GetKestoApp()) {
      if (const LayoutWindowDescriptor* canvas = FindLayoutDescriptor(app->LayoutWindows(), kCanvasRecord))
        RestoreLayoutPlacement(*canvas);
    }
  }
  if (m_model != nullptr) m_model->OnShowWindow();
  QMainWindow::showEvent(event);
}

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  // New (Ctrl+N) goes to the application: an empty scene on the open document's channel, or a new canvas.
  QAction* newCanvas = file->addAction("&New Canvas", QKeySequence::New, this, [this] {
    if (m_model == nullptr || !m_commands.HasHandler(kNewCanvasCommand)) {
      AddDocumentWindow({});
      return;
    }
    Message message{WM_COMMAND, WPARAM(kNewCanvasCommand), 0, {}};
    CurrentMessageScope scope(&message);
    m_commands.Execute(kNewCanvasCommand);
  });
  newCanvas->setData(kNewCanvasCommand);
  file->addAction("&Open...", QKeySequence::Open, this, [this] { OpenFile(); });
  // Close goes through the command chain to the scene document (Ctrl+F4 stays the document window's own).
  AddCommand(file, "&Close", kCmdFileClose);
  // The scene document's record, key-frame and Save As commands; the keypad minus key records.
  auto documentCommand = [this](const char* text, uint32_t id, QKeySequence keys) {
    QAction* action = new QAction(text, this);
    action->setData(id);
    if (!keys.isEmpty()) action->setShortcut(keys);
    connect(action, &QAction::triggered, this, [this, id] {
      // The video mixer's document window takes Save As itself while it is the active window.
      QMdiSubWindow* active = m_mdi != nullptr ? m_mdi->activeSubWindow() : nullptr;
      if (auto* mixer = active != nullptr ? qobject_cast<SDMixerWidget*>(active->widget()) : nullptr;
          mixer != nullptr && mixer->Document().OnCmdMsg(id, CN_COMMAND, nullptr))
        return;
      if (m_session) m_session->Document().OnCmdMsg(id, 0);
    });
    return action;
  };
  // Save (Ctrl+S and the Standard bar's button) goes through the command chain to the scene document.
  YieldShortcutToOwnWindows(AddCommand(file, "&Save", kCmdFileSave, QKeySequence::Save));
  file->addAction(documentCommand("Save &As...", kCmdFileSaveAs, {}));
  file->addSeparator();
  // The number typed on the keypad (the message-number bar shows it) read into the canvas.
  QAction* read = file->addAction("Rea&d Message", this, [this] {
    if (m_model != nullptr) m_model->OnReadMessage(0, nullptr);
  });
  read->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Enter));
  read->setData(kReadTypedMessageCommand);
  file->addAction(documentCommand("&Record Message", kCmdRecord, QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)));
  file->addAction(documentCommand("&Alternate Record", kCmdAltRecord,
                                  QKeySequence(Qt::KeypadModifier | Qt::AltModifier | Qt::Key_Minus)));
  file->addAction(documentCommand("Record &With Options...", kCmdRecordWithOptions,
                                  QKeySequence(Qt::KeypadModifier | Qt::ControlModifier | Qt::Key_Minus)));
  file->addAction(documentCommand("Alternate Record With &Options...", kCmdAltRecordWithOptions,
                                  QKeySequence(Qt::KeypadModifier | Qt::ControlModifier | Qt::AltModifier |
                                               Qt::Key_Minus)));
  file->addSeparator();
  file->addAction(documentCommand("&Save Keyframe File", kCmdSaveKeyframeFile, QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right)));
  file->addAction(documentCommand("&Load Keyframe File", kCmdLoadKeyframeFile, QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Up)));
  file->addSeparator();
  file->addAction("E&xit", this, [this] { close(); });

  QMenu* window = menuBar()->addMenu("&Window");
  m_windowMenu = window;
  // Cascade and Tile are the document area's; the application disables them under automation.
  QAction* cascade = window->addAction("&Cascade", m_mdi, &QMdiArea::cascadeSubWindows);
  cascade->setData(uint(kWindowCascadeCommand));
  QAction* tile = window->addAction("&Tile", m_mdi, &QMdiArea::tileSubWindows);
  tile->setData(uint(kWindowTileCommand));
  m_commandActions.push_back(cascade);
  m_commandActions.push_back(tile);
  window->addSeparator();
  AddWindowToggle(window, "Ca&nvases", kCanvasesCommand, [this] {
    if (m_canvasFrame) m_canvasFrame->setVisible(!m_canvasFrame->isVisible());
  });
  AddWindowToggle(window, "&Properties", kPropertiesWindowCommand, [this] { OnWindowCommand(kPropertiesWindowCommand); });
  AddWindowToggle(window, "Time&line", kTimelineWindowCommand,
                  [this] { ShowTimelineWindow(m_session ? &m_session->Document() : nullptr, this); });
  AddWindowToggle(window, "&Keyframe Graph", kKeyFrameGraphCommand,
                  [this] { ShowGraphWindow(m_session ? &m_session->Document() : nullptr, this); });
  AddWindowToggle(window, "Scene &Tree", kSceneTreeCommand,
                  [this] { ShowSceneTreeWindow(m_session ? &m_session->Document() : nullptr, this); });
  AddWindowToggle(window, "Scene &Graph", UINT(kSceneGraphCommand),
                  [this] { ShowSceneGraphWindow(m_session ? &m_session->Document() : nullptr, this); });
  AddWindowToggle(window, "&Browsers", kBrowsersCommand, nullptr);
  AddCommand(window, "&Template Update", kTemplateUpdateCommand);
  AddCommand(window, "&ITV Event", kItvEventCommand);
  AddCommand(window, "Show &Basic Windows Only", kBasicWindowsCommand, {}, true);
  // A playlist, unless one is open; the application stops the running one first.
  QAction* playlist = window->addAction("Play&list", this, [this] {
    if (m_model == nullptr || !m_commands.HasHandler(kToolsPlaylistCommand)) {
      OpenPlaylistDocument(m_mdi, {});
      return;
    }
    m_commands.Execute(kToolsPlaylistCommand);
  });
  playlist->setData(uint(kToolsPlaylistCommand));
  // "Clip Control Panel" closes an open panel and opens a new one.
  QAction* clip = window->addAction("&Clip Control Panel", this, [this] {
    if (m_model == nullptr || !m_commands.HasHandler(kClipControlCommand)) {
      OpenClipControlPanel(m_mdi, this);
      return;
    }
    m_commands.Execute(kClipControlCommand);
  });
  clip->setData(uint(kClipControlCommand));
  BuildCommandMenus();
}

void MainWindow::OpenFile() {
  // The application's File Open: its document manager's prompt, then the file by its type.
  if (CKestoApp* app = GetKestoApp()) {
    app->OnFileOpen();
    return;
  }
  QString path = QFileDialog::getOpenFileName(this, "Open", QString(), "Messages (*.kst);;Playlist Files (*.ply);;All files (*)");
  if (path.endsWith(".ply", Qt::CaseInsensitive)) OpenPlaylistDocument(m_mdi, path.toStdString());
  else if (!path.isEmpty()) AddDocumentWindow(path);
}

QMdiSubWindow* MainWindow::AddDocumentWindow(const QString& path) {
  if (m_hosts == nullptr) return AddPlaceholderWindow(path);
  if (m_session) {
    if (path.isEmpty()) {
      // Only one scene document is open at a time.
      AskUser(kSceneAlreadyOpenText, "Kesto", MB_OK);
    } else {
      ReadIntoSceneDocument(path);
    }
    return m_canvasFrame;
  }
  QMdiSubWindow* window = OpenSceneDocument();
  if (window != nullptr && !path.isEmpty()) ReadIntoSceneDocument(path);
  return window;
}

QMdiSubWindow* MainWindow::AddPlaceholderWindow(const QString& path) {
  QString title = path.isEmpty() ? QString("Untitled%1").arg(++m_untitled) : QFileInfo(path).fileName();
  auto* view = new QLabel(path.isEmpty() ? "New scene" : QFileInfo(path).absoluteFilePath());
  view->setAlignment(Qt::AlignCenter);
  view->setObjectName("CanvasPlaceholder");
  QMdiSubWindow* window = m_mdi->addSubWindow(view);
  window->setWindowTitle(title);
  window->setProperty("documentPath", path);
  window->resize(720, 486);
  window->show();
  m_mdi->setActiveSubWindow(window);
  return window;
}

// The scene document and its canvas frame, in the order the document template makes them: the
// document, the frame, the view in its window (board discovery runs there), the first update.
QMdiSubWindow* MainWindow::OpenSceneDocument() {
  auto session = std::make_unique<SceneSession>(*m_hosts);
  if (!session->IsOpen()) return nullptr;
  // Board discovery in the canvas's creation may already give the channels windows of their own.
  m_channelViews = std::make_unique<ChannelViewWindows>(m_mdi, &session->Document());
  session->DocumentHost().ChannelHost().SetViewWindows(m_channelViews.get());
  ++m_untitled;
  m_canvasFrameModel = std::make_unique<CChildFrame>();
  m_canvasFrameModel->SetEffectsActions(&GetProgramEffectsBarActions());
  FrameCreateParams params;
  params.cx = kDefaultCanvasWidth;
  params.cy = kDefaultCanvasHeight;
  m_canvasFrameModel->PreCreateWindow(params);
  m_canvasFrame = new ChildFrameWidget(m_canvasFrameModel.get());
  m_canvasFrame->setObjectName("CanvasFrame");
  m_mdi->addSubWindow(m_canvasFrame);
  m_canvasFrame->resize(params.cx, params.cy);
  m_canvasFrameModel->Create(m_canvasFrame);
  m_canvasWindow = new CanvasWidget;
  m_canvasWindow->setObjectName("Canvas");
  m_canvasWindow->resize(720, 486);
  // The canvas's own scroll bars pan its camera.
  m_canvasFrame->SetViewWidget(m_canvasWindow, new CanvasScrollFrame(m_canvasWindow));
  WatchCanvasForColourPick(m_canvasWindow);
  // The browser's pictures and Tavisk stills, and picture files of other programs, dropped on the canvas
  // join its scene or its backgrounds (Alt) or replace an element's picture (Ctrl: the element); the
  // browser's messages are opened.
  auto canvasView = [this]() -> CMfcglView* {
    CTimelineDoc* document = m_session ? &m_session->Document() : nullptr;
    return document ? dynamic_cast<CMfcglView*>(document->FindCanvasView()) : nullptr;
  };
  InstallProgramCanvasDropTarget(m_canvasWindow, canvasView, [this](const MessageRecord& message) {
    if (m_model != nullptr) m_model->OnReadMessage(message.messageNumber, std::make_unique<std::string>(message.pathAndFile));
  });
  // The frame's buttons that it does not handle itself go along the command chain.
  connect(m_canvasFrame, &ChildFrameWidget::commandTriggered, this, [this](unsigned id) { m_commands.Post(id); });

  CanvasWindowHooks hooks;
  hooks.activateFrame = [this] {
    if (m_canvasFrame != nullptr) m_mdi->setActiveSubWindow(m_canvasFrame);
  };
  hooks.setFocus = [this] {
    if (m_canvasWindow != nullptr) m_canvasWindow->setFocus();
  };
  hooks.redrawNow = [this] {
    if (m_canvasWindow != nullptr) m_canvasWindow->repaint();
  };
  hooks.invalidate = [this] {
    if (m_canvasWindow != nullptr) m_canvasWindow->update();
  };
  CChildFrame* frame = m_canvasFrameModel.get();
  CanvasWidget* canvasWindow = m_canvasWindow;
  InstallCanvasFrameHooks();  // the view's first relayout places the frame
  const bool created = session->CreateCanvas(
      [frame, canvasWindow](CMfcglView& view) {
        view.SetParentFrame(frame);
        frame->SetActiveView(&view);
        return canvasWindow->CreateView(&view);
      },
      std::move(hooks));
  if (!created) {
    m_canvasFrameModel->SetActiveView(nullptr);
    SetStatusText(QString("The canvas cannot draw here: no OpenGL context"));
  }
  m_session = std::move(session);
  ResetFindReplace();  // a new scene document: the search starts again
  if (CMfcglView* canvasView = m_session->Canvas(); canvasView != nullptr && m_canvasWindow != nullptr) {
    m_canvasMouse = std::make_unique<CanvasMouseInput>(*canvasView, m_canvasWindow);
    m_canvasWindow->SetInput(m_canvasMouse.get());
    InstallMovieCommands(*canvasView, this);  // "Movie Properties" of the selected movie element
    // The right-button menus, spell check and "Ad&vanced Text Effects..." of the canvas.
    m_canvasMenus = std::make_unique<ProgramCanvasMenus>(*this, m_canvasWindow);
    InstallObjectStrips(*canvasView, *this);   // the 3D object strip and the 3D template bar
    Install2DObjectDialog(*canvasView, *this);  // the "2D Object Template" window
    InstallTemplateBar(*canvasView, *this);    // the "2D Text Template" bar
    if (m_hosts != nullptr) {
      m_hosts->CanvasViewHost().SetCanvasWindowHooks(
          [this] {
            if (m_canvasFrame != nullptr) m_mdi->setActiveSubWindow(m_canvasFrame);
          },
          [this] {
            if (m_canvasWindow != nullptr) m_canvasWindow->setFocus();
          },
          [this] {
            // The canvas and its frame count as focused while the program is the active application.
            return m_canvasWindow != nullptr && (QApplication::activeWindow() == nullptr || m_canvasWindow->isActiveWindow());
          });
      m_hosts->CanvasViewHost().SetNumLockState([this] { return m_keyRouter == nullptr || m_keyRouter->NumLock(); });
      // A gradient picked in the font bar reaches the selected text windows: the face's is on page 0 of
      // the colour dialog's palettes, an edge's on the page of the style's selected edge (1 to 6).
      m_hosts->CanvasViewHost().SetGradientSource(
          [this](bool face, int32_t number, AnchorInformation* anchors, int32_t* drawingCase) {
            CColorDlg* colours = m_fontBar != nullptr ? m_fontBar->Model().ColorDialog() : nullptr;
            PaletteStore* store = colours != nullptr ? colours->Palettes() : nullptr;
            ColorPaletteEntry entry;
            const int32_t selected = m_session != nullptr ? m_session->Document().GetStyleComponent() : 1;
            const int page = face ? 0 : selected >= 1 && selected <= 6 ? selected : 1;
            if (store == nullptr || !store->GetEntry(page, number, entry) || entry.bSolidColor) return false;
            *anchors = entry.anchors;
            *drawingCase = entry.DrawCase;
            return true;
          });
      // A surface picked on the canvas goes to the surface page while that page is shown.
      m_hosts->CanvasViewHost().SetSurfacePickTarget([this](CPrimitive* element, int32_t surface) {
        CStyleView* view = m_properties != nullptr ? m_properties->View() : nullptr;
        CStylePropSheet* sheet = view != nullptr ? view->GetSheet() : nullptr;
        auto* page = sheet != nullptr ? dynamic_cast<CSurfacePropPage*>(sheet->GetActivePage()) : nullptr;
        return page != nullptr && page->WindowExists() && page->ShowPickedSurface(element, surface);
      });
    }
  }
  // The frame's client takes the size the view fitted its raster to (720 x 486 before a fit); the frame
  // is laid out first, so what its bars take is known.
  m_canvasFrame->show();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  CMfcglView* view = m_session->Canvas();
  const SIZE fitted = view != nullptr ? view->GetViewSize() : SIZE{0, 0};
  if (fitted.cx > 0 && fitted.cy > 0) {
    m_canvasFrameModel->ResizeClient(fitted.cx, fitted.cy, false);
  } else {
    m_canvasFrameModel->ResizeClient(kDefaultCanvasWidth, kDefaultCanvasHeight, false);
  }
  // Placed by the view's first relayout at the size it had then: placed again at its own.
  if (view != nullptr) view->PlaceCanvasFrameWindow();
  m_canvasFrameModel->OnUpdateFrameTitle(true);
  m_mdi->setActiveSubWindow(m_canvasFrame);
  if (m_properties) m_properties->BindActiveScene();
  return m_canvasFrame;
}

// A message file goes to the open scene document as the main frame's read (message 1125).
void MainWindow::ReadIntoSceneDocument(const QString& path) {
  // A key-frame file goes onto the selected objects.
  if (path.contains(".kyf", Qt::CaseInsensitive)) {
    if (m_session) m_session->Document().LoadKeyframeFile(QFileInfo(path).absoluteFilePath().toStdString());
    return;
  }
  if (m_model == nullptr) return;
  auto block = std::make_unique<ReadMessagePath>();
  block->path = QFileInfo(path).absoluteFilePath().toStdString();
  const int number = LeadingNumber(path);
  MessageHub* hub = m_model->GetHub();
  if (hub != nullptr && m_model->GetReceiver() != 0) {
    hub->Send(m_model->GetReceiver(), msg::kReadMessage, WPARAM(number), 0, ParamBlock(std::move(block)));
    return;
  }
  m_model->OnReadMessage(number, std::make_unique<std::string>(block->path));
}

void MainWindow::CloseSceneDocument() {
  if (!m_session) return;
  CloseGraphWindow();
  CloseSceneTreeWindows();
  CloseObjectStrips();
  Close2DObjectDialog();
  CloseTemplateBar();
  CloseTemplateUpdateWindow();
  CloseImageEffectSettings();
  CloseTimelineWindow();
  if (m_properties) m_properties->Document().SetStyleSource(nullptr);
  if (m_canvasWindow != nullptr) m_canvasWindow->SetInput(nullptr);
  m_canvasMouse.reset();
  m_canvasMenus.reset();
  if (m_hosts != nullptr) {
    m_hosts->CanvasViewHost().SetCanvasWindowHooks({}, {}, {});
    m_hosts->CanvasViewHost().SetNumLockState({});
    m_hosts->CanvasOutputHost().SetCanvasFrameHooks({});
    m_hosts->CanvasViewHost().SetGradientSource({});
    m_hosts->CanvasViewHost().SetSurfacePickTarget({});
  }
  // The channels' own windows let go of their channels while these still exist.
  if (m_channelViews) {
    for (IChannelView* view : m_channelViews->OpenViews()) view->Destroy();
    m_session->DocumentHost().ChannelHost().SetViewWindows(nullptr);
  }
  CanvasWidget* canvasWindow = m_canvasWindow;
  m_session->Close([canvasWindow] {
    if (canvasWindow != nullptr) canvasWindow->DetachView();
  });
  if (m_canvasFrameModel) m_canvasFrameModel->SetActiveView(nullptr);
  // The view and the document go while their frame still exists; the frame window before its model.
  ResetFindReplace();
  m_session.reset();
  m_channelViews.reset();
  delete m_canvasFrame;
  m_canvasFrame = nullptr;
  m_canvasWindow = nullptr;
  m_canvasFrameModel.reset();
}

// The properties window is no document window of its own: it stands beside the scene's.
// The asset browser's windows are no scene documents.
static bool IsBrowserWindow(const QMdiSubWindow* window) {
  return window != nullptr && window->widget() != nullptr && window->widget()->objectName() == "BrowserFrame";
}

// An output channel's own window shows the scene document's channel: it is no document of its own.
static bool IsChannelViewWindow(const QMdiSubWindow* window) {
  return window != nullptr && window->objectName().startsWith("FBView");
}

int MainWindow::DocumentCount() const {
  int count = 0;
  for (QMdiSubWindow* window : m_mdi->subWindowList())
    if (!IsPropertiesFrame(window) && !IsBrowserWindow(window) && !IsChannelViewWindow(window)) ++count;
  return count;
}

QMdiSubWindow* MainWindow::ActiveDocument() const {
  QMdiSubWindow* active = m_mdi->activeSubWindow();
  if (active != nullptr && !IsPropertiesFrame(active) && !IsBrowserWindow(active)) return active;
  QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (!IsPropertiesFrame(*it) && !IsBrowserWindow(*it)) return *it;
  return nullptr;
}

void MainWindow::SetStatusText(const QString& text) {
  // Every status-bar text is also a status for the plug-ins.
  FireKestoStatus(kStatusInformation, text.toStdString());
  statusBar()->showMessage(text);
}

// A changed scene is checked before the program closes: pauses that wait for a key press or a GPI
// become delays and endless loops get a count, so the scene can run unattended. Cancel keeps the
// program open. Every node then builds its two-field caches.
bool MainWindow::CheckDelaysAndLoops() {
  if (!m_session || !m_session->Document().IsModified()) return true;
  CMfcglView* canvas = m_session->Canvas();
  CSceneGraph* scene = canvas ? canvas->GetActiveSceneGraph() : nullptr;
  if (!scene) return true;
  CDelayLoopChange check;
  check.SetChecks(CDelayLoopChange::kCheckLoops | CDelayLoopChange::kCheckPauses, true);
  check.SetSceneGraph(scene);
  CDelayLoopChangeDlg dialog(check, m_model ? m_model->GetFramesPerSecond() : 0.0, this);
  if (dialog.DoModal() == 2) return false;
  scene->AllocFieldCaches();
  return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (m_frameClosed || m_closer == nullptr) {
    if (!m_frameClosed && !CheckDelaysAndLoops()) {
      event->ignore();
      return;
    }
    if (!m_frameClosed) CloseFrameWindow();
    event->accept();
    return;
  }
  const CloseResult result = m_closer->OnClose();
  if (result == CloseResult::Closed) event->accept();
  else event->ignore();
}

// The class library's part of the close: the frame and its documents go and the program's loop ends.
bool MainWindow::CloseFrameWindow() {
  m_frameClosed = true;
  m_timecodeTimer.stop();
  SaveBars();
  emit closing();
  CloseSceneDocument();
  // A hidden main window (server mode) is no "last window", so end the loop here. The quit also waits
  // on the hub, so that a script waiting in a member stops.
  if (MessageHub* hub = GetMessageHub()) hub->PostQuit();
  QCoreApplication::quit();
  return true;
}

}  // namespace kesto
