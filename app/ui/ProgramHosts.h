#pragma once
// The program's side of the hooks the engine folders declare: what the scene document, the channels,
// the channel manager and the canvas ask of the application and its main frame. Each answer looks the
// running application (GetKestoApp) and its main frame up afresh, so a hook called before start-up or
// after the main frame has gone gives the answer of a machine without a main frame.
//
// ProgramHosts installs the process-wide ones (the channels' main frame, the canvas's main window and
// view host) for its life; the document and its channel manager take DocumentHost.

#include <map>
#include <mutex>
#include <optional>
#include <atomic>
#include <functional>
#include <string>

#include "effects/ChannelCuts.h"
#include "boards/leitch/LeitchBoards.h"
#include "boards/zirn/ZirnBoardDiscovery.h"
#include "boards/zirn/ZirnLibrary.h"
#include "canvas/FBView.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDocHost.h"
#include "document/MsgStatusDlgBar.h"
#include "app/ui/SceneObjectServices.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "playout/ChannelHooks.h"
#include "playout/FrameBufferMgrHooks.h"
#include "app/ui/PlaybackEventHost.h"
#include "app/ui/ProgramGpi.h"
#include "app/ui/ProgramVideoCapture.h"
#include "app/ui/ProgramVideoRegionHost.h"
#include "app/ui/ProgramCanvasInsertHost.h"

namespace kesto {

class ChannelViewWindows;

class CKestoApp;
class CMainFrame;
class CTimelineDoc;

// The channels' main frame: its receiver on the hub, the canvas resolution, the asset folders.
class ProgramChannelMainFrame : public IChannelMainFrame {
public:
  ReceiverId Receiver() const override;
  bool GetCanvasResolution(SceneRaster* raster) const override;
  std::string GetAssetDirectory(const std::string& type) const override;
  IGpiManager* GetGpiManager() const override;
  void ForgetCuedClip() override;
  bool LoadChannelResolution(int32_t channel) override;
  // The caption changed: the channel's preview column goes through the main frame's channel status.
  void RefreshChannelStatus(const CFrameBuffer& channel) override;
  // "OSG SEND CANVAS" (on when the setting is missing).
  bool GetOsgSendCanvas() const override;
  // While a controller's read takes its message to air.
  bool IsReadWithTake() const override;
  bool ShowsStreamError(int32_t channel) const override;
  bool ReportStreamError(int32_t code, int32_t channel) override;
  void ShowSplashStatus(const std::string& text) override;
};

// The canvas classes' main window: the video format and lock of the preferences, the status bar.
class ProgramCanvasMainFrame : public ICanvasMainFrame {
public:
  bool GetFullSceneAntialias() const override;
  bool GetLockCanvas() const override;
  VideoFormat GetVideoFormat() const override;
  void SetStatusText(const std::string& text) override;
  // Whether the bars' layout of that name was saved (the canvas frame's, "ChildToolBar", at the close).
  bool LoadBarDockState(const std::string& name) override;
  // The prompts of the property namespaces' commands (ProgramCustomPropertyCommands.cpp).
  std::string GetMessageString(UINT id) const override;
};

// The canvas views' application: the active scene document, splash, time display, preferences.
class ProgramCanvasViewHost : public ICanvasViewHost {
public:
  // The one open scene document (set by the main window while it is open).
  void SetSceneDocument(CTimelineDoc* document) { m_document.store(document); }

