#pragma once
// The one application object: brings the system up in a fixed order, runs the message loop through
// the user-interface shell and takes the system down again, writing "KestoStatus" "Exit" = 1.
// Subsystems that join later plug their start-up and shut-down work into StartupServices; a step
// whose service is not there is skipped with a log line.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/AboutBox.h"
#include "app/AppShell.h"
#include "app/ClientWatch.h"
#include "app/CommandLine.h"
#include "app/FileTypes.h"
#include "app/InstanceLock.h"
#include "app/KestoServer.h"
#include "app/LayoutWindows.h"
#include "app/Logger.h"
#include "app/MainFrame.h"
#include "app/MessageBoxes.h"
#include "app/Preferences.h"
#include "app/SceneWindows.h"
#include "app/TimeUpdateList.h"
#include "app/WindowCommands.h"

namespace kesto {

struct StartupServices {
  std::function<void(const std::string& path)> loadPlugin;  // every file of the "Plugins" folder
  std::function<void()> initMacros;
  std::function<void()> setupBoards;
  std::function<void()> searchClipDevices;
  std::function<void()> startSqueezeQuickKeys;  // once the first document's channels exist
  std::function<void()> startZeltrin;
  std::function<void()> stopZeltrin;  // closes the Zeltrin connections at exit
  std::function<void()> openBrowser;  // set when the browser exists
  // Registers the default asset data source "Browser"; false with the error text and the database file.
  std::function<bool(std::string* error, std::string* file)> registerBrowserDataSource;
  std::function<void()> openProperties;
  std::function<void()> showColorDialog;  // the main window's modeless "Color Select"
  // Closes the open documents (their channels stop) before the main frame goes.
  std::function<void()> closeDocuments;
  // Shut-down work, each run in its own guard.
  std::function<void()> shutdownClipDevices;
  std::function<void()> shutdownScriptEngine;
  std::function<void()> releasePlugins;
  std::function<void()> stopChannels;
  std::function<void()> releaseQuickTime;
  std::function<void()> deleteCustomProperties;
  std::function<void()> deleteRichEdit;
  std::function<void()> freeLibrary;
  std::function<void()> deleteRegisteredObjects;
  std::function<void()> releaseFont;
  std::function<void(bool withIcon, bool withDde)> registerFileTypes;  // set with the document manager
  std::function<void()> revokeAutomation;
  std::function<void()> deleteLayoutWindows;
  // Crash stops besides the shut-down ones.
  std::function<void()> deleteBoardMemoryManager;
  // The channel manager's frame rate; none without a channel manager.
  std::function<std::optional<float>()> channelFrameRate;
  // The active document's canvas takes the frame (and its channel's transport with it); none without
  // a canvas view, else the channel's result.
  std::function<std::optional<LRESULT>(bool playing, int frame)> frameToCanvas;
  std::function<void()> releaseMorventFonts;  // frees the Morvent font set at exit
};

struct WindowOpenFlags {
  bool canvases = true;
  bool browser = false;
  bool sceneGraph = false;
  bool sceneTree = false;
  bool properties = true;
  bool keyFrameGraph = false;
  bool timeLine = false;
  bool playlist = false;
};

constexpr int kOfflineModel = 99;
constexpr int kFirstPluginCommand = 33338;
constexpr int kLastPluginCommand = 33437;
constexpr const char* kStatusSection = "KestoStatus";
constexpr const char* kSettingsSection = "Settings";

class CPlayListDialog;
class CClipFileView;
class AutomationSocket;
class IDispatch;
class CPrimitive;

// What the application asks of the loaded plug-ins and the automation objects; the program's plug-in
// layer fills them in. A missing function answers as a program without plug-ins.
struct PluginUiServices {
  // Whether the interactive-TV engine plug-in has connected.
  std::function<bool()> itvEngineLoaded;
  // Whether a plug-in is being initialised now.
  std::function<bool()> pluginBeingInitialised;
  // Registers a menu item for the plug-in being initialised under the command id; false when refused.
  std::function<bool(const std::string& menuPath, const std::string& itemText, const std::string& method, UINT command)>
      registerMenuItem;
  // The plug-in that owns the command runs its item; false when none owns it.
  std::function<bool(UINT command)> runMenuCommand;
  // A canvas input event offered to the loaded plug-ins in list order; true once one takes it.
  std::function<bool(UINT event, UINT flags, POINT point)> offerInput;
  // How many plug-ins are loaded.
  std::function<size_t()> pluginCount;
  // An object type with an event handler of the plug-in being initialised; the registered-object
  // manager's answer.
  std::function<int32_t(const std::string& type, uint16_t event, const std::string& method)> registerObjectType;
  // An event of an element of a registered type handed to the handlers the manager knows for it.
  std::function<void(uint16_t event, const std::string& type, CPrimitive* element)> fireObjectEvent;
  std::function<void(uint16_t event, const std::string& type, const std::string& property, CPrimitive* element)>
      fireObjectPropertyEvent;
  // The plug-ins change the items of a popup menu (the window system's menu) before it opens.
  std::function<bool(const std::string& title, void* menu)> filterMenuPopup;
  // The main frame's status bar redraws all its panes; false without one.
  std::function<bool()> refreshStatusBar;
  // Serves the remote objects on the automation socket once it is open (member calls, events); what
  // it answers lives until the socket closes.
  std::function<std::shared_ptr<void>(AutomationSocket& socket)> serveRemoteObjects;
};
class CAcceleratorManager;
class CStyleDoc;

// What the operator tools ask of the windows; a missing function does nothing (a dialog: Cancel).
struct OperatorToolServices {
  std::function<void()> runComposePassword;  // the compose password dialog, setting a new password
  // The accelerator editor over a copy of the table; true on OK, the edited table applied.
  std::function<bool()> editShortcutKeys;
  std::function<std::optional<bool>()> canvasMultiView;  // none without a canvas view
  std::function<void()> toggleCanvasMultiView;  // switched, laid out again and repainted
  std::function<void()> showMoreInfo;
  // The first playlist view's frame activated and its Stop button's click posted.
  std::function<void()> postPlaylistStop;
  // The playlist documents asked to save and closed; false when one refused.
  std::function<bool()> closePlaylistDocuments;
  std::function<void(const std::string& text)> showError;
  // The About box: the KEIFlets it lists, and its window run modally over the prepared model.
  std::function<std::vector<AboutKeiFlet>()> aboutKeiFlets;
  std::function<void(CAboutDlg& dialog)> runAbout;
  // The window of a layout descriptor brought to the front; false when it is not there or not visible.
  std::function<bool(const LayoutWindowDescriptor& window)> activateLayoutWindow;
  // The window of a layout descriptor: none when it does not exist, else whether it is visible.
  std::function<std::optional<bool>(const LayoutWindowDescriptor& window)> layoutWindowState;
  // The window's restore message (1198): its stored placement applied.
  std::function<void(const LayoutWindowDescriptor& window)> restoreLayoutPlacement;
  // The frame of the descriptor's first view activated (shown) and the view focused; false without one.
  std::function<bool(const LayoutWindowDescriptor& window)> activateViewFrame;
  // The layout window the operator works in now (the active document window, else the active window of
  // its own), among the descriptors; null when it is none of them.
  std::function<const LayoutWindowDescriptor*(const std::vector<LayoutWindowDescriptor>& windows)> currentLayoutWindow;
};
constexpr UINT kActivateSceneGraphCommand = 33273;  // F3
constexpr UINT kActivateSceneTreeCommand = 41141;   // F8
constexpr UINT kShowCurrentPaneCommand = 33490;     // F4
constexpr UINT kEnableLoggerCommand = 41135;
constexpr UINT kComposePasswordCommand = 41121;
constexpr UINT kShortcutKeysCommand = 33518;
constexpr UINT kMultiViewCommand = 41026;
constexpr UINT kMoreInfoCommand = 33517;
constexpr UINT kResetKeyboardCommand = 33510;
constexpr const char* kEditionWord = "Studio";

class CKestoApp {
public:
  // `args` are the arguments after the program name; `programPath` the running program file
  // (found from the process when empty).
  CKestoApp(AppShell* shell, std::vector<std::string> args, std::string programPath = {});
  virtual ~CKestoApp();
  CKestoApp(const CKestoApp&) = delete;
  CKestoApp& operator=(const CKestoApp&) = delete;

