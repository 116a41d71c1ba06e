#pragma once
// The main frame window: an MDI area for the documents, the menus of the shell and the status bar.
// With the program's hosts it opens the one scene document with its canvas in a canvas frame; the main
// frame's message handlers reach that canvas through the link the window hands its model.

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "app/MainFrame.h"
#include "platform/CommandTarget.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QKeyEvent;
class QToolBar;

namespace kesto {

class CanvasWidget;
class CColorDlg;
class CChildFrame;
class ColorDlgWidget;
class ColorReturns;
class IColorReturnHost;
class PaletteStore;
class ChildFrameWidget;
class ProgramHosts;
class ProgramCanvasMenus;
class ProgramFontBar;
class ICanvasInput;
class PropertiesWindow;
class ProgramWindowKinds;
class ProgramSceneWindows;
class SceneSession;
class ChannelViewWindows;
class CTimelineDocCommands;
class CKestoStatusBar;
class KestoStatusBarWidget;
class MsgWarningDialogView;
class KeyRouter;
class FrameCloser;
class KeyboardLayouts;
class EnglishKeyboardSwitch;
struct MainToolbarSet;
struct LayoutWindowDescriptor;

class MainWindow : public QMainWindow, public MainFrameHost {
  Q_OBJECT
public:
  static constexpr int kNewCanvasCommand = 57600;
  // File > Read Message (keypad Enter): reads the message of the number typed on the keypad.
  static constexpr int kReadTypedMessageCommand = 33497;

  MainWindow();
  ~MainWindow() override;

  // The engine hooks the scene document and its canvas run on (not owned); without them a document
  // window shows no scene.
  void SetProgramHosts(ProgramHosts* hosts) { m_hosts = hosts; }

  // A document window for a message file, or for a new untitled scene when the path is empty. While
  // the scene document is open, a message file is read into it and New Canvas is refused.
  QMdiSubWindow* AddDocumentWindow(const QString& path);
  // The File menu's Open command; the document area.
  void ShowOpenCommand() { OpenFile(); }
  QMdiArea* DocumentArea() const { return m_mdi; }
  // The scene's windows (the properties window beside them is not one of them).
  int DocumentCount() const;
  QMdiSubWindow* ActiveDocument() const;
  // File > Save Animation: the canvas channel's animation to movie or image files.
  void SaveCanvasAnimation();
  void SetStatusText(const QString& text);

  // The open scene document with its canvas (null when none is open) and the canvas's windows.
  SceneSession* Session() const { return m_session.get(); }
  ChildFrameWidget* CanvasFrame() const { return m_canvasFrame; }
  // The operator's last answer to the closing "Save Changes?" question of the advanced mode.
  bool AdvancedSaveAnswer() const { return m_advancedSaveAnswer; }
  CanvasWidget* CanvasWindow() const { return m_canvasWindow; }
  // Closes the scene document and its canvas frame.
  void CloseSceneDocument();
  // File > Close: the changed scene is checked as at the program's close (Cancel keeps it open), then
  // the document closes. False when it stays open.
  bool CloseSceneDocumentChecked();
  // The properties window (made on the first command) and the window commands that bind it.
  PropertiesWindow* Properties() const { return m_properties.get(); }
  void OpenProperties();
  bool OnWindowCommand(int command);
  // The palette pages and the one modeless "Color Select" window, made with the main window and hidden
  // between uses; openers set its state before showing it.
  PaletteStore* Palettes() const { return m_palettes.get(); }
  ColorDlgWidget* ColorDialog() const { return m_colorDialog.get(); }
  CColorDlg* ColorDialogState() const { return m_colorState.get(); }
  // The "Font Selection" bar (made with the tool bars).
  ProgramFontBar* FontBar() const { return m_fontBar.get(); }
  void ShowColorDialog();
  ColorReturns* ColorReturnPaths() const { return m_colorReturns.get(); }
  // While the colour dialog's "Pic&k Up Color" is on, a left click or drag on the canvas hands the
  // colour under the mouse to the dialog and previews it; the canvas does not see those presses.
  void WatchCanvasForColourPick(CanvasWidget* canvas);

  // The frame model's side.
  void Attach(CMainFrame* frame) override;
  void SetStatusText(const std::string& text) override;
  void ShowSplashStatus(const std::string& text) override {
    if (m_splashStatus) m_splashStatus(text);
  }
  bool StartTimer(int id, int periodMs) override;
  void KillTimer(int id) override;
  void SetTitle(const std::string& title) override { setWindowTitle(QString::fromStdString(title)); }
  void SetSplashStatus(std::function<void(const std::string&)> status) { m_splashStatus = std::move(status); }
  CMainFrame* Model() const { return m_model; }
  const QTimer& TimecodeTimer() const { return m_timecodeTimer; }