  // Also asked on the play threads, by the pictures a channel draws.
  CTimelineDoc* GetActiveSceneDoc() override { return m_document.load(); }
  bool IsSplashUp() const override;
  // The canvas checks a tool-bar button of its own state (the default background, the character generator
  // mode); the main window's update pass shows that state on a button that has no update handler.
  void CheckToolbarButton(UINT command, bool checked) override { m_checkedButtons[command] = checked; }
  std::optional<bool> ToolbarButtonChecked(UINT command) const {
    auto found = m_checkedButtons.find(command);
    return found != m_checkedButtons.end() ? std::optional<bool>(found->second) : std::nullopt;
  }
  void ShowSplashStatus(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  // The clock/timer page, when it is made already.
  void* GetClockTimerDialog() override;
  void ShowClipInPanel(CPrimitive* clip) override;
  void ClipTimingChanged(CNode& node) override;
  void PrepareClipNode(CNode& node) override;
  bool HasMainFrame() const override;
  bool GetFullScreen2Mode() const override;
  int32_t GetCursorShape() const override;
  void SetTextCursorType(int32_t type) override;
  int32_t GetPreviewCloneChoice() const override;
  bool RunCutEffectDialog(CFrameBuffer& channel, std::function<void()> store) override;
  // The macro subsystem as the canvas views see it (set while the program's macros are up).
  void SetMacros(ICanvasMacros* macros) { m_macros = macros; }
  ICanvasMacros* GetMacros() override { return m_macros; }
  // The loaded plug-ins with OnCommand, in list order, for the command about to run (ProgramCommandPlugins.cpp).
  std::vector<ICanvasCommandPlugin*> GetCommandPlugins() override;
  // The first open playlist's current wait (ProgramPlaylist.cpp).
  IPlaylistWait* GetPlaylistWait() override;

  // The mouse modes are the main frame's: the tool mode is the edit mode its commands 32928 to 32931
  // chose, the current mode the one the canvas sets while the mouse hovers (it also picks the cursor).
  int32_t GetToolMode() const override;
  // The application's loaded plug-ins take the canvas's mouse first.
  bool IsHandledByPlugins(UINT message, UINT flags, POINT point) override;
  int32_t GetCurrentMode() const override;
  void SetCurrentMode(int32_t mode) override;
  bool IsColourPickMode() const override;
  void SetStatusText(const std::string& text) override;
  // The canvas's status line: message 0x8001 to the main frame's receiver on the hub.
  void SendStatusLine(const std::string& text) override;
  void ShowRowShiftLock(bool locked) override;
  bool IsOverstrike() const override;
  void SetOverstrike(bool on) override;
  bool IsPlayoutMode() const override;
  // The node's play-out lock level (its edit level; the "Play Out Mode" commands set it).
  int32_t GetPlayoutLevel(const CNode* node) const override;
  // The row and tab dialogs of the canvas's Row/Tab Properties commands, over the main window.
  bool RunRowDialog(C2DRowDialog& dialog) override;
  bool RunTabDialog(C2DTabDialog& dialog) override;
  // A clock's font or effects changed: the clock/timer page applies the document's style to it.
  void ApplyStyleToClock(CWindow2D& window) override;
  // The squeeze dialog posts its edits to the active canvas.
  void ShowSqueezeDialog() override;
  // The canvas closes: the Zirn panel lets its page-locked memory go.
  void ReleaseZirnPanelMemory() override;
  // The shared numeric entry dialog over the main window.
  bool RunNumericEntry(const std::string& title, int32_t minimum, int32_t maximum, int32_t* value) override;
  // The Apps key and Shift+F10: the canvas's right-button menu at the point (ProgramCanvasMenus.cpp).
  void OpenContextMenu(POINT point) override;
  void UpdateTimeDisplay(CMfcglView* view, int32_t frame, bool playing) override;
  // The canvas joins the application's time display: a frame set in the timeline, the key-frame graph or
  // a transport bar reaches it.
  void RegisterTimeWindow(CMfcglView* view) override;
  void UnregisterTimeWindow(CMfcglView* view) override;
  // The transition and playout pages read the scene again; the playout page chooses the canvas's
  // current scene (ProgramScenePages.cpp).
  void RefreshPropertyPage() override;
  void SelectPlayoutScene(CSceneGraph* scene) override;
  // The canvas window's frame and focus, as the main window shows them (set while a canvas is open).
  void SetCanvasWindowHooks(std::function<void()> activate, std::function<void()> focus, std::function<bool()> hasFocus) {
    m_activateCanvas = std::move(activate);
    m_focusCanvas = std::move(focus);
    m_canvasHasFocus = std::move(hasFocus);
  }
  void ActivateCanvasFrame() override {
    if (m_activateCanvas) m_activateCanvas();
  }
  void SetCanvasFocus() override {
    if (m_focusCanvas) m_focusCanvas();
  }
  bool CanvasHasFocus() const override { return !m_canvasHasFocus || m_canvasHasFocus(); }
  // NUM LOCK as the main window's key router last saw it (set while a canvas is open; on without one).
  void SetNumLockState(std::function<bool()> numLock) { m_numLock = std::move(numLock); }
  bool IsNumLockOn() const override { return !m_numLock || m_numLock(); }
  // The canvas's Stop stops the audio clip device.
  void StopAudioDevice() override;
  // The font bar's gradient list, as the main window holds it (set while a canvas is open).
  using GradientSource = std::function<bool(bool face, int32_t number, AnchorInformation*, int32_t*)>;
  void SetGradientSource(GradientSource source) { m_gradients = std::move(source); }
  // The properties window's surface page, when it is the page shown (set while a canvas is open).
  using SurfacePickTarget = std::function<bool(CPrimitive* element, int32_t surface)>;
  void SetSurfacePickTarget(SurfacePickTarget target) { m_surfacePicks = std::move(target); }
  bool TakeSurfacePick(CPrimitive* element, int32_t surface) override {
    return m_surfacePicks && m_surfacePicks(element, surface);
  }
  bool GetFontBarGradient(bool face, int32_t number, AnchorInformation* anchors, int32_t* drawingCase) override {
    return m_gradients && m_gradients(face, number, anchors, drawingCase);
  }
  // The canvas's text entry and keys (ProgramCanvasTextHost.cpp): the translation pane, the keypad's
  // read (message 1125), the input method's language, the 2D-frames button.
  void ShowTranslationPane(bool on) override;
  void PostReadTypedNumber() override;
  std::string GetKeyboardLanguage() const override;
  // The canvas's "IME Input" window (CIMEDialog), hidden until a Japanese or Chinese composition.
  void* CreateImeWindow(CMfcglView* view) override;
  void* PrepareImeEdit(void* window) override;
  void DestroyImeWindow(void* window) override;
  void SetImeText(void* edit, const std::u16string& text) override;
  void FeedImeText(void* window, bool hide) override;
  void ClearImeText(void* window) override;
  bool SetToolbarButtonImage(UINT command, int32_t image) override;
  // The Alt-key table of the platform's key table.
  UINT MapCharToKeyCode(UINT ch) const override;
  int32_t GetAltKeyCode(int32_t key) const override;
  void ShowColouredStatus(const std::string& text, COLORREF colour) override;
  // The application's own commands the canvas hands it: the clip control panel (33160) and the template
  // bar's refresh (1420).
  bool RouteToApplication(UINT id, int code, CCmdUI* cmd) override;
  // After a document update: the clock/timer page's list when asked (the properties window and its message
  // page follow the document's hints themselves, as its views).
  void ShowStyleObject(CTimelineDoc* document, CNode* node, bool refreshClockList) override;
  // The "2D Text Template" bar (ProgramTemplateBar.cpp).
  void UpdateTemplateBarStyle(const LOGFONTA& font, const EFFPAR* effects) override;
  bool IsTemplateBarVisible() const override;
  void HideTemplateBar() override;
  // The application's automation flags and the automation server's clients (ProgramCanvasEvents.cpp).
  bool IsAutomationUi() const override;
  // The picture of a character of the document style's RGB bitmap font (ProgramCanvasRgbFont.cpp).
  std::string RgbCharacterFile(CTimelineDoc* document, uint32_t code, bool* hasFont) override;
  bool IsDrivenByAutomationClient() const override;
  bool HasServerEventConnection() const override;
  HRESULT FireServerEvent(int32_t dispid, const std::vector<int32_t>& args) override;

private:
  std::function<void()> m_activateCanvas;
  std::function<void()> m_focusCanvas;
  std::function<bool()> m_canvasHasFocus;
  std::function<bool()> m_numLock;
  GradientSource m_gradients;
  SurfacePickTarget m_surfacePicks;
  std::atomic<CTimelineDoc*> m_document{nullptr};
  ICanvasMacros* m_macros = nullptr;
  std::map<UINT, bool> m_checkedButtons;
};

// The canvas's drawing and transfer side: the main frame's read state, the scene windows, logging.
class ProgramCanvasOutputHost : public CMfcglView::IOutputHost {
public:
  bool HasMainFrame() const override;
  int32_t GetMessageReadState() const override;
  // A take from the canvas (a transfer, an edit-on-output draw) puts the channel's message into the
  // message status bar's output column.
  void PostChannelStatus(CFrameBuffer* channel, bool output) override;
  bool IsServerMode() const override;
  int32_t GetPreference(const std::string& name, int32_t fallback) const override;
  void HideSceneWindows(bool hide) override;
  bool IsLogging() const override;
  void WriteLog(const std::string& category, int32_t level, const std::string& text) override;
  void SerializeChannelResolutions(int32_t mode) override;
  // The relayout's placement of the canvas frame and its toolbars, as the main window holds them.
  bool GetMdiClientRect(RECT* rect) const override;
  // The height of the screen the main window stands on (a screen of 750 rows or fewer places the
  // canvas frame closer to the document area's top).
  int32_t GetScreenHeight() const override;
  bool GetCanvasFrameRect(RECT* rect) const override;
  void RestorePanePlacement(const std::string& pane, const RECT& fallback) override;
  bool HasBarDockState(const std::string& name) const override;
  void LoadFrameBarState(const std::string& name) override;
  // The main window's "Frame Buffer Toolbar" (ProgramFrameBufferToolbar.cpp).
  int32_t GetFrameBufferToolbarImage(int32_t button) const override;
  void SetFrameBufferToolbarImage(int32_t button, int32_t image) override;
  // The channel manager's start-up warm-up on the active canvas (ProgramStartupRenderTest.cpp).
  void RunGraphicsWarmUp(CFrameBufferMgr& manager) override;
  // The main window's document area and canvas frame (set while a canvas is open; screen rectangles).
  struct CanvasFrameHooks {
    std::function<bool(RECT*)> mdiClient;
    std::function<bool(RECT*)> frame;
    std::function<void(const std::string& pane, const RECT& fallback)> restorePlacement;
    std::function<void(const std::string& name)> loadBarState;
  };
  void SetCanvasFrameHooks(CanvasFrameHooks hooks) { m_frameHooks = std::move(hooks); }

private:
  CanvasFrameHooks m_frameHooks;
};

// The channel manager's program: preferences, splash, the main frame's presence.
class ProgramChannelManagerHost : public IChannelManagerHost {
public:
  explicit ProgramChannelManagerHost(IChannelMainFrame& frame) : m_frame(frame) {}
  IChannelMainFrame* GetMainFrame() override;
  int32_t GetPreference(const std::string& name, int32_t fallback) override;
  void ShowSplashStatus(const std::string& text) override;
  bool IsOffline() const override;
  void OpenMakoRenderer(int32_t device) override { OpenLeitchBoard(device); }
  // The open clip control panel follows the current channel's board.
  void SelectClipPort(int32_t channel) override;
  ICutEffectStore* GetCutEffects() override { return &m_cutEffects; }
  void RefreshMessageStatus() override { RefreshMessageStatusBar(); }
  void StopPlaylist() override;
  void UpdateTimeDisplay(int32_t frame, bool notify) override;
  void BroadcastFrameRate(float rate) override;
  // The canvas view's side of a channel switch.
  bool IsCanvasPlaying() const override;
  void AbortCanvasPlayback() override;
  void SetChannelSwitchMarker(bool on) override;
  void SetLastOutputChannel(int32_t channel) override;  // ProgramChannelSwitch.cpp
  // The canvas lays itself out for the raster of the scene it now edits.
  void AdoptRaster(const SceneRaster& raster) override;
  bool GetEditOnOutput() const override;
  void SetEditOnOutput(bool on) override;
  void ReleaseClockDialog() override;
  std::shared_ptr<ISyncPlay> CreateSyncPlay(const std::vector<CFrameBuffer*>& channels, int32_t mode,
                                            bool flag) override;
  // The "Video Capture" window, made once.
  bool ShowVideoCaptureDialog() override;
  // The output channels' own view windows (ProgramChannelViews.cpp): the main window's, while its scene
  // document is open; without them no channel gets a window of its own.
  void SetViewWindows(ChannelViewWindows* windows) { m_views = windows; }
  IChannelView* CreateChannelView(CFrameBuffer& channel) override;
  RECT GetViewFrameRect(IChannelView* view) override;
  void PersistPanePlacement(const std::string& name, const RECT& rect) override;
  bool ReadPanePlacement(const std::string& name, RECT* rect) override;
  RECT FitToMainClient(const RECT& rect) override;
  void MoveViewFrame(IChannelView* view, const RECT& rect) override;
  void RedrawView(IChannelView* view) override;

private:
  IChannelMainFrame& m_frame;
  CCutEffectStore m_cutEffects;
  ChannelViewWindows* m_views = nullptr;
};

// What the scene document asks of the program.
class ProgramDocumentHost : public ITimelineDocHost {
public:
  explicit ProgramDocumentHost(IChannelMainFrame& frame, IBoardDiscoveryHost* boards = nullptr)
      : m_channels(frame), m_boards(boards) {}