  bool InitInstance();
  // The process's exit status when InitInstance answered false: 0 after a registration switch was
  // carried out, 1 when start-up failed (another copy runs, the named file cannot be opened, ...).
  int StartupExitCode() const { return m_startupExitCode; }
  // The line start-up prints once the program is up: where its settings, logs and messages are, and
  // the telnet address and the automation socket when they are open.
  std::string ReadyLine() const;
  int Run();
  int ExitInstance();

  bool HandleRegistrationSwitches();
  bool IsAnotherInstanceRunning();
  void SearchPlugins();
  void ShowStatus(const std::string& text);
  // The "Enable Logger" command: both switches together.
  void ToggleLogging();

  bool IsOfflineModel() const { return m_hardwareModel == kOfflineModel; }
  int GetHardwareModel() const { return m_hardwareModel; }
  bool IsHardwarePresent() const { return m_hardwarePresent; }
  std::string GetProgramFolder() const { return m_programFolder; }
  void GetVersionNumbers(int& major, int& minor, int& build) const;
  // The version block's file version ("Server " in front in server mode) and comments texts, e.g.
  // "Version 0.1" and "Build 692".
  void GetVersionStrings(std::string& fileVersion, std::string& comments) const;

  // A warning the operator must see whether or not logging is on (refused peers): the log at the error
  // level when it is on, the standard error stream always.
  void Warn(const std::string& text, const char* category);
  bool IsLogging() const { return m_logging; }
  CLogger& GetLogger() { return m_logger; }
  CPreferences* GetPreferences() { return m_mainFrame ? m_mainFrame->GetPreferences() : nullptr; }
  CMainFrame* GetMainFrame() { return m_mainFrame.get(); }
  // The main frame's window has gone: its model follows.
  void CloseMainFrame();
  // The playlist window of the first open playlist, or none (the program's playlist part answers).
  CPlayListDialog* GetPlayListDialog() const { return playListDialog ? playListDialog() : nullptr; }
  std::function<CPlayListDialog*()> playListDialog;
  // The first view of the open clip-control document, or none (the program's clip panel part answers).
  CClipFileView* GetClipFileView() const { return clipFileView ? clipFileView() : nullptr; }
  std::function<CClipFileView*()> clipFileView;

