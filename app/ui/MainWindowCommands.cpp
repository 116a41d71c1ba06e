// The main window's side of the command layer: the frame's menus, accelerators and tool bars post
// WM_COMMAND through the hub, the chain runs them, and menus ask the chain for their items' state when
// they open (tool bars at idle time).

#include <QAction>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include "scripting/KestoPlugin.h"
#include "scripting/PluginEvents.h"
#include "devices/mixers/ui/SDMixerWidget.h"
#include "devices/mixers/ui/SabrWaitDialogWidgets.h"
#include "app/KestoApp.h"
#include "automation/ApplicationWindows.h"
#include "boards/zirn/ZirnPanel.h"
#include "app/ui/ProgramGraph.h"
#include "app/ui/ProgramAnimationDefaults.h"
#include "app/ui/SafeTitleAdjustDlg.h"
#include "app/ui/CanvasResolutionDlg.h"
#include "app/ui/MainWindow.h"
#include "app/ui/FrameChannelCommands.h"
#include "app/ui/ProgramBoardDialogs.h"
#include "app/ui/ProgramSDMixer.h"
#include "app/ui/ProgramHosts.h"
#include "app/ui/ShellBars.h"
#include "app/ui/ProgramFindReplace.h"
#include "app/ui/ProgramImageEffects.h"
#include "app/ui/ProgramSpellCheck.h"
#include "app/ui/SceneSession.h"
#include "app/ui/ShellDialogViews.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "playout/FrameBuffer.h"
#include "scene/SceneGraph.h"
#include "canvas/ChildFrame.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "document/TimelineDoc.h"
#include "document/TimelineDocCommands.h"
#include "document/ui/UndoHistoryWidget.h"
#include "media/ui/AnimationExportRun.h"
#include "playlist/PlayListRun.h"