  bool HasMainFrame() const override;
  // The clock/timer page refills its list.
  void UpdateClockTimerList() override;
  void TellClockTimerDialog(CSceneGraph& scene, bool saving) override;
  // The main frame's "Font Selection" bar.
  IFontBar* GetFontBar() override;
  const Paths* GetPaths() const override;
  int32_t GetCanvasHeight() const override;
  bool IsPlayoutMode() const override;
  bool GetCanvasResolution(SceneRaster* raster) const override;
  void PresetResolution(int32_t width, int32_t height, double& aspect, float& rate) const override;
  void ShowStatusText(const std::string& text) override;
  // The application's time windows move to the frame (a read shows its first frame).
  void UpdateTimeDisplay(int32_t frame) override;
  // The main frame's status line names the selected node (and its motion-path point).
  bool UpdateSelectionStatus(CNode* node) override;
  // The canvas frame's title follows the scene's modified mark (ProgramDocumentAnswers.cpp).
  void UpdateFrameTitle() override;
  // The texts of the main frame's find and replace, which a replace's undo step names.
  bool GetFindReplaceTexts(std::string& find, std::string& replace) const override;
  std::string GetVersion() const override;
  std::string GetBuild() const override;
  void ShowMessage(const std::string& text) override;
  void ShowTopMostWarning(const std::string& text, const std::string& caption) override;
  int32_t GetPreference(const std::string& name, int32_t fallback) const override;
  // The main frame's preview mode is the loop preference.
  void SetLoopPreference(bool on) override;
  bool IsOffline() const override;
  void Log(const std::string& category, int32_t level, const std::string& text) override;
  // The macro engine, while it is up.
  IMacroEngine* GetMacroEngine() override;
  // The main thread lets go of the canvas context it made current (ProgramDocumentContext.cpp).
  void ReleaseHostContext() override;
  IChannelManagerHost* GetChannelManagerHost() override { return &m_channels; }
  ProgramChannelManagerHost& ChannelHost() { return m_channels; }
  void PostChannelStatus(int32_t channel, int32_t state) override { PostChannelStatusToBar(channel, state); }
  IBoardDiscoveryHost* GetBoardDiscoveryHost() override { return m_boards; }
  std::unique_ptr<ISqueezeBackMgr> MakeSqueezeBackMgr() override;
  // The Mako boards' clip player stops on every board.
  void StopPluginClips() override;
  // Erase All: every port of the internal clip player stops, highest first, and the audio device stops
  // (ProgramDocumentClips.cpp).
  int32_t StopClipServerPorts() override;
  void StopAudioDevice() override;
  // The application's property manager: message files carry their scene's properties.
  IPropertyManager* GetPropertyManager() override { return &m_properties; }
  ProgramDocumentProperties& Properties() { return m_properties; }
  // The document's events go to the document, the plug-ins and the automation clients.
  void FireKestoEvent(int32_t event, int32_t channel, CSceneElements* record) override;
  // Every open playlist releases its lines' cut effects.
  void ChannelClosing(int32_t channel) override;
  // The main window's colour dialog, when shown, lets go of what it edits and hides.
  void ResetColourDialog() override;
  // File > Close (ProgramDocumentClose.cpp).
  bool IsHeldByAutomationClient() const override;
  void CloseDocument() override;

private:
  ProgramChannelManagerHost m_channels;
  ProgramDocumentProperties m_properties;
  IBoardDiscoveryHost* m_boards;
};

// What the Zirn boards show of the program: their boot lines on the splash screen, the one-line text
// entry (the board first-aid entry) and the Comments text of the program's version.
class ProgramZirnHost : public IZirnHost {
public:
  void ShowSplashStatus(const std::string& text) override;
  bool AskString(const std::string& caption, std::string* text) override;
  std::string GetVersionComments() const override;
};

// The 2D image elements' program: the preset raster of a viewport size and the preferences' canvas
// resolution, which size a picture so that one picture pixel covers one pixel of its raster.
class ProgramImageElementHost : public IImageElementHost {
public:
  explicit ProgramImageElementHost(ProgramCanvasViewHost& documents) : m_documents(documents) {}
  // The main frame's graphics-import aspect mode (the current channel's own when it has one) and its
  // preference pixel aspect, which a new picture's pixel aspect follows.
  bool GetImportAspect(int32_t& mode, double& preferenceAspect) const override;
  SceneRaster GetCanvasResolution() const override;
  // With logging on, the pictures' texture lines are written with the texture pool's.
  bool TextureLogging() const override;
  SceneRaster BuildResolution(int32_t width, int32_t height) const override;
  // The raster of the channel whose scene holds the element (CFrameBuffer::GetRaster).
  bool GetChannelRaster(const CPrimitive* element, SceneRaster& out) const override;
  // That channel's current view region, when the channel has a view window and the region a size.
  bool GetChannelViewport(const CPrimitive* element, int32_t viewport[4]) const override;
  // The channel's view region being drawn: its index, its kind and its eye position.
  bool GetViewState(const CPrimitive* element, int32_t& index, int32_t& mode, double eye[3]) const override;
  // The main frame's status line: the text, then the text with the progress in per cent.
  void ShowStatus(const std::string& text, bool busy) override;
  void ShowStatusProgress(int32_t tenths) override;
  void EndStatusProgress() override;
  // The main frame's configured root.
  const Paths* GetPaths() const override;
  // On the interface thread: the canvas view's context of the element's channel (else of the active
  // document) made current or released.
  bool MakeViewContextCurrent(const CPrimitive* element, bool current) override;
  // The serial number of the scene the active document shows, while the element is that scene's
  // background.
  int32_t ActiveBackgroundSceneNumber(const CPrimitive* element) const override;

private:
  CFrameBuffer* ChannelOf(const CPrimitive* element) const;