  // The windows that show the current frame.
  void RegisterTimeWindow(ReceiverId window, int* frame = nullptr, float* rate = nullptr);
  void UnregisterTimeWindow(ReceiverId window);
  LRESULT UpdateTimeDisplay(ReceiverId source, int frame, bool playing, bool toCanvas);
  void NotifyTimeWindows(ReceiverId source, void* data);
  // The channel manager's frame rate changed: every registered time window hears it.
  void BroadcastFrameRate(float rate) { m_timeList.NotifyFrameRate(rate); }
  int GetCurrentFrame() const { return m_timeList.CurrentFrame(); }
  const TimeUpdateList& TimeWindows() const { return m_timeList; }
  void SetSceneWindows(SceneWindows* windows) { m_sceneWindows = windows; }
  void HideSceneWindows(bool hide);
  void ShowTimelineWindow(bool show, bool updateOnly);
  void ShowSceneGraphWindow(bool show);
  bool IsPlayoutMode() const { return m_mainFrame ? m_mainFrame->IsPlayoutMode() : m_playoutMode; }
  StartupServices& Services() { return m_services; }
  const WindowOpenFlags& GetWindowFlags() const { return m_windows; }

  // ---- window commands (WindowCommands.cpp) ----
  // The program's windows the toggles show, hide and make (not owned; null: the flags alone change).
  void SetWindowKinds(IWindowKinds* kinds) { m_windowKinds = kinds; }
  // Canvases (32926): the flag inverted, the first canvas frame shown or hidden.
  void OnWindowCanvases();
  // Scene Graph (32934), Time Line (32891), Scene Tree (32950), Keyframe Graph (32915): each inverts its
  // flag and shows or hides its windows, making one when there is none (ToggleViewKind). In automation's
  // user interface the scene graph and the time line follow each other.
  void OnWindowSceneGraph();
  void OnWindowTimeLine();
  void OnWindowSceneTree();
  void OnWindowKeyFrameGraph();
  // Properties (32935): the flag inverted, the properties frames shown or hidden, or a new properties
  // document opened on the active scene.
  void OnWindowProperties();
  void ToggleViewKind(WindowKind kind);
  // Browsers (32925): the flag inverted, every browser frame shown or hidden, a first browser opened.
  void OnWindowBrowsers();
  // Template Update (33249, Alt+T): its frames shown, or one made (a new document without a scene).
  void OnWindowTemplateUpdate();
  // Clip Control Panel (33160): the open clip documents closed, a new one opened.
  void OnWindowClipControl();
  // ITV Event (33337): the open interactive-TV window shown, else a new one through its template.
  void OnWindowItvEvent();
  // Show Basic Windows Only (33237): the windows the basic-window preferences do not keep hidden or
  // shown again; the open flags then follow the preferences.
  void OnShowBasicWindowsOnly();
  BasicWindowKeeps GetBasicWindowKeeps();
  // New (57600, Ctrl+N) and File New Canvas (32902): an empty scene on the current channel of the open
  // scene document, or a new canvas document with the windows whose flags are set.
  void NewCanvas();
  // New Canvas (32874, the toolbar): the open scene cleared, else as NewCanvas.
  void OnNewCanvasButton();
  // File New Browser (32903); File New Playlist (32933) and Tools Playlist (32886).
  void OnFileNewBrowser();
  void OnFileNewPlaylist();
  const CommandLineInfo& GetCommandLineInfo() const { return m_commandLine; }