namespace kesto {

namespace {
constexpr int kCommandUpdatePeriodMs = 250;
constexpr UINT kStandardToolsBar = 59392;
constexpr UINT kPlayoutModeCommand = 40048;
constexpr UINT kCopyKeyValueCommand = 32936;  // the key views' copy of the selected key
constexpr UINT kCopyTrackCommand = 32937;     // and of the parameter's whole track

CControlBar* CanvasBar(CChildFrame* frame, UINT id) {
  if (frame == nullptr) return nullptr;
  CControlBar* bars[] = {frame->GetTransportBar(), frame->GetMessageNumberBar(), frame->GetViewAngleBar(),
                         frame->GetEffectsBar()};
  for (CControlBar* bar : bars) {
    if (bar != nullptr && bar->GetId() == id) return bar;
  }
  return nullptr;
}
}  // namespace

QAction* MainWindow::AddCommand(QMenu* menu, const QString& text, UINT id, const QKeySequence& key, bool checkable) {
  auto* action = new QAction(text, this);
  action->setData(uint(id));
  action->setCheckable(checkable);
  if (!key.isEmpty()) action->setShortcut(key);
  connect(action, &QAction::triggered, this, [this, id] {
    // Posted as WM_COMMAND; without a hub (a window on its own) it runs at once under such a message.
    if (m_commands.Post(id)) return;
    Message message{WM_COMMAND, WPARAM(id), 0, {}};
    CurrentMessageScope scope(&message);
    m_commands.Execute(id);
  });
  if (menu != nullptr) menu->addAction(action);
  addAction(action);  // accelerators work while the menu is closed
  m_commandActions.push_back(action);
  return action;
}

QAction* MainWindow::AddWindowToggle(QMenu* menu, const QString& text, UINT id, std::function<void()> alone) {
  auto* action = new QAction(text, this);
  action->setData(uint(id));
  action->setCheckable(true);
  connect(action, &QAction::triggered, this, [this, id, alone = std::move(alone)] {
    if (m_model == nullptr || !m_commands.HasHandler(id)) {
      if (alone) alone();
      return;
    }
    Message message{WM_COMMAND, WPARAM(id), 0, {}};
    CurrentMessageScope scope(&message);
    m_commands.Execute(id);
  });
  menu->addAction(action);
  m_commandActions.push_back(action);
  return action;
}

QAction* MainWindow::CommandAction(UINT id) const {
  for (QAction* action : m_commandActions) {
    if (action->data().toUInt() == id) return action;
  }
  return nullptr;
}

void MainWindow::SaveCanvasAnimation() {
  CMfcglView* view = m_session ? m_session->Canvas() : nullptr;
  if (view == nullptr || m_model == nullptr) return;
  ExportFrameHooks hooks;
  CMainFrame* frame = m_model;
  hooks.framesPerSecond = [frame] { return frame->GetFramesPerSecond(); };
  // The preferences' canvas resolution: a PAL canvas renders its fields in PAL's order.
  hooks.canvasResolution = [frame] {
    SceneRaster raster{};
    (void)GetPreferredCanvasResolution(frame, &raster);
    return raster;
  };
  hooks.safeTitle = [frame](float (&rect)[4]) {
    const std::array<double, 4> safe = frame->GetSafeTitle();
    for (size_t i = 0; i < 4; ++i) rect[i] = float(safe[i]);
    return safe[2] > 0.0 && safe[3] > 0.0;
  };
  hooks.statusText = [this](const std::string& text) { SetStatusText(QString::fromStdString(text)); };
  hooks.statusMessage = [this](const std::string& text) {
    FireKestoStatus(kStatusInformation, text);
    statusBar()->setStyleSheet("QStatusBar { color: rgb(0, 192, 0); font-weight: bold; }");
    statusBar()->showMessage(QString::fromStdString(text));
  };
  hooks.message = [this](const std::string& text, const std::string& caption) {
    FireKestoStatus(kStatusWarning, text);
    QMessageBox::warning(this, caption.empty() ? QString("Save Animation") : QString::fromStdString(caption),
                         QString::fromStdString(text));
  };
  hooks.saveFieldFile = [frame](const std::string& path) {
    CZirnPanel* panel = frame->GetZirnPanel();
    return panel != nullptr && panel->SaveFieldFile(true, path);
  };
  CTimelineDoc* document = &m_session->Document();
  hooks.saveDocumentFile = [document](int typeId, const std::string& path, int first, int last) {
    SaveAsChoice choice;
    choice.path = path;
    choice.typeIndex = typeId;
    choice.firstFrame = first;
    choice.lastFrame = last;
    document->SetExportRange(first, last < 0 ? -1 : last + 1);
    const int written = document->SaveDocumentFile(choice);
    document->SetExportRange(-1, -1);
    return written > 0;
  };
  const QString title = QString::fromStdString(m_session->Document().GetTitle());
  RunAnimationExport(this, *view, std::move(hooks), title, QString::fromStdString(m_model->GetMessagesDirectory()));
}

void MainWindow::BuildCommandMenus() {
  // The user profiles: the program's settings to a file and back (the preferences reloaded).
  if (QMenu* file = menuBar()->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
    QAction* exit = file->actions().isEmpty() ? nullptr : file->actions().back();
    auto* exportProfile = new QAction("Export User Profile...", file);
    exportProfile->setObjectName("ExportUserProfile");
    connect(exportProfile, &QAction::triggered, this, [this] {
      const QString path = QFileDialog::getSaveFileName(this, "Export User Profile", QString(), "Profiles (*.reg)");
      // The profile carries the window layout as it stands now.
      if (!path.isEmpty()) SaveWindowLayout();
      if (!path.isEmpty() && !CMainFrame::ExportRegistryToFile("", path.toStdString())) {
        FireKestoStatus(kStatusError, "The user profile could not be written.");
        QMessageBox::critical(this, "Kesto", "The user profile could not be written.");
      }
    });
    auto* importProfile = new QAction("Import User Profile...", file);
    importProfile->setObjectName("ImportUserProfile");
    connect(importProfile, &QAction::triggered, this, [this] {
      const QString path = QFileDialog::getOpenFileName(this, "Import User Profile", QString(), "Profiles (*.reg)");
      if (path.isEmpty() || m_model == nullptr) return;
      if (!m_model->ImportUserProfile(path.toStdString())) {
        FireKestoStatus(kStatusError, "The user profile could not be read: nothing was changed.");
        QMessageBox::critical(this, "Kesto", "The user profile could not be read: nothing was changed.");
      }
    });
    // The canvas animation as movie and image files.
    auto* saveAnimation = new QAction("Save &Animation...", file);
    connect(saveAnimation, &QAction::triggered, this, [this] { SaveCanvasAnimation(); });
    file->insertAction(exit, saveAnimation);
    file->insertSeparator(exit);
    file->insertAction(exit, exportProfile);
    file->insertAction(exit, importProfile);
    file->insertSeparator(exit);
  }

  QMenu* edit = menuBar()->addMenu("&Edit");
  QAction* undo = AddCommand(edit, "&Undo", doccmd::kUndo, QKeySequence("Ctrl+Z"));
  undo->setShortcuts({QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")});
  AddCommand(edit, "&Redo", doccmd::kRedo, QKeySequence("Ctrl+Y"));
  AddCommand(edit, "&Undo List", doccmd::kUndoList);
  AddCommand(edit, "&Redo List", doccmd::kRedoList);
  edit->addSeparator();
  AddCommand(edit, "Cu&t", doccmd::kCut, QKeySequence("Ctrl+X"));
  AddCommand(edit, "&Copy", doccmd::kCopy, QKeySequence("Ctrl+C"));
  // The active key view's copies (the key-frame graph's, once the operator worked in it).
  AddCommand(edit, "Copy Selected &Keyframe(s)", kCopyKeyValueCommand);
  AddCommand(edit, "Copy &Timeline", kCopyTrackCommand);
  QAction* paste = AddCommand(edit, "&Paste", doccmd::kPaste, QKeySequence("Ctrl+V"));
  paste->setShortcuts({QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")});
  AddCommand(edit, "P&aste in Place", doccmd::kPasteInPlace, QKeySequence("Ctrl+I"));
  AddCommand(edit, "Paste Unicode Te&xt", doccmd::kPasteUnicodeText, QKeySequence("Ctrl+Alt+V"));
  AddCommand(nullptr, "Paste Unicode Text", doccmd::kPasteUnicodeKey, QKeySequence("Ctrl+Shift+V"));
  // The plain Delete key stays the canvas's own.
  AddCommand(edit, "&Delete", doccmd::kDelete);
  AddCommand(edit, "Delete object", doccmd::kDeleteObjects, QKeySequence("Ctrl+Del"));
  edit->addSeparator();
  AddCommand(edit, "&Erase", doccmd::kErase, QKeySequence("Ctrl+E"));
  AddCommand(edit, "Erase All Outputs", doccmd::kEraseAllOutputs, QKeySequence("Ctrl+Alt+Q"));
  AddCommand(edit, "Erase Active Output", doccmd::kEraseActiveOutput, QKeySequence("Ctrl+Alt+Shift+Q"));
  AddCommand(edit, "&Group", doccmd::kGroup, QKeySequence("Ctrl+G"));
  AddCommand(edit, "&Ungroup", doccmd::kUngroup, QKeySequence("Ctrl+U"));
  AddCommand(edit, "&KeyFrame All Objects", doccmd::kKeyFrameAll);
  AddCommand(edit, "KeyFrame Selected Ob&jects", doccmd::kKeyFrameSelected);
  AddCommand(edit, "&Reverse Keyframes", doccmd::kReverseKeyFrames);
  AddCommand(edit, "Reverse Animation", 33124);
  AddCommand(edit, "Row Shift &Locked", 33209, QKeySequence("Ctrl+L"), true);
  AddCommand(edit, "Pick up Color/&Font", 33113, QKeySequence("Alt+F12"));
  AddCommand(edit, "Set Current Color/Font", 33114);
  AddCommand(edit, "Modif&y Spline", 33155);
  AddCommand(edit, "Show Flipbook Properties", 33252);
  AddCommand(edit, "Select All", 32794, QKeySequence("Ctrl+A"));
  // Find and replace over the canvas's text windows, in its modeless dialog.
  QAction* findReplace =
      edit->addAction("&Find/Replace...", this, [this] { ShowFindReplace([this] { return m_session.get(); }, this); });
  findReplace->setShortcut(QKeySequence("Ctrl+H"));
  findReplace->setData(uint(57636));
  AddCommand(edit, "Row/Tab Properties", 33213);
  // The text window's rows, words and tabs. Alt+Left and Alt+Right step the output, and Alt+Shift+Right
  // and Alt+Shift+Up are the key-frame file commands (the canvas takes those two first on a text window).
  QMenu* rows = edit->addMenu("Ro&ws");
  AddCommand(rows, "Shift Row Right", 32976);
  AddCommand(rows, "Shift Row Left", 32977);
  AddCommand(rows, "Shift Row Up", 32978, QKeySequence("Alt+Up"));
  AddCommand(rows, "Shift Row Down", 32979, QKeySequence("Alt+Down"));
  AddCommand(rows, "Super Shift Row Left", 32984, QKeySequence("Alt+Shift+Left"));
  AddCommand(rows, "Super Shift Row Down", 32983, QKeySequence("Alt+Shift+Down"));
  AddCommand(rows, "Squeeze/E&xpand", 32989);
  AddCommand(rows, "Squeeze Word", 33221, QKeySequence(Qt::KeypadModifier | Qt::ControlModifier | Qt::Key_4));
  AddCommand(rows, "Expand Word", 33223, QKeySequence(Qt::KeypadModifier | Qt::ControlModifier | Qt::Key_6));
  AddCommand(rows, "Squeeze Row", 33225, QKeySequence(Qt::KeypadModifier | Qt::ControlModifier | Qt::Key_8));
  AddCommand(rows, "Expand Row", 33227, QKeySequence(Qt::KeypadModifier | Qt::ControlModifier | Qt::Key_2));
  AddCommand(rows, "Previous Word", 1169, QKeySequence("Alt+F7"));
  AddCommand(rows, "Next Word", 1170, QKeySequence("Alt+Shift+F7"));
  AddCommand(rows, "Swap Row &Up", 33071, QKeySequence("Ctrl+B"));
  AddCommand(rows, "Swap Row Do&wn", 33072, QKeySequence("Ctrl+F"));
  AddCommand(rows, "&Insert Row", 33084, QKeySequence("Alt+Ins"));
  AddCommand(rows, "D&elete Row", 33085, QKeySequence("Alt+Del"));
  AddCommand(rows, "Delete to End of Row", 33268, QKeySequence(Qt::Key_F2));
  AddCommand(rows, "Blank Character", 33118, QKeySequence("Alt+F3"));
  AddCommand(rows, "S&wap Row Priorities Up", 33214, QKeySequence("Alt+P"));
  AddCommand(rows, "Swap Row Priorities Down", 33290, QKeySequence("Alt+N"));
  AddCommand(rows, "Enable Word Wrap", 41018);
  QMenu* tabs = edit->addMenu("&Tabs");
  AddCommand(tabs, "Tab Key", 33112, QKeySequence("Ctrl+Tab"));
  AddCommand(tabs, "Insert Ta&b", 33200, QKeySequence("Ctrl+T"));
  AddCommand(tabs, "&Select Next Tab", 33202, QKeySequence("Alt+J"));
  // Alt+> is the same key with Shift on most layouts: both step to the next tab.
  AddCommand(tabs, "Next Row Tab", 33206, QKeySequence("Alt+."))
      ->setShortcuts({QKeySequence("Alt+."), QKeySequence("Alt+>")});
  AddCommand(tabs, "Previous Row Tab", 33207, QKeySequence("Alt+<"));
  AddCommand(tabs, "Tab Column &Mode", 33205, QKeySequence("Alt+M"), true);
  AddCommand(edit, "Copy Animation State", 33240);
  AddCommand(edit, "Paste Animation State", 33241);
  AddCommand(edit, "Disable Interface Fields", 33253, QKeySequence("Alt+U"));
  AddCommand(edit, "Disable DBLink Fields", 33514);
  edit->addSeparator();
  AddCommand(edit, "Edit position", 32928, {}, true);
  AddCommand(edit, "Edit rotation", 32929, {}, true);
  AddCommand(edit, "Edit scale", 32930, {}, true);
  AddCommand(edit, "Edit center of rotation", 32931, {}, true);
  edit->addSeparator();
  AddCommand(edit, "Overstrike", 32866, QKeySequence(Qt::Key_Insert));

  QMenu* insert = menuBar()->addMenu("&Insert");
  AddCommand(insert, "&Text Window", 32947);
  AddCommand(insert, "&Graphic", 32870);
  AddCommand(insert, "&3D Object", 32900);
  AddCommand(insert, "&Background", 32899);
  AddCommand(insert, "&Roll", 32945);
  AddCommand(insert, "&Crawl", 32946);
  AddCommand(insert, "T&imer", 32878);
  AddCommand(insert, "C&lock", 33152);
  AddCommand(insert, "Te&mplate", 32895);
  AddCommand(insert, "&Movie", 33520);
  AddCommand(insert, "&Flipbook", 33242);
  AddCommand(insert, "Type &On", 33248);
  AddCommand(insert, "&Delete Background", 33021);
  AddCommand(insert, "Delete Templates, Leave Text", 33503);

  QMenu* tools = menuBar()->addMenu("&Tools");
  AddCommand(tools, "&Spell Check", 32896, QKeySequence(Qt::Key_F7));
  // Spell check runs over the canvas's text windows here.
  if (QAction* spell = CommandAction(32896)) {
    disconnect(spell, &QAction::triggered, this, nullptr);
    connect(spell, &QAction::triggered, this, [this] { RunSpellCheck(m_session.get(), this); });
  }
  AddCommand(tools, "Default &Effect", 33128);
  // The settings of the selected 2D image's image effect, in their modeless window.
  tools->addAction("&Image Effect Settings...", this, [this] {
    ShowSelectedImageEffectSettings(m_session ? &m_session->Document() : nullptr, this);
  });
  AddCommand(tools, "Spline &Window", 33129);
  AddCommand(tools, "&Video Capture", 33176);
  AddCommand(tools, "Video &Input Settings...", CMfcglView::kCmdVideoSettings)
      ->setStatusTip(CMfcglView::kVideoSettingsPrompt);
  QMenu* background = tools->addMenu("&Background");
  AddCommand(background, "&Solid/Ramp Color", 33258);
  AddCommand(background, "&Graphic File", 33259);
  AddCommand(tools, "Squeezeback Panel", 41014);
  tools->addAction("Video &Mixer Control", this, [this] { ShowVideoMixerControl(this); });
  tools->addAction("Multi &FX Control", this, [this] { ShowMultiFxControl(this); });
  AddCommand(tools, "Enable Word Wrap", 41018);
  AddCommand(tools, "Set Message Preload Time", 40059);
  AddCommand(tools, "Set Message Properties", 41066);
  AddCommand(tools, "Enable Modal Suppressor", 41122, {}, true);
  AddCommand(tools, "Enable &Logger", 41135, {}, true);
  tools->addSeparator();
  AddCommand(tools, "Activate Canvas", 33269, QKeySequence(Qt::Key_F6));

  QMenu* output = menuBar()->addMenu("&Output");
  AddCommand(output, "Send scene to output", 40053, QKeySequence(Qt::KeypadModifier | Qt::Key_Slash));
  AddCommand(output, "Edit scene on output", 40052, QKeySequence("Ctrl+F11"));
  AddCommand(output, "Swap output channels", 40054);
  AddCommand(output, "Swap output", doccmd::kSwapOutputs,
             QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Slash));
  AddCommand(output, "Copy scene to next channel", doccmd::kCopyToNextChannel,
             QKeySequence(Qt::AltModifier | Qt::KeypadModifier | Qt::Key_Slash));
  AddCommand(output, "Next channel", doccmd::kNextChannel, QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk));
  AddCommand(output, "Next frame buffer", doccmd::kNextFrameBuffer,
             QKeySequence(Qt::AltModifier | Qt::KeypadModifier | Qt::Key_Asterisk));
  for (int i = 0; i < 4; ++i) {
    AddCommand(output, QString("Preview Channel %1").arg(i + 1), UINT(3400 + i),
               QKeySequence(QString("Ctrl+F%1").arg(i + 1)));
  }
  for (int i = 0; i < 4; ++i) AddCommand(output, QString("Edit FB%1").arg(i + 1), UINT(40055 + i));
  output->addSeparator();
  AddCommand(output, "Go to beginning", doccmd::kGoToBeginning, QKeySequence("Alt+Home"));
  AddCommand(output, "Go to end", doccmd::kGoToEnd, QKeySequence("Alt+End"));
  AddCommand(output, "Fast forward", doccmd::kStepForward, QKeySequence("Alt+Right"));
  AddCommand(output, "Fast reverse", doccmd::kStepBackward, QKeySequence("Alt+Left"));
  AddCommand(output, "&Stop", 1030, QKeySequence(Qt::Key_Escape));

  QMenu* config = menuBar()->addMenu("&Config");
  AddCommand(config, "&Preferences", 32897);
  AddCommand(config, "Har&dware", 32898);
  AddCommand(config, "&Canvas Resolution", 32963);
  AddCommand(config, "&Safe Title Adjust", kSafeTitleAdjustCommand);
  AddCommand(config, "&Global GPIs", 33501);
  AddCommand(config, "Set Compose Pass&word", 41121);
  AddCommand(config, "&Keyboard Shortcut Config", 33518);

  QMenu* view = menuBar()->addMenu("&View");
  QMenu* bars = view->addMenu("&Toolbars");
  AddCommand(bars, "Standard Tools", kStandardToolsBar, {}, true);
  AddCommand(bars, "Read Effects", 33075, {}, true);
  AddCommand(bars, "Transport Control", 33080, {}, true);
  AddCommand(bars, "Message Number", 33081, {}, true);
  AddCommand(bars, "Reset Scroll/View Position", 33082, {}, true);
  AddCommand(bars, "Browser Commands", 59396, {}, true);
  AddCommand(bars, "Browser Assets", 59397, {}, true);
  AddCommand(view, "&Multi-View", 41026, {}, true);

  QMenu* help = menuBar()->addMenu("&Help");
  AddCommand(help, "&About Kesto...", 57664);
  AddCommand(help, "&More Info...", 33517);

  AddCommand(nullptr, "Full Screen", 32863, {}, true);
  // F3 and F8 bring the scene graph and the scene tree forward; F4 the window in front, at its place.
  AddCommand(nullptr, "Activate Scene Graph", kActivateSceneGraphCommand, QKeySequence(Qt::Key_F3));
  AddCommand(nullptr, "Show Current Pane", kShowCurrentPaneCommand, QKeySequence(Qt::Key_F4));
  AddCommand(nullptr, "Activate Scene Tree", kActivateSceneTreeCommand, QKeySequence(Qt::Key_F8));
  AddCommand(nullptr, "Toggle Playout Mode", kPlayoutModeCommand, {}, true);
  // The canvas's text-window layout keys and the nudges of the whole scene.
  AddCommand(nullptr, "Center Justify", 33116, QKeySequence("Alt+F1"));
  AddCommand(nullptr, "Vertical Centering", 33117, QKeySequence("Alt+F2"));
  AddCommand(nullptr, "Delete Message", 33119, QKeySequence("Alt+F5"));
  AddCommand(nullptr, "Play On Output", 33125, QKeySequence("Ctrl+Alt+PgUp"));
  AddCommand(nullptr, "Synchronised Play", 33509, QKeySequence("Ctrl+Shift+PgUp"));
  // The next free message numbers: Ctrl+Alt+Enter and Alt with the keypad's plus.
  AddCommand(nullptr, "Next Free Message Number", kCmdNextMessageNumber, QKeySequence("Ctrl+Alt+Return"))
      ->setShortcuts({QKeySequence("Ctrl+Alt+Return"), QKeySequence("Ctrl+Alt+Enter"),
                      QKeySequence(Qt::AltModifier | Qt::KeypadModifier | Qt::Key_Plus)});
  AddCommand(nullptr, "Scaling Increment", 33270, QKeySequence("Ctrl+Alt+I"));
  const std::pair<UINT, const char*> nudges[] = {
      {33047, "Ctrl+Alt+Up"},         {33048, "Ctrl+Alt+Down"},         {33049, "Ctrl+Alt+Left"},
      {33050, "Ctrl+Alt+Right"},      {33051, "Ctrl+Alt+Shift+Up"},     {33052, "Ctrl+Alt+Shift+Down"},
      {33053, "Ctrl+Alt+Shift+Left"}, {33054, "Ctrl+Alt+Shift+Right"},
  };
  for (const auto& [id, key] : nudges) AddCommand(nullptr, "Shift Page", id, QKeySequence(key));
  BuildToolbars();

  for (QMenu* menu : menuBar()->findChildren<QMenu*>()) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
      // The plug-ins' items join the popup first, then every item is brought up to date.
      if (CKestoApp* app = GetKestoApp()) app->FilterMenuPopup(menu->title().toStdString(), menu);
      UpdateCommandActions(menu->actions());
    });
  }
  // Tool bar buttons are brought up to date at idle time.
  connect(&m_commandUpdateTimer, &QTimer::timeout, this, [this] {
    if (!m_toolbars) return;
    for (const auto& [id, bar] : m_toolbars->bars) {
      if (bar->isVisible()) UpdateCommandActions(bar->actions());
    }
  });
  m_commandUpdateTimer.start(kCommandUpdatePeriodMs);
}