  ProgramCanvasViewHost& m_documents;
  std::mutex m_statusLock;
  std::string m_status;
};

// The 3D model elements' program: the canvas channel's scene, the main frame's preferences, the active
// document's selection, and messages posted to the user-interface thread.
class ProgramModelElementHost : public IModelElementHost {
public:
  explicit ProgramModelElementHost(ProgramCanvasViewHost& documents) : m_documents(documents) {}
  bool CanvasHasCurrentScene() const override;
  int32_t GetPreference(const std::string& name, int32_t fallback) const override;
  bool IsNodeSelected(const CNode* node) const override;
  const Paths* GetPaths() const override;
  void PostMessageBox(const std::string& text, const std::string& caption, unsigned type) override;
  // The element's movie is a movie manager of the media layer.
  std::unique_ptr<IModelMovie> CreateMovie(CPrimitive* owner) const override;
  void SetWaitCursor(bool on) override;
  // A model's buffer preparation shows its step and percentage on the status line.
  void ShowProgress(const std::string& text, int32_t percent) override;
  void CloseProgress() override;
  // The surface page's "Highlight Selection".
  bool SurfaceHighlightSelection(const CPrimitive* element, int32_t* group) const override;

private:
  ProgramCanvasViewHost& m_documents;
};

// Installs the process-wide hosts for its life.
class ProgramHosts {
public:
  ProgramHosts();
  ~ProgramHosts();
  ProgramHosts(const ProgramHosts&) = delete;
  ProgramHosts& operator=(const ProgramHosts&) = delete;