  bool IsFirstRun() const { return m_firstRun; }
  bool IsServerMode() const { return m_serverMode; }
  // The start-up splash screen is showing (from its creation until start-up closes it).
  bool IsSplashUp() const { return m_splash; }
  bool IsAutomationUI() const { return m_automationUI; }
  bool IsAutomatedClient() const { return m_automatedClient; }
  // The embedded mode's display flags: the program was started by an automation client ("-Embedding")
  // that is still there, its interface is hidden for the client, and the start-up has laid the main
  // window out for it (cleared on close). The object strip and the template bar follow them.
  struct EmbeddedDisplay {
    bool embedded = false;
    bool interfaceHidden = false;
    bool interfacePlaced = false;
  };
  EmbeddedDisplay GetEmbeddedDisplay() const { return {m_embedded, m_automationUI.load(), m_interfacePlaced}; }
  bool IsBasicWindowsOnly() const { return m_basicWindowsOnly; }
  bool IsNetworkStarted() const { return m_networkStarted; }
  bool HasUIThread() const { return m_uiThread != std::thread::id(); }
  std::thread::id GetUIThreadId() const { return m_uiThread; }
  uint32_t GetXYViewAdjust() const { return m_xyViewAdjust; }
  int GetNextPluginCommand() const { return m_nextPluginCommand; }

  // ---- operator tools (OperatorTools.cpp) ----
  OperatorToolServices& ToolServices() { return m_tools; }
  // The program's keyboard shortcuts (AcceleratorManager.cpp), made empty on first use.
  CAcceleratorManager& Accelerators();
  // The properties document (the properties window's), also without an open scene document; none without it.
  CStyleDoc* GetStyleDoc() const { return m_styleDoc; }
  void SetStyleDoc(CStyleDoc* doc) { m_styleDoc = doc; }
  // The playlist's Stop pressed; with close the playlist documents are closed when they may be saved
  // (1), else 0.
  int StopPlaylist(bool close);
  // Starts an outside program (never through a shell). The show command has no meaning for a program
  // started here and is not passed on. See kesto::RunProgram for the result.
  int RunProgram(const std::string& commandLine, int showCommand, int waitMs);
  // The product version as a number, read once (a failed read, 0, is tried again).
  double GetVersion();
  // The layout windows (registered at start-up) and the one of a name, in any case, brought to the front.
  void RegisterLayoutWindows();
  const std::vector<LayoutWindowDescriptor>& LayoutWindows() const { return m_layoutWindows; }
  bool ActivateLayoutWindow(const std::string& name);
  // The open windows brought in line with the saved layout (after a user profile is loaded): each
  // layout window opened, closed and placed as its record says, the browsers to the saved count.
  void RestoreWindowLayout();
  // F4: the main frame shows its pane for the window in front (the window's stored placement applied,
  // the window shown) and that window's frame is activated; false when the window in front is none of
  // the layout windows.
  bool ShowCurrentPane();
  // About (57664, 32811): the box with the title, folder, version and KEIFlets.
  void OnAbout();