void MainWindow::UpdateCommandActions() {
  QList<QAction*> all;
  for (QAction* action : m_commandActions) all.push_back(action);
  UpdateCommandActions(all);
}

// What an update pass starts a check with: no handler set one.
constexpr int32_t kNoCheck = -1;

void MainWindow::UpdateCommandActions(const QList<QAction*>& actions) {
  for (QAction* action : actions) {
    bool known = false;
    const UINT id = action->data().toUInt(&known);
    if (!known || id == 0 || CommandAction(id) != action) continue;
    CCmdUI cmd{id};
    cmd.enabled = true;
    cmd.check = kNoCheck;
    m_commands.Update(&cmd);
    // Without an update handler an item is enabled when some target runs it.
    action->setEnabled(cmd.handled ? cmd.enabled : m_commands.HasHandler(id));
    // A button the canvas checked itself keeps that state while no update handler sets a check for it.
    std::optional<bool> canvasChecked;
    if (cmd.check == kNoCheck && m_hosts != nullptr) canvasChecked = m_hosts->CanvasViewHost().ToolbarButtonChecked(id);
    if (action->isCheckable()) action->setChecked(cmd.check == kNoCheck ? canvasChecked.value_or(false) : cmd.check != 0);
    if (cmd.text) action->setText(QString::fromStdString(*cmd.text));
    action->setVisible(!cmd.removed);
  }
}