  // The command layer: menus, accelerators and buttons post WM_COMMAND to it, and it routes them
  // along the active view, its child frame, the main frame.
  CommandRouter& Commands() { return m_commands; }
  // The owner-drawn status bar and the seven toolbars by window id (MainWindowBars.cpp).
  KestoStatusBarWidget* StatusBarWidget() const { return m_statusBar; }
  QToolBar* Toolbar(UINT id) const;
  // The modeless "Message Reading Error" box while it is open.
  MsgWarningDialogView* MessageWarningDialog() const { return m_messageWarning; }
  // Asks the chain for the state of every command action (menus do it when they open).
  void UpdateCommandActions();
  QAction* CommandAction(UINT id) const;

  // ---- keys and menus (MainWindowKeys.cpp) ----
  // The application's key filter (made with the window).
  KeyRouter* Keys() const { return m_keyRouter.get(); }
  // The application accelerator a key matches: the command of the window's action with that shortcut.
  std::optional<int> AcceleratorCommand(const QKeyEvent& key) const;
  // The "Toolbar" menu of the control bars; none in playout mode.
  std::unique_ptr<QMenu> MakeBarContextMenu();
  // The Window menu lists every visible document window, numbered on from its last window entry.
  void NumberWindowMenu();
  QMenu* WindowMenu() const { return m_windowMenu; }
  // The US-English layout for menu keys and its restore.
  bool SwitchToEnglishKeyboard(bool on);
  // A menu key on its US-English key: the accelerator with it, else the menu-bar menu of that mnemonic
  // (Alt alone); false when none has it.
  bool RunMenuKey(int usKey, Qt::KeyboardModifiers modifiers);
  // Runs the enabled menu command whose shortcut is the keypad key (/ * - + Enter, with their modifiers)
  // pressed on a widget of this window that does not take the key as text; false when none did.
  bool RunKeypadCommand(QWidget* target, const QKeyEvent& key);
  EnglishKeyboardSwitch* EnglishKeyboard() const { return m_english.get(); }
  // The keypad shortcuts from anywhere in the frame: keypad Enter reads the current message, a keypad
  // digit brings the canvas frame forward unless "NUMBERPAD ENTRY" is on.
  void OnFrameKeyDown(QWidget* target, int virtualKey, bool extended);
  // Reset Keyboard (33510): held keys released, NUM LOCK on; the count shown and logged.
  int ResetKeyboard();
  // The input language changed: the keyboard is reset and the canvas takes the focus.
  bool OnInputLanguageChange();

  // ---- operator tools and accessors (MainWindowTools.cpp) ----
  // The contact dialog (modal).
  void ShowMoreInfo();
  // The screen rectangles of a toolbar button's bar and of the button within it.
  std::optional<FrameAccessServices::ButtonPlace> ToolbarButtonPlace(UINT button) const;
  // The layout records: the tool windows' old records go, the main frame, the canvas frame and the
  // properties window are written (nothing in playout mode).
  void SaveWindowLayout();
  // The main frame at its stored placement, pulled into the screen's work area; false without one.
  bool RestoreMainFramePlacement();
  // A layout window: found by its view's kind (a dialog by its title) and brought to the front when it
  // is visible.
  QWidget* FindLayoutWindow(const LayoutWindowDescriptor& window) const;
  bool ActivateLayoutWindow(const LayoutWindowDescriptor& window);
  // The layout restore's view of a window (none: it does not exist; else whether it is shown), its
  // restore message (the stored placement on the document area), and F3/F8's activation.
  std::optional<bool> LayoutWindowState(const LayoutWindowDescriptor& window) const;
  void RestoreLayoutPlacement(const LayoutWindowDescriptor& window);
  // The canvas's relayout places its frame on the document area and loads its toolbars' saved layout.
  void InstallCanvasFrameHooks();
  bool ActivateViewFrame(const LayoutWindowDescriptor& window);
  // The descriptor whose window is the active document window, else the active window of its own.
  const LayoutWindowDescriptor* CurrentLayoutWindow(const std::vector<LayoutWindowDescriptor>& windows) const;
  // A tool window's default place on the screen, from the canvas frame and the status bar; none for a
  // window without a default.
  std::optional<QRect> DefaultToolPlacement(const std::string& name) const;
  // Playout mode's menus: Edit, View and Tools leave, Config keeps "&Preferences" and the two user
  // profile items; leaving puts every menu and item back. The time-line and key-frame windows hide.
  void ApplyPlayoutModeMenus(bool on);