  // ---- automation server and plug-in services (KestoAppServer.cpp) ----
  PluginUiServices& PluginServices() { return m_pluginUi; }
  // The root-object maker is installed on the user-interface thread while the automation server's thread
  // may already make root objects for its clients: both go through this lock.
  void SetRootObjectMaker(std::function<IDispatch*()> make);
  IDispatch* NewRootObject();
  // The automation server's socket (server mode); false with the reason logged.
  bool StartAutomationServer(const std::string& socketPath);
  void StopAutomationServer();
  // The remote objects served on the open socket (once the program's services are installed).
  void ServeRemoteObjects();
  AutomationSocket* GetAutomationSocket() const { return m_serverSocket.get(); }
  CKestoServer* GetServer() const { return m_server.load(); }
  void SetServer(CKestoServer* server) { m_server = server; }
  void SetAutomationUI(bool on) { m_automationUI = on; }
  // The client that drives the program: watched until it ends, when the program closes (message
  // 1238). A second call while a client is watched does nothing.
  void SetAutomatedClient(pid_t client);
  pid_t GetAutomatedClient() const {
    if (m_clientConnection.load() != 0) return m_clientConnectionPid.load();
    return m_clientWatch.IsWatching() ? m_clientWatch.Client() : 0;
  }
  // The client that drives the program is the connection itself: when it ends, the program closes as
  // for a client that went away. A second call while a client is watched does nothing.
  void SetAutomatedClientConnection(uint64_t connection, pid_t peer);
  bool IsHandledByPlugins(UINT event, UINT flags, POINT point);
  // A plug-in's menu item under the next plug-in command id: 0, or −1 when the plug-in refuses it (0
  // without a plug-in being initialised, and nothing registered).
  int RegisterPluginMenuItem(const std::string& menuPath, const std::string& itemText, const std::string& method);
  // The plug-in command range 33338 to 33437: the first plug-in that owns the command runs it.
  bool OnPluginCommand(UINT command);
  int32_t RegisterObjectType(const std::string& type, uint16_t event, const std::string& method);
  int FireObjectEvent(uint16_t event, const std::string& type, CPrimitive* element);
  int FireObjectPropertyEvent(uint16_t event, const std::string& type, const std::string& property, CPrimitive* element);
  int RefreshStatusBar();
  // Every popup menu of the main frame before it opens: the plug-ins may change its items (nothing
  // without plug-ins). False.
  bool FilterMenuPopup(const std::string& title, void* menu);

  // ---- documents and file types (KestoAppDocuments.cpp) ----
  // The readers the file types go to; the program's parts fill them in.
  FileOpenServices& FileServices() { return m_fileServices; }
  // The class library's entry for opening a file (command line, recent files, drag and drop).
  OpenResult OpenDocumentFile(const std::string& path) { return OpenFileByType(path, false); }
  OpenResult OpenFileByType(const std::string& path, bool hold);
  CKestoDocManager& GetDocManager() { return m_docManager; }
  // File Open (57601): the prompt, then the chosen file by its type.
  void OnFileOpen();
  void RegisterFileTypes(bool icon, bool keepDde);
  bool IsProcessingShellCommand() const { return m_processingShellCommand; }
  // The scene documents' lookups; each none when there is no such document.
  std::function<void*()> activeSceneDoc;
  void* GetActiveSceneDoc() const { return activeSceneDoc ? activeSceneDoc() : nullptr; }
  // Whether a macro runs or automation drives the frame (the quiet result of OpenFileByType).
  std::function<bool()> macroRunning;
  std::function<bool()> automationDrives;