  IChannelMainFrame& ChannelMainFrame() { return m_channelFrame; }
  ProgramCanvasViewHost& CanvasViewHost() { return m_viewHost; }
  ProgramCanvasOutputHost& CanvasOutputHost() { return m_outputHost; }
  IBoardDiscoveryHost& BoardDiscovery() { return m_boards; }

private:
  ProgramChannelMainFrame m_channelFrame;
  ProgramCanvasMainFrame m_canvasFrame;
  ProgramCanvasViewHost m_viewHost;
  ProgramCanvasOutputHost m_outputHost;
  ProgramZirnHost m_zirnHost;
  ProgramImageElementHost m_imageHost{m_viewHost};
  ProgramModelElementHost m_modelHost{m_viewHost};
  ProgramVideoRegionHost m_videoRegionHost{m_viewHost};
  ProgramBoardHost m_boards{m_viewHost};
  CChannelPlaybackEventHost m_playbackEvents{m_viewHost};
  ProgramCanvasInsertHost m_insertHost;
  ProgramVideoCaptureHost m_videoCaptureHost{m_viewHost};
};

// The canvas resolution of the main frame's preferences ("VIDEORES CX", "VIDEORES CY", the pixel aspect
// and the frame rate); false without a main frame.
bool GetPreferredCanvasResolution(const CMainFrame* frame, SceneRaster* raster);

}  // namespace kesto