  // ---- closing (MainWindowClose.cpp) ----
  // The frame's close in its steps; the version record, preferences and layout are written on the way.
  FrameCloser* Closer() const { return m_closer.get(); }
  void SaveVersionRecord();

signals:
  void closing();

protected:
  void closeEvent(QCloseEvent* event) override;
  bool CheckDelaysAndLoops();
  void showEvent(QShowEvent* event) override;

private:
  void BuildMenus();
  void BuildStatusBar();
  void BuildToolbars();
  void LinkBars();
  void SaveBars();
  void BuildCommandMenus();
  QAction* AddCommand(QMenu* menu, const QString& text, UINT id, const QKeySequence& key = {}, bool checkable = false);
  // A window toggle of the application, run at once through the chain; `alone` opens the window when no
  // application stands behind the window.
  QAction* AddWindowToggle(QMenu* menu, const QString& text, UINT id, std::function<void()> alone);
  void UpdateCommandActions(const QList<QAction*>& actions);
  std::vector<CCmdTarget*> CommandChain() const;
  void LinkCommands();
  void SetFullScreen(bool on);
  void OpenFile();
  QMdiSubWindow* AddPlaceholderWindow(const QString& path);
  QMdiSubWindow* OpenSceneDocument();
  void ReadIntoSceneDocument(const QString& path);
  void LinkModel();
  void InstallPropertiesWindow();
  bool IsPropertiesFrame(const QMdiSubWindow* window) const;
  void RemovePropertiesWindow();

  QMdiArea* m_mdi = nullptr;
  int m_untitled = 0;
  CMainFrame* m_model = nullptr;
  ProgramHosts* m_hosts = nullptr;
  std::unique_ptr<SceneSession> m_session;
  // The output channels' own windows ("&Display All Frame Buffers"), while a scene document is open.
  std::unique_ptr<ChannelViewWindows> m_channelViews;
  std::unique_ptr<PropertiesWindow> m_properties;
  std::unique_ptr<ProgramWindowKinds> m_windowKinds;
  std::unique_ptr<ProgramSceneWindows> m_sceneWindows;
  std::unique_ptr<PaletteStore> m_palettes;
  std::unique_ptr<CColorDlg> m_colorState;
  std::unique_ptr<ColorDlgWidget> m_colorDialog;
  std::unique_ptr<IColorReturnHost> m_colorHost;
  std::unique_ptr<ColorReturns> m_colorReturns;
  std::unique_ptr<ProgramFontBar> m_fontBar;
  std::unique_ptr<QObject> m_colourPicker;
  std::unique_ptr<CChildFrame> m_canvasFrameModel;
  ChildFrameWidget* m_canvasFrame = nullptr;
  CanvasWidget* m_canvasWindow = nullptr;
  // The canvas's mouse from its window (while a canvas is open).
  std::unique_ptr<ICanvasInput> m_canvasMouse;
  std::unique_ptr<ProgramCanvasMenus> m_canvasMenus;
  QTimer m_timecodeTimer;
  CommandRouter m_commands;
  std::unique_ptr<CTimelineDocCommands> m_documentCommands;
  std::vector<QAction*> m_commandActions;
  QToolBar* m_standardTools = nullptr;
  QToolBar* m_velmarTools = nullptr;
  QTimer m_commandUpdateTimer;
  std::function<void(const std::string&)> m_splashStatus;
  std::unique_ptr<CKestoStatusBar> m_ownStatusBar;  // until the frame's model is attached
  KestoStatusBarWidget* m_statusBar = nullptr;
  std::unique_ptr<MainToolbarSet> m_toolbars;
  MsgWarningDialogView* m_messageWarning = nullptr;
  void InstallKeyRouter();
  void InstallCloser();
  void LinkOperatorTools();
  bool CloseFrameWindow();
  std::unique_ptr<FrameCloser> m_closer;
  bool m_frameClosed = false;
  bool m_placementRestored = false;
  std::vector<QAction*> m_playoutConfig;
  bool m_advancedSaveAnswer = false;
  std::unique_ptr<KeyRouter> m_keyRouter;
  std::unique_ptr<KeyboardLayouts> m_layouts;
  std::unique_ptr<EnglishKeyboardSwitch> m_english;
  QMenu* m_windowMenu = nullptr;
  std::vector<QAction*> m_windowEntries;
};

}  // namespace kesto