  // ---- message boxes (KestoAppDocuments.cpp) ----
  // The process-wide box path (the program's prompt).
  MessageBoxPath& MessageBoxes() { return GetMessageBoxPath(); }
  int DoMessageBox(const std::string& text, unsigned style, unsigned helpId = 0) {
    return GetMessageBoxPath().DoMessageBox(text, style, helpId);
  }
  void SetModalSuppressor(bool on);
  int GetModalSuppressorState() const;
  void UnloadModalSuppressor();
  const std::vector<std::string>& GetDocTemplates() const { return m_docTemplates; }

private:
  void Log(const std::string& text, const char* category = "Main", int level = kLogRoutine);
  void Skipped(const char* what);
  void RegisterBrowserDataSource();
  bool CreateRegistryRoot();
  void SetProcessPriority();
  void FindProgramFolder();
  void ApplyLoggingSwitch();
  void InstallCrashHandler();
  bool CreateMainFrame();
  void RegisterDocTemplates();
  void ReopenWindows();
  bool ProcessShellCommand();

  AppShell* m_shell;
  std::vector<std::string> m_args;
  std::string m_upperLine;  // the command line, upper-cased, for the switch tests
  std::string m_programPath;
  std::string m_programFolder;
  CommandLineInfo m_commandLine;
  StartupServices m_services;
  CLogger m_logger;
  bool m_logging = false;
  std::unique_ptr<CMainFrame> m_mainFrame;
  TimeUpdateList m_timeList;
  SceneWindows* m_sceneWindows = nullptr;
  unsigned long m_uiPthread = 0;
  InstanceLock m_instanceLock;
  WindowOpenFlags m_windows;
  std::vector<std::string> m_docTemplates;
  std::string m_priority;
  std::string m_priorityError;
  int m_hardwareModel = kOfflineModel;
  bool m_hardwarePresent = false;
  bool m_firstRun = false;
  bool m_serverMode = false;
  std::atomic<bool> m_automationUI{false};
  bool m_automatedClient = false;
  bool m_embedded = false;
  bool m_interfacePlaced = false;
  bool m_playoutMode = false;
  bool m_basicWindowsOnly = true;
  bool m_processingShellCommand = false;
  bool m_macrosAvailable = false;
  bool m_networkStarted = false;
  bool m_splash = false;
  int m_startupExitCode = 1;
  uint64_t m_settingsFailuresAtStart = 0;  // settings writes that had failed when start-up ended
  int m_nextPluginCommand = kFirstPluginCommand;
  std::thread::id m_uiThread;
  uint32_t m_xyViewAdjust = 0;
  void* m_taviskReady = nullptr;
  int m_major = 0, m_minor = 0, m_build = 692;
  FileOpenServices m_fileServices;
  CKestoDocManager m_docManager;
  void InstallShellCommands();
  void InstallOperatorTools();
  void InstallWindowCommands();
  void OpenNewCanvasDocument();
  void UpdateViewKind(WindowKind kind, CCmdUI* cmd);
  void SyncWindowFlag(WindowKind kind);
  IWindowKinds* m_windowKinds = nullptr;
  OperatorToolServices m_tools;
  std::unique_ptr<CAcceleratorManager> m_accelerators;
  CStyleDoc* m_styleDoc = nullptr;
  double m_productVersion = 0.0;
  std::vector<LayoutWindowDescriptor> m_layoutWindows;
  PluginUiServices m_pluginUi;
  std::mutex m_rootObjectLock;
  std::function<IDispatch*()> m_rootObjectMaker;  // a new root object for an outside client, one reference
  std::atomic<CKestoServer*> m_server{nullptr};
  std::unique_ptr<AutomationSocket> m_serverSocket;
  std::unique_ptr<IKestoServerApp> m_serverSide;
  std::shared_ptr<void> m_remoteObjects;
  ClientWatch m_clientWatch;
  std::atomic<uint64_t> m_clientConnection{0};
  std::atomic<pid_t> m_clientConnectionPid{0};
  void OnAutomatedClientGone();
  std::atomic<ReceiverId> m_frameReceiver{0};
};

// The running application object, or null outside its life.
CKestoApp* GetKestoApp();

}  // namespace kesto