std::vector<CCmdTarget*> MainWindow::CommandChain() const {
  std::vector<CCmdTarget*> chain;
  // The key-frame graph, while the operator worked in it last, takes the commands of the active view.
  if (CCmdTarget* graph = ActiveGraphCommands()) chain.push_back(graph);
  // An active browser window takes the commands it routes itself (printing its report).
  QMdiSubWindow* active = m_mdi != nullptr ? m_mdi->activeSubWindow() : nullptr;
  if (auto* browser = active != nullptr ? dynamic_cast<BrowserFrameWidget*>(active->widget()) : nullptr)
    chain.push_back(&browser->MainCommands());
  // The "Video Mixer Control" document takes the framework's Save and Save As while its frame is active.
  if (auto* mixer = active != nullptr ? qobject_cast<SDMixerWidget*>(active->widget()) : nullptr)
    chain.push_back(&mixer->Document());
  // The active view and its frame come first only while the canvas frame is the active window.
  const bool canvasActive = m_canvasFrame != nullptr && m_mdi != nullptr && m_mdi->activeSubWindow() == m_canvasFrame;
  if (canvasActive && m_session && m_session->Canvas() != nullptr) chain.push_back(m_session->Canvas());
  // The scene document follows its view, ahead of the frames.
  if (m_session) chain.push_back(m_documentCommands.get());
  if (canvasActive) chain.push_back(m_canvasFrameModel.get());
  chain.push_back(m_model);
  return chain;
}

void MainWindow::SetFullScreen(bool on) {
  if (m_standardTools) m_standardTools->setVisible(!m_standardTools->isVisible());
  statusBar()->setVisible(!statusBar()->isVisible());
  QMdiSubWindow* child = m_mdi->activeSubWindow();
  // The caption goes from both windows while full screen and comes back after.
  if (child) child->setWindowFlag(Qt::FramelessWindowHint, on);
  if (on) {
    showFullScreen();
    if (child) {
      child->showMaximized();
      // The child keeps its size, centred at the top of the screen.
      const int screenWidth = screen() ? screen()->geometry().width() : width();
      child->move(screenWidth / 2 - child->width() / 2, 0);
    }
    return;
  }
  showNormal();
  if (child) child->showNormal();
}

void MainWindow::LinkCommands() {
  m_commands.SetChain([this] { return CommandChain(); });
  if (!m_documentCommands) {
    m_documentCommands = std::make_unique<CTimelineDocCommands>(
        [this]() -> CTimelineDoc* { return m_session ? &m_session->Document() : nullptr; });
    m_documentCommands->SetHistoryChooser(
        [this](CUndoList& list, bool undoMode) { return UndoHistoryWidget::Choose(list, undoMode, this); });
    // A server whose client has not switched to advanced mode shows no full window: Ctrl never opens the
    // undo and redo lists then.
    m_documentCommands->SetServerWithoutWindow([] {
      const CKestoApp* app = GetKestoApp();
      return app != nullptr && app->IsServerMode() && !IsAdvancedMode();
    });
    m_documentCommands->SetSwapChooser([this](const std::vector<int32_t>& candidates) -> int32_t {
      CDlgSabrSwap model;
      const auto flags = CDlgSabrSwap::FlagsFor(candidates);
      model.SetAvailable(flags.data());
      const int index = SabrSwapWidget::Run(model, this);
      return index < 0 ? -1 : index + 1;
    });
    m_documentCommands->SetEraseChooser([this](int32_t& scope, int32_t& flags, bool textWindowCurrent) {
      CEraseSelectDlg model;
      model.scope = scope;
      model.eraseBits = flags;
      model.textWindowCurrent = textWindowCurrent;
      // The dialog opens at the Velmar Tools' Erase button.
      if (POINT at{}; m_model != nullptr && m_model->GetEraseButtonPosition(at)) {
        model.x = at.x;
        model.y = at.y;
      }
      if (!RunEraseSelect(this, model, false)) return false;
      scope = model.scope;
      flags = model.eraseBits;
      return true;
    });
  }
  if (MessageHub* hub = GetMessageHub(); hub != nullptr && m_commands.Receiver() == 0) m_commands.Listen(*hub);
  if (m_model == nullptr) return;
  FrameCommandServices& s = m_model->Commands();
  s.askPassword = [this](const std::string& stored) { return RunComposePassword(this, stored); };
  // After the global GPIs were edited, the pauses of the canvas scene are checked against them.
  s.recheckGpiPauses = [this] {
    CFrameBuffer* channel = m_session ? m_session->Document().GetCurrentChannel() : nullptr;
    if (CSceneGraph* graph = channel ? channel->GetSceneGraph() : nullptr) graph->CheckGpiPauses();
  };
  if (CKestoApp* app = GetKestoApp()) InstallSafeTitleCommands(*app, *m_model, this);
  InstallCanvasResolution(*m_model, this);
  InstallAnimationDefaults(*m_model);
  InstallBoardPauseDialogs(*m_model);
  InstallFrameChannelCommands(*m_model, [this] { return m_canvasFrameModel.get(); },
                              [this]() -> QWidget* { return m_canvasWindow; });
  // The main frame's Stop ends the playlist run that Play or Take started last.
  s.isPlaylistRunning = [] {
    CPlayListRun* run = RunningPlayList();
    return run != nullptr && run->IsExecutorRunning();
  };
  s.stopPlaylist = [] {
    if (CPlayListRun* run = RunningPlayList()) run->OnStop();
  };
  // The interactive-TV commands are offered once the interactive-TV engine plug-in has connected.
  s.itvEngineLoaded = [] { return IsITVEngineLoaded(); };
  s.showError = [this](const std::string& text) {
    FireKestoStatus(kStatusError, text);
    QMessageBox::critical(this, "Kesto", QString::fromStdString(text));
  };
  s.setPlayoutButton = [this](bool on) {
    if (QAction* button = CommandAction(kPlayoutModeCommand)) button->setChecked(on);
  };
  // Bar 0 is the Velmar Tools, bar 1 the Alignment Tools.
  s.isBarVisible = [this](int bar) {
    QToolBar* toolbar = Toolbar(bar == 0 ? kVelmarToolsId : kAlignmentToolsId);
    return (bar == 0 || bar == 1) && toolbar != nullptr && !toolbar->isHidden();
  };
  s.showBar = [this](int bar, bool show) {
    QToolBar* toolbar = Toolbar(bar == 0 ? kVelmarToolsId : kAlignmentToolsId);
    if ((bar == 0 || bar == 1) && toolbar != nullptr) toolbar->setVisible(show);
  };
  s.setFullScreen = [this](bool on) { SetFullScreen(on); };
  s.frameBarVisible = [this](UINT id) {
    QToolBar* bar = Toolbar(id);
    return (id == kStandardToolsBar || id == kHtmlBrowseToolsId) && bar != nullptr && !bar->isHidden();
  };
  s.frameBarCheck = [this](UINT id) {
    QToolBar* bar = Toolbar(id);
    if ((id == kStandardToolsBar || id == kHtmlBrowseToolsId) && bar != nullptr) bar->setVisible(bar->isHidden());
  };
  s.canvasBarCheck = [this](UINT id) { return m_canvasFrameModel && m_canvasFrameModel->OnBarCheck(id); };
  s.canvasBarVisible = [this](UINT id) -> std::optional<bool> {
    CControlBar* bar = CanvasBar(m_canvasFrameModel.get(), id);
    if (bar == nullptr) return std::nullopt;
    return bar->IsVisible();
  };
  s.canvasUpdate = [this](CCmdUI* cmd) {
    CMfcglView* view = m_session ? m_session->Canvas() : nullptr;
    return view != nullptr && view->OnCmdMsg(cmd->id, CN_UPDATE_COMMAND_UI, cmd);
  };
  // The canvas frame's title names the channel and its standard as they are now.
  s.updateCanvasTitle = [this] {
    if (m_canvasFrameModel) m_canvasFrameModel->OnUpdateFrameTitle(true);
  };
  // The memory output stands in for a board: the document and the canvas decide its channel commands
  // (transfer, erase, edit on output) as they do a board back-end's.
  s.currentChannelIsExternalBoard = [this] {
    return m_session != nullptr && CMfcglView::IsBackEndChannel(m_session->Document().GetCurrentChannel());
  };
  s.channelDocumentUpdate = [this](CCmdUI* cmd) {
    return m_documentCommands != nullptr && m_documentCommands->OnCmdMsg(cmd->id, CN_UPDATE_COMMAND_UI, cmd);
  };
  s.canvasChannelPlaying = [this] {
    CMfcglView* view = m_session ? m_session->Canvas() : nullptr;
    return view != nullptr && view->IsChannelPlaying();
  };
  s.canvasHasFocus = [this] { return m_canvasWindow != nullptr && m_canvasWindow->hasFocus(); };
  s.showInsertMode = [this](bool insertMode) {
    if (m_model != nullptr) m_model->StatusPanes().ShowInsertMode(insertMode);
    statusBar()->showMessage(insertMode ? "Insert Mode Enabled" : "Overstrike Mode Enabled");
  };
}

}  // namespace kesto
