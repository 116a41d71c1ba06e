#pragma once
// The canvas: the OpenGL view of the scene document in which the operator edits and previews the
// canvas-side scene of the current output channel. There is one canvas per open scene document, and only
// one scene document is open at a time, so the whole system reaches it through GetActiveCanvasView.
//
// The view owns its glyph display lists, capture target, font data, selection object, tool dialogs and
// the two kernel objects "Render Timer" and "Playing Event"; it does not own the document, the channels
// or the nodes. Its window context is the base view's (CFBView owns it); m_pGLContext points at it while
// the window exists.
//
// Threads: everything runs on the user-interface thread. The channels' play threads and transport timer
// reach the view only through the two named kernel objects and the mirror flags the channels write
// (atomics).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gl_resources/shaders/FrameBufferObject.h"
#include "canvas/CanvasContextMenus.h"
#include "canvas/CanvasInsertHost.h"
#include "canvas/ChildFrame.h"
#include "canvas/ElementCallRecord.h"
#include "canvas/FBView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDocHost.h"
#include "platform/MessageHub.h"
#include "platform/Sync.h"
#include "platform/Timer.h"
#include "platform/WinTypes.h"
#include "render_device/FontLists.h"
#include "scene/DrawingServices.h"
#include "scene/MotionPath.h"
#include "scene/KeyFrame.h"
#include "scene/Primitive.h"
#include <GL/gl.h>

class CFontData;
class CGL;
class CLegacyRowBased;
class CQuonGLContext;
class CLegacyRowBased;

namespace kesto {

class CTemplateDataList;
class CVideoInputSettingsDlg;
class C2DObjectPrimitive;
class C3DTemplate;
class CCharacterPrimitive;
}

namespace kesto {

class CFrameBuffer;
class CFrameBufferMgr;
class CNode;
class CSceneGraph;
class CTimelineDoc;
class CUndoEvent;
class CSceneElements;
class CWindow2D;
class CEditableMotionPath;
struct SplineCommandView;
struct MvtTranslationStart;
class CMorventFontSet;

// One of the canvas's own scroll bars.
struct CanvasScrollBar {
  int32_t min = 0;
  int32_t max = 0;
  int32_t pos = 0;
};

// One command name for macro recording.
struct CanvasCommandName {
  UINT id;
  const char* name;
};

class CMfcglView : public CFBView,
                   public CCmdTarget,
                   public CVirtualDispatchLink,
                   public ITimelineView,
                   public ITimelineCanvas,
                   public IMacroCommandRecorder,
                   public ICanvasDrawing {
public:
  static constexpr const char* kRuntimeClassName = "CMfcglView";
  static constexpr const char* kRenderTimerName = "Render Timer";
  static constexpr const char* kPlayingEventName = "Playing Event";
  static constexpr const char* kOutlineFontFailedText = "Outline Font Creation Failed";
  static constexpr const char* kInitializingText = "Initializing canvas...";
  static constexpr const char* kGlyphFace = "Courier New";
  static constexpr int32_t kBitmapGlyphLists = 96;    // characters 32 to 127
  static constexpr int32_t kOutlineGlyphLists = 256;  // characters 0 to 255
  static constexpr int32_t kNoHandle = 9;             // no selection-frame handle grabbed
  static constexpr COLORREF kDefaultBackground = 12566463;  // red, green and blue 191
  // The status code of RecordMacroCommand without a selection object.
  static constexpr uint32_t kNoSelection = 0xA001F103;
  // The commands of the toolbar button the first update checks, and of full screen.
  static constexpr UINT kCmdDefaultBackground = 33212;
  static constexpr UINT kCmdMakeFullScreen = 32964;
  // Asset kinds the drop target accepts: bitmap, message, Tavisk.
  static constexpr std::array<int32_t, 3> kDropKinds{1, 2, 4};

  // The scene document template's creation function.
  static std::unique_ptr<CMfcglView> CreateObject();
  CMfcglView();
  ~CMfcglView() override;

  // The command names registered for macro recording, in registration order.
  static const std::vector<CanvasCommandName>& CommandNames();
  static constexpr UINT kCmdClipControlPanel = 33160;

  // ---- command routing ----
  // Executions go to the plug-ins first (a plug-in that takes one ends it); 33160 goes to the application
  // first; then the view's own table and its document.
  bool OnCmdMsg(UINT id, int code, CCmdUI* cmd) override;
  // True when a plug-in took the command; commands without a name, or before the first update, are not offered.
  bool OfferCommandToPlugins(UINT id);

  // ---- virtual operations of the view ----
  const char* GetRuntimeClass() const { return kRuntimeClassName; }
  void OnInitialUpdate() override;
  CTimelineDoc* GetDocument() const override { return CFBView::GetDocument(); }
  float GetViewPositionX() const override { return m_ViewX; }
  float GetViewPositionY() const override { return m_ViewY; }
  float GetViewPositionZ() const override { return m_ViewZ; }

  // ---- window life ----
  // WM_CREATE; -1 only when the base view cannot make its context.
  int OnCreate(IViewWindow* window) override;
  // WM_DESTROY: stops the channel's play and lets go of the GL objects while the context still exists.
  void OnDestroy() override;

  // ---- CVirtualDispatchLink ----
  void SetRecording(bool on) override { CVirtualDispatchLink::SetRecording(on); }

  // ---- ITimelineView ----
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Canvas; }
  void OnUpdate(ITimelineView* sender, uint32_t hint, void* object) override;

  // ---- ICanvasDrawing: what the scene's selection boxes and motion paths ask of the canvas ----
  ICanvasDrawing* GetCanvasDrawing() override { return this; }
  bool IsSelectionDrawingOn() const override;
  CPrimitive* GetFocusedElement() const override;
  bool IsNodeSelected(const CNode* node) const override;
  void GetViewMatrix(double matrix[16]) const override;
  uint32_t GetFontListBase() const override { return m_nBitmapFontLists; }
  bool IsChannelMultiView() const override;

  // ---- ITimelineCanvas ----
  IChannelView* AsChannelView() override { return this; }
  bool IsContextCurrent() const override;
  bool MakeContextCurrent(bool current) override { return CFBView::MakeContextCurrent(current); }
  void RecordMacroCommand(uint32_t id) override { (void)RecordMacroCommand(int32_t(id), 0, 0); }
  void SetChannelFrame(int32_t frame) override;
  void DiscardPendingWindowKeyframeUndo() override;
  void RememberCurrentNode(CNode* node) override { m_pCurrentNode = node; }
  // The transfer family of commands (1543, 41016, 1544); other commands are not routed here.
  void SendCommand(uint32_t id) override;
  // The channel, the time display and the document move to the frame; a clicked mixer jumps to its
  // in-frame this way.
  void GoToFrame(int32_t frame) override;
  // Text entry on the canvas: a current text window (a new one when there is none) made full screen
  // with the caret shown; before the first update it waits for it.
  void ShowCaretInTextWindow() override;
  // The child frame takes the transport's time-position commands.
  bool RouteToFrame(uint32_t id) override;
  bool HasBoardContext() const override { return m_pBoardContext != nullptr; }
  // Edit > Delete while the keyboard is in the canvas with the caret in a text window deletes text there,
  // as the Delete key does; otherwise the document deletes the selected nodes.
  bool HasKeyboardFocus() const override;
  void OnDeleteKey() override;
  // Erase with Background: the text window of the node loses its background, undoably.
  bool DeleteWindowBackground(CNode* node) override;
  // The erase hides the "2D Text Template" bar (a hide command; showing is the bar's own business).
  void ShowTemplateBar(int32_t showCommand) override;
  // A page or an undo step changed what the canvas draws: it redraws.
  void InvalidateView() override { Invalidate(); }
  // The window's engine recorded an edit: it goes on the document's undo list, named by its kind.
  void BeginTextEditUndo(CWindow2D* window) override;
  // The element nodes of a window in animated-elements mode: built (select true) or collected (false)
  // and moved into or out of the scene under the window's group node.
  void RefreshDependentNodes(CWindow2D* window, bool select) override;
  void RefreshElementNodes(CWindow2D* window, const std::vector<CNode*>& nodes, bool create);

  // ---- IMacroCommandRecorder ----
  void RecordMacroCommand(UINT id, int32_t toggle, int32_t state) override {
    (void)RecordMacroCommand(int32_t(id), toggle, state);
  }

  // ---- IChannelView: what the channels write into the canvas ----
  bool IsCanvasView() const override { return true; }
  // The channel manager binds the canvas to the channel it switches to; the view follows.
  void SetChannel(CFrameBuffer* channel) override { m_pFrameBuffer = channel; }
  ReceiverId Receiver() const override { return m_receiver; }
  void SetPlaying(bool playing) override { m_bChannelPlaying.store(playing); }
  void SetPlayingEvent(bool signalled) override;

  // ---- canvas accessors (the current channel looked up afresh on every call) ----
  CFrameBufferMgr* GetFrameBufferMgr() const;
  CFrameBuffer* GetCurrentFrameBuffer() const;
  CSceneGraph* GetActiveSceneGraph() const;
  int32_t GetCurrentFrame() const;
  int32_t GetDisplayFrame(int32_t ignored = 0) const;
  int32_t GetFrameCount() const;
  bool IsChannelPlaying() const;
  void SetFrameCount(int32_t count);
  void SetChannelFieldMode(int32_t mode);
  void SetChannelFlag(bool cueing);
  void SetCapturing(bool capturing);
  // 0 when recording is off, kNoSelection without a selection object, else the selection's code.
  uint32_t RecordMacroCommand(int32_t id, int32_t toggle, int32_t state);
  // The selection's dispatch with an added reference; none without a selection object.
  IDispatch* GetSelectionDispatch() const;
  // Waits for the first open playlist (none: false at once).
  bool WaitOnPlaylist(bool pump, bool notify);
  // The play button of the canvas frame's transport bar: 2 playing, 1 static, 0 otherwise.
  void UpdatePlayButton(CNode* node);
  // Window message 1611: a channel's play has finished.
  LRESULT OnPlayFinishedNotice(WPARAM wParam, LPARAM lParam);
  // Brings the canvas's context raster to the raster in square pixels.
  void MatchCanvasRaster(const SceneRaster& raster);
  // Applies the raster; the channel manager takes the active scene's frame rate, a redrawing change
  // gives the animation page the canvas's rate, and the document's custom objects update themselves.
  bool ApplyRaster(const SceneRaster& raster, bool redraw, bool fit) override;
  // The play-button state UpdatePlayButton would show (for the node's scene, or the current one).
  int32_t ComputePlayButtonState(CNode* node) const;

  // ---- playback the view's own life needs ----
  // Stops the current channel's play; 0 without a channel.
  virtual LRESULT StopPlayback(bool force);

  // ---- what other parts read ----
  CViewGLContext* GetGLContext() const { return m_pGLContext; }
  HANDLE GetRenderTimer() const { return m_hRenderTimer; }
  HANDLE GetRenderTimerEvent() const override { return m_hRenderTimer; }
  HANDLE GetPlayingEvent() const { return m_hPlayingEvent; }
  bool HasWaitableTimers() const { return m_bWaitableTimers; }
  uint32_t GetBitmapFontLists() const { return m_nBitmapFontLists; }
  uint32_t GetOutlineFontLists() const { return m_nOutlineFontLists; }
  const std::array<GLYPHMETRICSFLOAT, kOutlineGlyphLists>& GetOutlineMetrics() const { return m_OutlineMetrics; }
  ISelection* GetSelection() const { return m_pSelection.get(); }
  IDispatch* GetDispatch() const { return m_pDispatch; }
  CQuonGLContext* GetBoardContext() const override { return m_pBoardContext; }
  void SetBoardContext(CQuonGLContext* context) override { m_pBoardContext = context; }
  HCURSOR GetCursor(int32_t index) const;
  const CanvasScrollBar& GetScrollBar(bool vertical) const { return vertical ? m_VertBar : m_HorzBar; }
  void SetScrollRange(bool vertical, int32_t min, int32_t max);
  void SetScrollPos(bool vertical, int32_t pos);
  // Font data the view keeps; each is deleted with the view.
  void KeepFontData(std::unique_ptr<CFontData> font);
  size_t GetFontDataCount() const { return m_FontData.size(); }
  const CCanvasToolDialog& GetToolDialog(int32_t index) const { return *m_ToolDialogs.at(size_t(index)); }
  static constexpr int32_t kToolDialogCount = 7;
  const CGLViewBitmapDropTarget& GetDropTarget() const { return m_DropTarget; }
  bool IsChannelSwitching() const { return m_bChannelSwitching.load(); }
  void SetChannelSwitching(bool on) { m_bChannelSwitching.store(on); }
  int32_t GetLastChannel() const { return m_nLastChannel.load(); }
  void SetLastChannel(int32_t channel) { m_nLastChannel.store(channel); }
  bool IsChannelPlayingFlag() const { return m_bChannelPlaying.load(); }
  bool IsOutputSuspended() const { return m_bSuspendOutput.load(); }
  void SetOutputSuspended(bool on) { m_bSuspendOutput.store(on); }
  bool IsOutputStarted() const { return m_bOutputStarted.load(); }
  void SetOutputStarted(bool on) { m_bOutputStarted.store(on); }
  bool IsTransferring() const { return m_bTransferring.load(); }
  void SetTransferring(bool on) { m_bTransferring.store(on); }
  const LOGFONTA& GetLogFont() const { return m_LogFont; }
  bool IsFontPending() const { return m_bInitialised; }
  bool IsTextEntryActive() const { return m_bTextEntryActive; }
  bool IsCaretShown() const { return m_bCaretShown; }
  bool AreOverlaysEnabled() const { return m_bOverlaysEnabled; }
  void SetOverlaysEnabled(bool on) { m_bOverlaysEnabled = on; }

  // ---- drawing, sizing, scrolling ----
  // What drawing, relayout and transfer need of the application shell and the main frame beyond the
  // view host. The program installs one; without it every hook answers as a machine without a main frame.
  class IOutputHost {
  public:
    virtual ~IOutputHost() = default;
    virtual bool HasMainFrame() const { return false; }
    // The main frame's message-read state: 0 no read, 1 a message is read into a channel, else others.
    virtual int32_t GetMessageReadState() const { return 0; }
    // Passes the channel's state to the main frame's message-status bar.
    virtual void PostChannelStatus(CFrameBuffer* channel, bool flag) {
      (void)channel;
      (void)flag;
    }
    virtual bool IsServerMode() const { return false; }
    // The main frame stores (mode 1) or loads (mode 0) the resolutions of all channels.
    virtual void SerializeChannelResolutions(int32_t mode) { (void)mode; }
    // The MDI client window's rectangle in screen coordinates; false when there is none.
    virtual bool GetMdiClientRect(RECT* rect) const {
      (void)rect;
      return false;
    }
    virtual int32_t GetScreenHeight() const { return 1080; }
    // The canvas frame's window rectangle in screen coordinates; false without a frame window.
    virtual bool GetCanvasFrameRect(RECT* rect) const {
      (void)rect;
      return false;
    }
    // The main frame restores the saved placement of a pane, using `fallback` when none is saved.
    virtual void RestorePanePlacement(const std::string& pane, const RECT& fallback) {
      (void)pane;
      (void)fallback;
    }
    // A saved bar layout of that name exists; and loading it into the canvas frame.
    virtual bool HasBarDockState(const std::string& name) const {
      (void)name;
      return false;
    }
    virtual void LoadFrameBarState(const std::string& name) { (void)name; }
    // An integer of the registry section "Preference"; the default reads the registry.
    virtual int32_t GetPreference(const std::string& name, int32_t fallback) const;
    // The open Scene Graph and Time Line windows hide (true) or show again (false).
    virtual void HideSceneWindows(bool hide) { (void)hide; }
    virtual bool IsLogging() const;
    virtual void WriteLog(const std::string& category, int32_t level, const std::string& text);
    // The "Frame Buffer Toolbar": the image a button shows (-1 when the toolbar or the button is
    // missing) and setting it.
    virtual int32_t GetFrameBufferToolbarImage(int32_t button) const {
      (void)button;
      return -1;
    }
    virtual void SetFrameBufferToolbarImage(int32_t button, int32_t image) {
      (void)button;
      (void)image;
    }
    // The channel manager's start-up graphics warm-up (it does something only on machines that
    // match its own settings).
    virtual void RunGraphicsWarmUp(CFrameBufferMgr& manager) { (void)manager; }
  };
  // The process-wide output host (not owned; none: the neutral answers).
  static void SetOutputHost(IOutputHost* host);
  static IOutputHost& OutputHost();

  // A preview clone window that shows the canvas's pixels (the clone window implements it besides
  // its title).
  class IPreviewPixels {
  public:
    virtual ~IPreviewPixels() = default;
    virtual void ShowWindow() = 0;
    // BGRA rows, bottom row first, width x height x 4 bytes.
    virtual void SetPixels(const uint8_t* bgra, int32_t width, int32_t height) = 0;
  };

  // The class library's draw call; also DrawNow's.
  void OnDraw(void* dc) override;
  // The text windows' edit frames, drawn with the canvas's picture (its context current), and their
  // labels, painted over the picture once it is shown.
  void DrawTextWindowFrames();
  void PaintOverlay(ITextFramePainter& painter) override;
  // The window the canvas edits has the keys: its frame counts as the current one.
  bool IsCurrentWindowMarked() const { return m_bCurrentWindowMarked; }
  // Draws the view's channel into a device context (draw flags 8 when full, else 0).
  bool DrawFrameBuffer(void* dc, bool full);
  // Keeps the board output in step with the canvas while edit-on-output is on.
  void RefreshOutput();
  void OnSize(UINT type, int cx, int cy) override;
  // WM_HSCROLL and WM_VSCROLL; `bar` is the sending scroll bar, none for the canvas's own bars.
  void OnHScroll(UINT code, UINT position, const void* bar);
  void OnVScroll(UINT code, UINT position, const void* bar);
  int Relayout(int a, int b) override;
  // The clip box of the next draws is empty (the window is covered); a fake of the window's state.
  void SetClipBoxEmpty(bool empty) { m_bClipBoxEmpty = empty; }
  bool IsClipBoxEmpty() const { return m_bClipBoxEmpty; }
  void SetForceDraw(bool on) { m_bForceDraw = on; }
  void SetDrawPending(bool on) { m_bDrawPending = on; }
  bool IsDrawPending() const { return m_bDrawPending; }
  bool IsDrawn() const { return m_bDrawn; }
  // The preview clone's pixel buffer (BGRA, the client size after the first WM_SIZE).
  const std::vector<uint8_t>& GetPreviewPixels() const { return m_PreviewPixels; }
  double GetDragDeltaX() const { return m_DragDeltaX; }
  double GetDragDeltaY() const { return m_DragDeltaY; }
  COLORREF GetBackgroundColor() const { return m_BackgroundColor; }
  bool IsCheckerBackground() const { return m_bCheckerBackground; }
  // The palette dialog's checker edit: the canvas colour and checkerboard (the caller keeps the preferences).
  void SetCanvasColour(COLORREF colour, bool checker) {
    m_BackgroundColor = colour;
    m_bCheckerBackground = checker;
    Invalidate();
  }
  bool IsDefaultBackground() const { return m_bDefaultBackground; }
  // Switches the background-colour drawing for a while (a capture), leaving the preference alone.
  void SetDefaultBackground(bool on) { m_bDefaultBackground = on; }
  // Whether the current channel is busy for drawing (board play, playing, preloading or its scene asks
  // to play); false without a channel.
  bool IsChannelBusyForDrawing(CFrameBuffer* channel) const;
  // Relayout's placement of the canvas frame: centred across the document area near its top, or at its
  // stored place. The main window asks it again once the frame's client has the view's size.
  void PlaceCanvasFrameWindow();

protected:
  void OnScroll(bool vertical, UINT code, UINT position, const void* bar);
  void ReadPreviewClone();
  void ReadBackgroundPreferences();
  void RefreshAnimationLength();

  std::vector<uint8_t> m_PreviewPixels;
  SIZE m_PreviewSize{0, 0};
  bool m_bClipBoxEmpty = false;
  bool m_bBarsMoved = false;  // set by the frame's control bars when they move

public:
  // ---- end drawing ----

  // ---- transfer and live output ----
  // The command state an update handler sets.
  using CCmdUI = ::kesto::CCmdUI;
  // Canvas commands of this family.
  static constexpr UINT kCmdTransfer = 1543;
  static constexpr UINT kCmdLiveRendering = 1544;
  static constexpr UINT kCmdDefaultEffect = 33128;
  static constexpr UINT kCmdShiftTransfer = 41016;
  static constexpr UINT kCmdToolbarLive = 40052;
  static constexpr UINT kCmdToolbarTransfer = 40053;

  bool IsEditingOnOutput() const override { return m_bEditOnOutput.load(); }
  // The canvas private message 1161 sets it (wparam 2).
  void SetEditingOnOutput(bool on) { m_bEditOnOutput = on; }
  void ToggleLiveRendering();
  // Lets the operator choose the default transitions of a back-end channel and prepares every board's.
  void OnDefaultEffect();
  void TransferSceneToOutput();
  // Command 41016: transfers like 1543.
  void OnShiftTransfer() { TransferSceneToOutput(); }
  void OnUpdateLiveRendering(CCmdUI* cmd);
  void OnUpdateTransfer(CCmdUI* cmd);
  void SetFrameBufferToolbarButton(int32_t commandId, bool pressed);
  // Starts the current channel's built board animation again.
  void RestartBoardAnimation();
  // True when a capture frame-buffer object of that size exists afterwards.
  bool PrepareCaptureTarget(SIZE size, bool forceNew, int32_t depthFlags);
  // The channels' request (with the canvas context current).
  bool PrepareCaptureTarget(int32_t width, int32_t height) override {
    return PrepareCaptureTarget(SIZE{width, height}, false, 0);
  }
  CFrameBufferObject* GetCaptureTarget() const { return m_pCaptureFBO.get(); }
  // Once, from the initial update: the channel the document makes active first.
  void ChooseInitialChannel();

  // A back-end channel plays from its own output scene manager: board kind AJA, Tarq, DVI or Leitch,
  // and the memory channel that stands in for them.
  static bool IsBackEndChannel(const CFrameBuffer* channel);
  // What ChooseInitialChannel decides from.
  struct InitialChannelFacts {
    int32_t highest = 0;             // the highest channel number
    bool hasContext = false;         // the current channel has a board context
    int32_t contextOutput = 0;       // that context's output number
    bool channel0BackEnd = false;
    bool channel1BackEnd = false;
    int32_t firstBoardOutput = 0;    // the output number of the first board context found, 0: none
  };
  // The channel to activate; -1 when the manager's current channel is simply activated again, -2
  // when none is activated.
  static int32_t PickInitialChannel(const InitialChannelFacts& facts);

protected:
  // Activates a channel as the document's active channel (frees the old channel's off-screen context
  // unless it plays or preloads).
  void ActivateChannel(int32_t number);

public:
  // ---- end transfer ----

  // ---- playback and frame navigation (MfcglViewPlayback.cpp) ----
  static constexpr UINT kCmdPlay = 32905;
  static constexpr UINT kCmdPlayAlt = 33121;
  static constexpr UINT kCmdPlayFromCurrentFrame = 41136;
  static constexpr UINT kCmdStop = 32909;
  static constexpr UINT kCmdGoToEnd = 32908;
  static constexpr UINT kCmdNextKey = 32913;
  static constexpr UINT kCmdPrevKey = 32914;
  static constexpr UINT kCmdPlayOnOutput = 33125;
  static constexpr UINT kMsgPlayEnded = 1179;
  static constexpr UINT kMsgFrameChange = 0x806B;
  // Record the scene under the message number of the second parameter.
  static constexpr UINT kMsgRecordMessage = 1160;
  static constexpr UINT kMsgTimer = 0x0113;  // WM_TIMER

  void OnPlay();
  void OnPlayFromCurrentFrame();
  void OnStop();
  void OnGoToEnd();
  void OnNextKey();
  void OnPrevKey();
  // Command 33125: the next play command plays the output as if Ctrl were held.
  void RequestPlayOnOutput() { m_bPlayOnOutputRequest = true; }
  bool IsPlayOnOutputRequested() const { return m_bPlayOnOutputRequest; }
  bool StartPlayback();
  bool PlayScene(int32_t from, int32_t to);
  LRESULT AbortPlayback(bool force);
  void UpdateAnimationLength(CSceneElements* scene);
  bool RenderStill(int32_t frame);
  // Message 1179: a play of channel `channel` ended on the canvas side (1) or the output side (0).
  LRESULT OnPlayEnded(WPARAM channel, LPARAM side);
  // Message 0x806B: the transport's frame.
  LRESULT OnFrameChange(WPARAM wParam, LPARAM frame);
  LRESULT OnRecordMessage(WPARAM wParam, LPARAM number);
  // WM_TIMER: keeps the frame displays in step and stops a play that ran past the frame count.
  void OnTimer(UINT id);

  // ---- mouse selection and editing (MfcglViewMouse.cpp) ----
  // Key flags of the mouse messages.
  static constexpr UINT kMouseLeft = 0x0001;
  static constexpr UINT kMouseRight = 0x0002;
  static constexpr UINT kMouseShift = 0x0004;
  static constexpr UINT kMouseCtrl = 0x0008;
  static constexpr UINT kMouseMiddle = 0x0010;
  static constexpr UINT kMsgMouseMove = 0x0200;
  static constexpr UINT kMsgLButtonDown = 0x0201;
  static constexpr UINT kMsgLButtonUp = 0x0202;
  static constexpr UINT kMsgMouseWheel = 0x020A;
  // The undo event a drag records, and what a button down takes.
  void OnLButtonDown(UINT flags, POINT point);
  void OnLButtonUp(UINT flags, POINT point);
  void OnMouseMove(UINT flags, POINT point);
  void OnMouseWheel(UINT flags, int delta, POINT point);
  void OnMButtonDown(UINT flags, POINT point);
  void OnMButtonUp(UINT flags, POINT point);
  void OnMButtonDblClk(UINT flags, POINT point);
  // A double click on an editable text window selects the word under the point; anywhere else it is a
  // press that then selects the parent of the node it took.
  void OnLButtonDblClk(UINT flags, POINT point);
  // The point of the last mouse message (the status line's coordinates).
  void OnMouseMoved(POINT point);
  bool HasPendingKeyframeUndo() const { return m_pPendingKeyframeUndo != nullptr; }
  bool IsMultiDrag() const { return m_bMultiDrag; }
  bool HoldsMouseCapture() const { return m_bMouseCaptured; }
  POINT GetLastMousePoint() const { return m_LastMousePoint; }

  // ---- document updates, node preparation and the status line (MfcglViewUpdate.cpp) ----
  static constexpr UINT kMsgStatusText = 0x8001;  // to the main frame, the text in the parameter block
  static constexpr const char* kStatusDuringPlay = "STATUS UPDATES DURING PLAY";
  static constexpr const char* kFontUnavailableText = "Font %s is not available\n";
  static constexpr const char* kNoFontDataText = "Character '%c' has no font data";
  static constexpr const char* kMovieNotLoadedText = "Movie file \"%s\" not loaded for \"%s\"";
  // Element values of 3D characters and 3D templates: the font data (an object value, CFontData*) and
  // whether the font is installed (an integer value).
  static constexpr int32_t kFontDataValue = 28;
  static constexpr int32_t kFontAvailableValue = 29;
  // A 3D template's shift: an integer value, the direction code of the row shifts (steps of 0.01).
  // A 3D template takes its row shifts as this value (the direction code, 1-6 and 8-13 with Shift).
  static constexpr int32_t kTemplateShiftValue = 31;
  static constexpr double kTemplateNudgeStep = 0.01;  // a 3D template's character, per key
  // Prepares one node's element for display: shared font data, the text window's engine window, movies.
  void PrepareNode(CNode* node);
  // Every node of the scene record's graph (none: the document's current scene).
  void PrepareAllNodes(CSceneElements* scene);
  void UpdateStatusText();
  // Builds the status line for the client rectangle and the text window (none: the scene point and the
  // current node) and sends it to the main frame.
  void SendStatusText(const RECT* client, CWindow2D* window);
  std::string BuildStatusText(const RECT& client, CWindow2D* window);
  bool HasFocus() const { return canvas::ViewHost().CanvasHasFocus(); }
  class FrameOverlay;
  bool m_bCurrentWindowMarked = false;
  // Converts between the mouse point in the window and the scene point under it.
  void MapMousePoint(bool toScene);
  double GetMouseX() const { return m_MouseX; }
  double GetMouseY() const { return m_MouseY; }
  double GetMouseDepth() const { return m_MouseDepth; }
  double GetMouseSceneX() const { return m_MouseSceneX; }
  double GetMouseSceneY() const { return m_MouseSceneY; }
  double GetMouseSceneZ() const { return m_MouseSceneZ; }
  void SetMouseScenePoint(double x, double y, double z) {
    m_MouseSceneX = x;
    m_MouseSceneY = y;
    m_MouseSceneZ = z;
  }
  int32_t GetCurrentFontIndex() const { return m_nCurrentFontIndex; }
  int32_t GetFontChange() const { return m_nFontChange; }
  CFontData* GetFontDataAt(size_t index) const { return index < m_FontData.size() ? m_FontData[index].get() : nullptr; }
  bool IsCameraSelected() const { return m_bCameraSelected; }
  // The scene camera's projection distance (0.5 over the tangent of half its field of view).
  double GetProjectionDistance() const { return m_ProjectionDistance; }
  void SetProjectionDistance(double distance) { m_ProjectionDistance = distance; }
  CNode* GetCurrentNodePtr() const { return m_pCurrentNode; }
  // The code of the current 3D character, or of the character at the caret of the current text window;
  // -1 for anything else.
  int32_t GetCurrentCharacterCode() const;

protected:
  // The hint handlers that do more than a line; false when the whole update stops.
  bool OnNodeSelectedHint(CNode* node);
  bool OnFontHint(uint32_t sub, void* argument);
  bool OnEffectHint(uint32_t sub, void* argument);
  void OnSceneReplacedHint();
  void OnSceneLoadedHint(uint32_t sub, CSceneElements* scene);
  // The playout page follows the scene made current.
  void SelectPlayoutSceneOf(CSceneElements* record);
  void RefreshLengthOrClear(CSceneElements* scene);
  // The entry of m_FontData equal to `font` (appended when there is none); its index.
  int32_t ShareFontData(std::unique_ptr<CFontData> font, CFontData** shared);
  bool StatusDuringPlay() const;
  // The status line after a change, as the channel's state allows it.
  void RefreshStatusAfterEdit(CWindow2D* window);
  int32_t m_nCurrentFontIndex = -1;
  int32_t m_nFontChange = 0;
  bool m_bTextScrollState = false;
  double m_ProjectionDistance = 0.0;

public:
  // ---- row, word and tab commands of text windows (MfcglViewRows.cpp) ----
  static constexpr UINT kCmdShiftRowRight = 32976;
  static constexpr UINT kCmdShiftRowLeft = 32977;
  static constexpr UINT kCmdShiftRowUp = 32978;
  static constexpr UINT kCmdShiftRowDown = 32979;
  static constexpr UINT kCmdSuperShiftRowRight = 32981;
  static constexpr UINT kCmdSuperShiftRowUp = 32982;
  static constexpr UINT kCmdSuperShiftRowDown = 32983;
  static constexpr UINT kCmdSuperShiftRowLeft = 32984;
  static constexpr UINT kCmdSqueezeWordLeft = 33221;
  static constexpr UINT kCmdSqueezeWordRight = 33223;
  static constexpr UINT kCmdSqueezeRow = 33225;
  static constexpr UINT kCmdExpandRow = 33227;
  static constexpr UINT kCmdSqueezeDialog = 32989;
  static constexpr UINT kCmdPrevWord = 1169;
  static constexpr UINT kCmdNextWord = 1170;
  static constexpr UINT kCmdSwapRowUp = 33071;
  static constexpr UINT kCmdSwapRowDown = 33072;
  static constexpr UINT kCmdInsertRow = 33084;
  static constexpr UINT kCmdDeleteRow = 33085;
  static constexpr UINT kCmdDeleteToEndOfRow = 33268;
  static constexpr UINT kCmdSelectAll = 32794;
  static constexpr UINT kCmdCtrlTab = 33112;
  static constexpr UINT kCmdInsertRowTab = 33200;
  static constexpr UINT kCmdSelectRowTab = 33202;
  static constexpr UINT kCmdNextRowTab = 33206;
  static constexpr UINT kCmdPrevRowTab = 33207;
  static constexpr UINT kCmdRowTabPropertiesAtMouse = 33203;
  static constexpr UINT kCmdRowTabProperties = 33213;
  static constexpr UINT kCmdTabColumnMode = 33205;
  static constexpr UINT kCmdColumnIndicator = 33210;
  static constexpr UINT kCmdRowShiftLock = 33209;
  static constexpr UINT kCmdSwapRowPrioritiesUp = 33214;
  static constexpr UINT kCmdSwapRowPrioritiesDown = 33290;
  static constexpr UINT kCmdWordWrap = 41018;
  static constexpr UINT kCmdPickupColorFont = 33113;
  static constexpr UINT kCmdSetColorFont = 33114;
  static constexpr UINT kCmdBlankAtCaret = 33118;
  static constexpr UINT kCmdTextWindowWordCommands = 33503;
  static constexpr UINT kMsgSqueezeWordLeft = 1127;
  static constexpr UINT kMsgSqueezeWordRight = 1128;
  static constexpr UINT kMsgExpandRow = 1143;
  static constexpr UINT kMsgSqueezeRow = 1144;
  static constexpr UINT kMsgBeginTextEditUndo = 1136;
  static constexpr UINT kMsgTextUndoNode = 1145;
  static constexpr UINT kCmdTemplateBarRefresh = 1420;

  // The current element as a text window (IME guard clear), and as an editable one.
  CWindow2D* GetCurrentTextWindow() const;
  CWindow2D* EditableTextWindow() const;
  static bool IsEditableKind(int kind);
  // A row command by id; false when its precondition failed (nothing done, nothing recorded).
  bool RunRowCommand(UINT id);
  // The view as the spline windows' commands reach it (InstallSplineCommands).
  SplineCommandView SplineCommands();
  // The handler of one of the canvas's private row messages.
  LRESULT OnRowMessage(UINT message);
  void OnUpdateRowCommand(CCmdUI* cmd);
  bool IsRowShiftLocked() const { return m_bRowShiftLock; }
  bool IsTabColumnMode() const { return m_bTabColumnMode; }
  CNode* GetTextUndoNode() const { return m_pTextUndoNode; }
  // Feeds of the Alt+F3 blank: the canvas's character and key-down handlers (text entry and the keys
  // install them; none: the character goes to the window's engine).
  std::function<void(char16_t ch, int repeat, int scan)> m_onChar;
  std::function<void(int key, int repeat, int data)> m_onKeyDown;
  // Alt+B (bottom) and Alt+L (left): the selected text windows take the current one's anchor; Shift+F10
  // opens the context menu. False for every other system key.
  bool OnSysKeyDown(UINT key, UINT flags);

protected:
  void InstallRowCommands();
  void InstallRowMessages();
  bool ShiftRows(UINT id);
  // A super shift has a text window or a 3D template to work on.
  bool SuperShiftApplies() const;
  bool RowTabProperties(bool atMouse);
  bool SwapRowPriorities(bool up);
  bool PickupColorFont();
  bool SetColorFont();
  bool BlankAtCaret();
  bool m_bRowShiftLock = false;
  CNode* m_pTextUndoNode = nullptr;

public:
  // ---- locked transforms (MfcglViewTransforms.cpp) ----
  static constexpr const char* kPositionLockedText = "Position is locked for this object.  Enable via right click menu.";
  static constexpr const char* kRotationLockedText = "Rotation is locked for this object.  Enable via right click menu.";
  static constexpr const char* kScalingLockedText = "Scaling is locked for this object.  Enable via right click menu.";
  static constexpr const char* kCenteringLockedText = "Centering is locked for this object.  Enable via right click menu.";
  void MoveNode(UINT flags, int32_t dx, int32_t dy, CNode* node, bool keyboard = false);
  void RotateNode(UINT flags, int32_t dx, int32_t dy, CNode* node);
  void ScaleNode(UINT flags, int32_t dx, int32_t dy, CNode* node);
  void CenterNode(UINT flags, int32_t dx, int32_t dy, CNode* node);
  bool MoveByPixels(int32_t dx, int32_t dy, CNode* node, const double* values, double* outX, double* outY,
                    double* outZ);
  void GetPixelScale(double z, double* outX, double* outY);
  void SnapNodeToGrid(CNode* node);
  bool IsTransformChanged() const { return m_bTransformChanged; }
  int32_t GetMoveRemainderX() const { return m_MoveRemainderX; }
  int32_t GetMoveRemainderY() const { return m_MoveRemainderY; }
  void ClearMoveRemainders() { m_MoveRemainderX = m_MoveRemainderY = 0; }
  void SetMousePoint(double x, double y, double depth) {
    m_MouseX = x;
    m_MouseY = y;
    m_MouseDepth = depth;
  }

  // ---- picking (MfcglViewPick.cpp) ----
  // The process-wide pick buffer: the selection buffer and the hit count of the last pick render.
  struct PickBuffer {
    std::vector<GLuint> names;
    int32_t hits = 0;
  };
  static constexpr int32_t kPickEntries = 64;
  static constexpr GLuint kPickNodeBase = 4000;
  static constexpr GLuint kPickPartBase = 3000;
  static constexpr GLuint kPickPathKeyBase = 0x10000;
  static void AllocatePickBuffer(int32_t entries);
  static void FreePickBuffer();
  static PickBuffer* GetPickBuffer();
  void RenderPickBuffer(int32_t x, int32_t y);
  int32_t PickFromBuffer(int32_t x, int32_t y, CNode* node, int32_t* out = nullptr);
  // The surface of a picked 3D model goes to the properties window's surface page when it takes picks.
  void TakeSurfacePick(CNode* node, const PickBuffer& buffer);
  int32_t PickNodeAt(int32_t x, int32_t y);
  int32_t ClickSelectedTextWindow(int32_t x, int32_t y, UINT flags);
  int32_t ClickThroughNodes(int32_t x, int32_t y, UINT flags, bool fromNext);
  int32_t TextWindowClick(CNode* node, CWindow2D* window, int32_t x, int32_t y, UINT flags);
  int32_t HitTestHandles(POINT point, const RECT& rect);
  bool WasSplitHit() const { return m_bSplitHit; }
  // The focus value of a view region, which scales the wheel's zoom step (0.1 to 1.0).
  double GetRegionFocus(int32_t region) const { return m_RegionFocus[size_t(region & 3)]; }
  // The key of a node's motion path that a pick selected, and whether path editing is on for it.
  struct PathKeyPick {
    CNode* node = nullptr;
    int32_t key = -1;
    bool editing = false;
  };
  const PathKeyPick& GetPathKeyPick() const { return m_PathPick; }
  void SetPathKeyPick(const PathKeyPick& pick) { m_PathPick = pick; }

protected:
  // Selection helpers of the mouse and the pick.
  CNode* FirstSelectedNode() const;
  bool TextWindowTakesClick(CNode* node, CWindow2D* window, int32_t x, int32_t y);
  void StopPlaybackTail();
  void RefreshPlayedAnimationLength(bool requireIdle);
  void RecordPlayLine(bool outputCounted, bool altShift);
  // The node whose keys a transform writes (its top-most ancestor without flag 4).
  void WriteTransform(UINT flags, CNode* node, int32_t firstParam, const double* oldValues, const double* newValues,
                      int32_t frame, const double* pivot);
  bool CheckLock(CNode* node, const char* lockedText);
  int32_t TransformFrame() const;
  void CaptureMouse();
  void ReleaseMouseCapture();

  bool m_bPlayOnOutputRequest = false;
  bool m_bMultiDrag = false;
  int32_t m_LastMoveX = 0;
  int32_t m_LastMoveY = 0;
  UINT m_LastMoveFlags = 0;
  int32_t m_MoveRemainderX = 0;
  int32_t m_MoveRemainderY = 0;
  bool m_bMouseCaptured = false;
  bool m_bSplitHit = false;
  bool m_bSplitDragging = false;
  bool m_bImeGuard = false;
  bool m_bTabColumnMode = false;
  POINT m_LastMousePoint{0, 0};
  PathKeyPick m_PathPick;
  std::array<double, 4> m_RegionFocus{1.0, 1.0, 1.0, 1.0};
  // The button down placed the text caret: a move-tool drag then selects text.
  bool m_bCaretPlaced = false;

public:
  // ---- text entry and the input method (MfcglViewText.cpp) ----
  // Bits of m_nInputMode.
  static constexpr int32_t kInputTranslate = 1;        // translation mode on
  static constexpr int32_t kInputTranslateOnce = 2;    // translate the next character only
  static constexpr int32_t kInputUnicodePending = 4;   // the last key-down produced characters
  // Bit 24 of a key message's data: an extended key (the numeric-pad Enter among them).
  static constexpr UINT kKeyDataExtended = 1u << 24;
  // The flags bit a translated or wide character carries to the engine.
  static constexpr UINT kCharTranslated = 0x100;
  static constexpr UINT kMsgImeFinish = 1607;
  static constexpr UINT kMsgReadTypedNumber = 1125;
  static constexpr const char* kRgbCharacterMissingText = "Cannot open file for RGB character \"%c\" (%d)";
  static constexpr const char* kTranslationModeLine = "ActiveCanvas.TranslationMode %s\r\n";
  // Enter in 3D text: the caret goes this far below the mouse pointer; a space moves it this far right.
  static constexpr double kNewLineDrop = 60.0;
  static constexpr double kSpaceAdvance = 40.0;

  // WM_CHAR: a UTF-16 unit (or a composed code point), its repeat count and key data.
  void OnChar(UINT ch, UINT repeat, UINT flags);
  // WM_DEADCHAR: the next key composes.
  void OnDeadChar();
  // The input method's composition (Qt's pre-edit and commit strings stand for the composition and the
  // result string): `ch` the first unit of the text (0 when there is none), `insertChar` the input
  // method inserted a single character.
  LRESULT OnImeComposition(UINT ch, const std::u16string& text, bool result, bool insertChar);
  LRESULT OnImeStartComposition();
  LRESULT OnImeEndComposition();
  // The input method's result: the composition typed so far leaves its target and the result goes to
  // the composition window, which hands it over as typed characters (without that window it is typed
  // straight in).
  LRESULT OnImeResult(const std::u16string& text);
  // Message 1607: the composition window hands its text over.
  LRESULT OnImeFinish();
  void* GetImeDialog() const { return m_pImeDialog; }
  void* GetImeEdit() const { return m_hImeWnd; }
  bool IsKoreanKeyboard() const;
  bool IsImeComposing() const { return m_bImeComposing; }
  bool IsImeGuardSet() const { return m_bImeGuard; }
  void TypeInTextWindow(CWindow2D* window, UINT ch, UINT repeat, UINT flags);
  void Type3DCharacter(UINT ch, UINT repeat, UINT flags);
  // Places a new 3D character element on a new node at the 3D caret (the node owns the element).
  void Add3DCharacter(CCharacterPrimitive* character);
  void RecordTextEdits(CWindow2D* window, int32_t count);
  void DiscardPendingUndo();
  int32_t GetInputMode() const { return m_nInputMode; }
  void SetInputMode(int32_t mode) { m_nInputMode = mode; }
  double GetCaretX() const { return m_CaretX; }
  double GetCaretY() const { return m_CaretY; }
  void SetCaret(double x, double y) {
    m_CaretX = x;
    m_CaretY = y;
  }
  bool IsCharComplete() const { return m_bCharComplete; }
  // The font new 3D characters take, looked up when the next one is typed.
  void ChooseCharacterFont(const LOGFONTA& font) {
    m_LogFont = font;
    m_bInitialised = true;
  }
  // The 3D template the canvas types into (its caret is the active one), none when typing is elsewhere.
  C3DTemplate* GetTypingTemplate() const { return m_pTypingTemplate; }

  // ---- keyboard (MfcglViewKeys.cpp) ----
  static constexpr UINT kMsgResortTextWindow = 1166;
  static constexpr UINT kCmdKeypadDigitFirst = 32951;
  static constexpr UINT kCmdKeypadDigitLast = 32960;
  static constexpr UINT kCmdKeypadClear = 32949;
  static constexpr UINT kCmdKeypadClearAlt = 32833;
  static constexpr UINT kCmdSelectPreviousObject = 33502;
  static constexpr int32_t kMaxMessageNumber = 100000000;
  static constexpr const char* kActivateFrameLine = "Kesto.ActivateFrame %s\r\n";
  // WM_KEYDOWN and WM_KEYUP: a virtual key, its repeat count and the key data (scan-code word in the
  // high word).
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnKeyUp(UINT key, UINT repeat, UINT flags);
  LRESULT OnResortTextWindow(CWindow2D* window);
  // The digit of a keypad command (32951 to 32960), -1 for another id.
  static int32_t KeypadDigitOf(UINT id);
  void OnKeypadDigit(int32_t digit);
  void OnKeypadClear();
  void OnSelectPreviousObject();
  // True when the cursor was set: the text window's engine chose its text cursor, or the cursor table's
  // entry of the mouse mode is shown (set again only when it changes).
  bool OnSetCursor(bool inClient);
  static constexpr int32_t kTextEngineCursor = -2;
  // The cursor OnSetCursor last chose: a cursor-table index, kTextEngineCursor, or -1 (the default).
  int32_t GetShownCursor() const { return m_nShownCursor; }
  // Where the focus went: 1 the 2D object dialog (or a child of it), 2 the template bar, 0 elsewhere.
  void OnKillFocus(int32_t newFocus);
  bool IsDeadKeyPending() const { return m_bDeadKeyPending; }
  // The characters the last key-down produced (the Qt key event's text stands for the layout's).
  void SetKeyCharacters(const std::u16string& text);
  int32_t GetUnicodeCharCount() const { return m_nUnicodeChars; }

  // ---- full screen (MfcglViewFullScreen.cpp) ----
  // Command 32964: the current text window takes the whole raster (its width at the pixel aspect, less
  // a horizontal scroll bar) with its anchor at the canvas's top-left corner, marked full screen; one
  // undo step. False when there is no current text window (or the input-method guard is set), no
  // document or no channel.
  bool MakeTextWindowFullScreen();
  // A scene point as canvas pixels (x, y) and its distance in front of the canvas camera, and back: the
  // point on the ray through a canvas pixel at that distance. False without a channel or context.
  bool ProjectToCanvas(const double in[3], double out[3]);
  bool UnprojectFromCanvas(const double in[3], double out[3]);
  static RECT FullScreenWindowRect(const SceneRaster& raster, bool horizontalBar);

  // ---- text-window alignment, sizing and justification (MfcglViewAlign.cpp) ----
  static constexpr UINT kCmdAlignLeft = 32972;
  static constexpr UINT kCmdAlignRight = 32973;
  static constexpr UINT kCmdAlignTop = 32974;
  static constexpr UINT kCmdAlignBottom = 32975;
  static constexpr UINT kCmdMakeSameWidth = 32980;
  static constexpr UINT kCmdLeftJustify = 32847;
  static constexpr UINT kCmdCenterJustify = 32848;
  static constexpr UINT kCmdRightJustify = 32849;
  static constexpr UINT kCmdVerticalCentering = 32850;
  static constexpr UINT kCmdCenterJustifyKey = 33116;  // Alt+F1
  static constexpr UINT kCmdCenterPageKey = 33117;     // Alt+F2
  static constexpr UINT kCmd2DFramesOn = 32966;
  static constexpr UINT kCmdScalingIncrement = 33270;  // Ctrl+Alt+I
  static constexpr const char* kScalingIncrementTitle = "Enter Scaling Increment";
  static constexpr const char* kScalingIncrementLine = "ActiveCanvas.ScalingIncrement %d\r\n";
  // 32972-32975: the selected text windows (or the selected template fields of the current window) take
  // the current window's edge; one undo step. False when nothing was aligned.
  bool AlignTextWindows(UINT id);
  // 32980: the selected text windows (or template fields) take the current window's width and height.
  bool MakeSameSize();
  // The justify commands; false when neither a text window nor a 3D template took the justification.
  bool JustifyTextWindow(UINT id);
  // 32966: the edit frame and scroll bars of every selected text window toggle.
  void ToggleSelectedEditFrames();
  // 33270: the engine's mouse scaling step, from the numeric entry dialog; false when cancelled.
  bool EnterScalingIncrement();
  // A text window's edges in scene units at the current frame. The window hangs from its anchor (its
  // top-left corner as the canvas draws it): the top edge is the anchor's y, the left edge its x.
  bool GetTextWindowVerticalExtent(CNode* node, double* bottom, double* top);
  bool GetTextWindowHorizontalExtent(CNode* node, double* left, double* right);
  // The document's window geometry: vertical gives (top, bottom), horizontal (right, left).
  bool GetWindowExtents(CNode* node, int32_t parameter, bool vertical, double& first, double& second) override;
  void ResizeTextWindowToSize(CNode* node, int32_t width, int32_t height) override;
  void CaptureAlignUndo(CNode* node, int32_t step) override;
  // A window's pixel size in client pixels (scaled by client size over raster size).
  SIZE ClientPixelSize(const CWindow2D& window) const;

  // ---- element nodes of text windows (MfcglViewElementNodes.cpp) ----
  static constexpr UINT kCmdAnimateElements = 33193;
  // 33193: every selected text window switches its animated-elements mode.
  void OnAnimateElements();
  // Rebuilds the element nodes of a window in animated-elements mode: of one template field, or of the
  // whole window without one.
  void RefreshWindowElementNodes(CWindow2D* window, CLegacyRowBased* row);
  // After external text changes of a whole scene (none: the current one).
  void ApplyToSceneNodes(CSceneElements* record) override;

  // ---- keyboard nudges of the scene (MfcglViewNudge.cpp) ----
  static constexpr UINT kCmdShiftPageUp = 33047;
  static constexpr UINT kCmdShiftPageDown = 33048;
  static constexpr UINT kCmdShiftPageLeft = 33049;
  static constexpr UINT kCmdShiftPageRight = 33050;
  static constexpr UINT kCmdSuperShiftPageUp = 33051;
  static constexpr UINT kCmdSuperShiftPageDown = 33052;
  static constexpr UINT kCmdSuperShiftPageLeft = 33053;
  static constexpr UINT kCmdSuperShiftPageRight = 33054;
  // The whole page ("SHIFT PAGE" on, the default) or the selected top-level objects move by `step`
  // pixels of a plain front view, one undo step per moved object. False only without a scene.
  bool NudgeScene(bool vertical, int32_t step);

protected:
  void InstallAlignCommands();
  void InstallElementNodeCommands();
  void InstallNudgeCommands();
  bool WindowEdge(CNode* node, bool vertical, double* anchor, double* edge);
  bool CanAlignTextWindows() const;
  void OnUpdateJustify(CCmdUI* cmd, int32_t justification);

public:

  // ---- viewports, multi view and 2D frames (MfcglViewViewports.cpp) ----
  static constexpr UINT kCmdFrontView = 33040;
  static constexpr UINT kCmdTopView = 33044;
  static constexpr UINT kCmdPerspectiveView = 33046;
  static constexpr UINT kCmdLeftView = 33042;
  static constexpr UINT kCmdMultiView = 33043;
  static constexpr UINT kCmd2DFrames = 33230;
  static constexpr const char* kTwoDFramesLine = "ActiveCanvas.Scene.TwoDFrames %s\r\n";
  void LayoutViewports();
  void SelectViewport(int32_t index);
  bool IsMultiView() const;
  void SetMultiView(bool on);
  int32_t ViewportAt(int32_t x, int32_t y) const;
  POINT ToViewportPoint(POINT point, int32_t index) const;
  void ActivateViewportAt(POINT point);
  void DragSplit(POINT point);
  void RotateViewport(UINT flags, int32_t dx, int32_t dy);
  void OrbitViewport(UINT flags, int32_t dx, int32_t dy);
  void Toggle2DFrames();
  static bool Are2DFramesShown();
  static void Set2DFramesShown(bool on);
  double GetSplitX() const { return m_SplitX; }
  double GetSplitY() const { return m_SplitY; }
  void SetSplit(double x, double y) {
    m_SplitX = x;
    m_SplitY = y;
  }
  bool IsSplitDragging() const { return m_bSplitDragging; }
  void SetSplitDragging(bool on) { m_bSplitDragging = on; }
  POINT GetButtonDownPoint() const { return POINT{m_ButtonDownX, m_ButtonDownY}; }

protected:
  void InstallKeyCommands();
  void InstallViewportCommands();
  void InstallFullScreenCommand();
  // A nudge of the selected nodes by an arrow key (37 to 40).
  void NudgeSelection(UINT key, bool shift, bool ctrl);
  // The scene point on the canvas depth under a window point (the caret), by the current viewport.
  bool ScenePointUnder(double wx, double wy, double* x, double* y, double* z);
  // The window point (y down) where a scene point shows.
  bool WindowPointOf(double x, double y, double z, double* wx, double* wy);
  bool EnsureCurrentFont();
  void RedrawAfterTyping();
  // The element a character typed into a window in animated-elements mode made: keyed by the window's
  // text effect when one applies, else given a node of its own under the window's group node.
  void AnimateTypedElement(CWindow2D* window);
  void AddTypedElementNode(CWindow2D* window);
  // A picture, movie or flipbook just embedded in a window that animates its elements gets a node of
  // its own with its undo step; a movie's or flipbook's node becomes the current node.
  void AddEmbeddedElementNode(CWindow2D* window, bool makeCurrent);
  // Typing or a caret key: the window leaves a momentary modified space and stops showing its effect
  // progress (not while it renders with the scene camera, where only the progress goes).
  void LeaveMomentarySpace(CWindow2D* window);
  int32_t m_nInputMode = 0;
  int32_t m_nShownCursor = -1;
  std::array<char16_t, 100> m_UnicodeChars{};
  int32_t m_nUnicodeChars = 0;
  bool m_bDeadKeyPending = false;
  bool m_bImeComposing = false;
  size_t m_nImeLength = 0;  // the units of the composition typed into the target
  uint32_t m_LeadByte = 0;
  uint32_t m_TrailByte = 0;
  bool m_bCharComplete = true;
  double m_LeftViewDepth = 0.0;
  C3DTemplate* m_pTypingTemplate = nullptr;
  std::unique_ptr<CUndoEvent> m_pPendingTextUndo;
  std::unique_ptr<CUndoEvent> m_pPendingAlignUndo;
  std::unique_ptr<CUndoEvent> m_pPendingAlignSizeUndo;
  std::unique_ptr<CUndoEvent> m_pPendingReplaceUndo;
  double m_SplitX = 0.5;
  double m_SplitY = 0.5;

public:
  // ---- inserting objects (MfcglViewInsert.cpp) ----
  static constexpr UINT kCmdInsertText = 32947;
  static constexpr UINT kCmdInsertCrawl = 32946;
  static constexpr UINT kCmdInsertRoll = 32945;
  static constexpr UINT kCmdInsertClock = 33152;
  static constexpr UINT kCmdInsertTimer = 32878;
  static constexpr UINT kCmdInsertTypeOn = 33248;
  static constexpr UINT kCmdInsertSpline = 33129;
  static constexpr UINT kCmdInsertTemplate = 32895;
  static constexpr UINT kCmdCharacterGeneratorMode = 32876;
  static constexpr int32_t kMaxTimers = 8;
  static constexpr int32_t kMinInsertWidth = 200;
  static constexpr const char* kTimerLimitText = "The maximum number of timers in a scene \n is limited to 8";
  static constexpr const char* k3DTemplateName = "3D Template";
  static constexpr const char* kTemporaryWindowName = "2D Text Temp";
  // The node name and macro object of a text window kind (0 to 7).
  static const char* InsertNodeName(int32_t kind);
  // The window width of an insert into a view W pixels wide with the margin fraction m: the margins
  // shrink (below zero for a view narrower than 200 pixels) so that the window is at least 200 wide.
  static int32_t InsertWindowWidth(int32_t W, double m);
  // Inserts a text window of a kind; the new node, none when nothing was inserted.
  CNode* InsertObject(int32_t kind);
  // Command 32895: a template field in the selected text window, else a 3D template.
  void OnInsertTemplate();
  CNode* Insert3DTemplate();
  // A text window with its node, not added to the scene (automation's scratch window); owned by the
  // caller with its node.
  CWindow2D* CreateTemporaryTextWindow(const EFFPAR& style, const LOGFONTA& font);
  int32_t GetTemplateFieldIndex() const { return m_nTemplateFieldIndex; }
  int32_t GetTemplateFieldCount() const { return m_nTemplateFieldCount; }

  // ---- importing graphics and 3D objects (MfcglViewImport.cpp) ----
  static constexpr UINT kCmdImportGraphic = 32870;
  static constexpr UINT kCmdInsertFlipbook = 33242;
  static constexpr UINT kCmdFlipbookProperties = 33252;
  static constexpr UINT kCmdVideoCapture = 33176;
  static constexpr UINT kCmdImport3DObject = 32900;
  static constexpr int32_t kSourceFile = 0;
  static constexpr int32_t kSourceTavisk = 33150;
  static constexpr int32_t kSourceQuantel = 33154;
  static constexpr const char* kCreateFailedText = "Could not create object!\n";
  static constexpr const char* kTaviskFailedText = "Could not retrieve Tavisk still!";
  static constexpr const char* kQuantelFailedText = "Unknown Error retrieving Quantel File";
  static constexpr const char* kImportFailedText = "Failed to import %s";
  static constexpr const char* kPasteFormatText = "Format not supported; Could not create object!";
  static constexpr const char* kEmbedQuestion = "Embed image in \"%s\"?\n(Select No to add to scene, Cancel to Abort)";
  static constexpr const char* kCaptureAbortText = "CapturePixels aborting; PBuffer in use on FB%d";
  // Where CreateNodeForPrimitive puts a new element.
  struct NodePlacement {
    CPrimitive* element = nullptr;
    std::string name;
    double x = 0.0, y = 0.0;
    double xScale = 1.0, yScale = 1.0;
    bool noGridSnap = false;
    bool interactive = true;  // undo, selection, delay
    int32_t inFrame = -1;     // -1: from the channel
    int32_t outFrame = -1;
  };
  // The out-frame of a movie placed at in-frame i (CreateNodeForPrimitive's rule); `given` -1: none.
  static int32_t MovieOutFrame(const CanvasMovieTiming& timing, double sceneRate, int32_t in, int32_t given,
                               int32_t defaultLength);
  void OnImportGraphic();
  // The flipbook region dialog: a new flipbook on a node of its own, or the current one edited.
  void OnFlipbookRegion(bool edit);
  // "&Video Capture": the channel manager shows its capture window when the current channel has a
  // video input.
  void OnVideoCapture();
  void OnImport3DObject();
  // The layers a picture file holds (1 for a flat file, 0 when it cannot be read).
  static int32_t CountImageLayers(const std::string& path);
  CPrimitive* ImportImageFile(const std::string& path, const std::string& name, int32_t source, bool pointTest);
  // A browser drag over the canvas (MfcglViewBrowserDrop.cpp): the node of the 2D image element under a
  // client point in the current frame, none elsewhere.
  CNode* PictureNodeAt(int32_t x, int32_t y);
  // A browser picture dropped on an image node: the node's picture becomes the file, one undo step;
  // false when the node holds no 2D image or the file cannot be read.
  bool ReplaceNodePicture(CNode* node, const std::string& path);
  bool Import3DObject(const std::string& path, int32_t option);
  CNode* CreateNodeForPrimitive(const NodePlacement& placement);
  CNode* PasteGraphic();
  // The document's paste when the clipboard holds none of the program's own scene data.
  bool PasteClipboard() override { return PasteGraphic() != nullptr; }
  // Renders the channel's scene off-screen into `pixels` (none: render only).
  void CapturePixels(int32_t width, int32_t height, uint8_t* pixels, void* extra1, void* extra2, int32_t format,
                     bool useFBO, void* altPBuffer);
  bool ReadNoPreMultiplySetting();
  const std::string& Get3DObjectFolder() const { return m_3DObjectFolder; }

  // ---- element commands, update messages and font changes (MfcglViewElementCommands.cpp) ----
  static constexpr UINT kCmdNormalSpace = 32961;
  static constexpr UINT kCmdModifiedSpace = 32962;
  static constexpr UINT kCmdUseSceneCamera = 41017;
  static constexpr UINT kCmdContinuousUpdate = 41144;
  static constexpr UINT kCmdShowEffectProgress = 33105;
  static constexpr UINT kMsgTemplateSettings = 1124;
  static constexpr UINT kMsgUpdateMovie = 1255;
  static constexpr UINT kMsgUpdateImage = 1256;
  static constexpr UINT kMsgUpdate3DTemplateText = 1257;
  static constexpr UINT kMsgUpdate3DObjectTexture = 1258;
  static constexpr UINT kMsgCustomElementCall = 1624;
  static constexpr UINT kMsgActivateTransition = 1625;
  static constexpr UINT kMsgFontChange = 0x8064;
  // Result codes of the element update messages.
  static constexpr LRESULT kUpdateDone = 0;
  static constexpr LRESULT kUpdatePreviewing = -1;
  static constexpr LRESULT kUpdateNoMovie = 105;
  static constexpr LRESULT kUpdateMovieNotLoaded = 16850;
  static constexpr LRESULT kUpdateMovieNotFound = 16851;
  static constexpr LRESULT kUpdateNotFound = 16852;
  static constexpr LRESULT kUpdateImagePreviewing = 32785;
  static constexpr int32_t kFirst3DTemplateField = 101;
  static constexpr const char* kMoviePreviewText = "Cannot update movie while playing to preview";
  static constexpr const char* kBitmapPreviewText = "Cannot update bitmap while playing to preview";
  static constexpr const char* kMovieUpdateFailedText = "Zlt Update on Movie \"%s\" Failed; File \"%s\" not loaded";
  static constexpr const char* kFileNotFoundText = "File Not Found: %s";
  static constexpr const char* kAllGroups = "_ALLGROUPS_";
  // Where a file name of an update message came from: names from remote control and automation are
  // kept inside their asset folder.
  enum class NameOrigin { Local, Remote };
  // A name of an update message as a file: square brackets stripped, "c/x" read as "c:/x", a bare name
  // taken in the asset folder of its kind. A remote name that leaves the folder (or names a UNC or
  // device path, or lies outside the configured root) gives none.
  std::optional<std::string> ResolveUpdateFile(const std::string& name, const std::string& kind, NameOrigin origin) const;
  static std::string StripBrackets(const std::string& name);
  LRESULT UpdateMovieFile(CPrimitive* movie, const std::string& file, NameOrigin origin = NameOrigin::Local);
  LRESULT OnUpdateMovieByName(const std::string& node, const std::string& file, NameOrigin origin);
  LRESULT OnUpdateImageByName(const std::string& node, const std::string& file, NameOrigin origin);
  LRESULT OnUpdate3DTemplateText(const std::string& node, const std::u16string& text);
  LRESULT OnUpdate3DObjectTexture(const std::string& request, const std::string& file, NameOrigin origin);
  LRESULT OnActivateTransition(CSceneGraph* graph, const std::string* name);
  // The graph is one of the scenes of the view's channel, on either side (compared, never read).
  bool HoldsSceneGraph(const CSceneGraph* graph) const;
  // 1124: with a text, that template field takes it (the not-found code without such a field); without
  // one, the selected template field takes the template bar's settings and a text-edit undo step.
  LRESULT OnTemplateSettings(int32_t field, const char16_t* text);
  // 1624: the node's element takes the call (a text window its field text); E_INVALIDARG without a
  // node of a scene or without a record, E_NOTIMPL for elements that take no calls.
  LRESULT OnCustomElementCall(CNode* node, const ElementCallRecord* record);
  // One template field of the active scene, in field order: a numbered text region of a text window
  // (region 1 and up) or a 3D template (numbered 101, 102, ... in drawing order).
  struct TemplateFieldRef {
    CNode* node = nullptr;
    CWindow2D* window = nullptr;
    int32_t region = 0;  // the region of the window; 0 for a 3D template
    C3DTemplate* characters = nullptr;
    int32_t number = -1;  // negative: none
  };
  // The fields sorted by number, unnumbered ones last (later equal numbers first); `count` takes the
  // number of regions and templates seen. `numberedOnly` leaves out unnumbered regions and 3D templates.
  std::vector<TemplateFieldRef> CollectTemplateFields(int32_t* count, bool numberedOnly) const;
  // Sets one field's text, by its number or by its position in field order; false without that field.
  bool SetTemplateField(int32_t index, const std::u16string& text, bool byNumber);
  LRESULT OnFontChange(const LOGFONTA* font, const EFFPAR* style);
  void OnToggleBackground(bool ctrl);
  bool LoadTemplateBar(CWindow2D* window);
  void PrepareTemplates(bool indirect);
  bool IsCurrentNode3DCharacter() const;
  // fontconfig knows an installed family of that name.
  static bool IsFontFaceInstalled(const char* face);
  // The render timer's tick.
  void OnRenderTimerTick();

protected:
  void InstallInsertCommands();
  void InstallImportCommands();
  void InstallElementCommands();
  void InstallElementMessages();
  CWindow2D* CreateInsertWindow(int32_t kind, int32_t canvasWidth);
  CNode* FindUpdateNode(const std::string& name) const;
  bool EmbedImageTest(CWindow2D* window, const std::string& name, bool pointTest) const;
  int32_t m_nTemplateFieldIndex = 0;
  int32_t m_nTemplateFieldCount = 0;
  std::string m_3DObjectFolder;

public:
protected:
  // The steps of the first update that reach the channel's scene and its GL state.
  void ApplySceneCamera();
  void StoreViewportMatrices();
  void LoadCursors();
  void RegisterCommandNames();
  void InstallCommandTable();
  bool m_bCommandNamesRegistered = false;
  // Glyph display lists with the window context current; false when the outline lists failed.
  bool BuildGlyphLists();
  void DeleteGlyphLists();
  // Stops and aborts the channel's play before the context and the display lists go.
  void StopChannelForDestroy();
  void CreateToolDialogs();
  // The pan back to the centre, with both scroll bars at 0.
  void ResetView();

  // ---- steps whose work belongs to other canvas services; each does the least by itself ----
  // Builds the outline glyph lists into the font context's selected font; false when it cannot.
  virtual bool BuildOutlineLists(void* dc, uint32_t listBase);
  virtual void ApplyPreviewCloneChoice(int32_t choice) { (void)choice; }
  virtual void ReleasePendingEditObjects() {}
  virtual void PrepareSceneNodes() { PrepareAllNodes(nullptr); }
  // Text entry at the first update: shows the caret.
  virtual void StartTextEntry();

  // ---- automation and macros ----
  IDispatch* m_pDispatch = nullptr;
  std::unique_ptr<ISelection> m_pSelection;

  // ---- rendering ----
  CViewGLContext* m_pGLContext = nullptr;  // the base view's window context
  CQuonGLContext* m_pBoardContext = nullptr;
  std::unique_ptr<CFrameBufferObject> m_pCaptureFBO;
  uint32_t m_nBitmapFontLists = 0;
  uint32_t m_nOutlineFontLists = 0;
  std::array<GLYPHMETRICSFLOAT, kOutlineGlyphLists> m_OutlineMetrics{};
  std::vector<std::unique_ptr<CFontData>> m_FontData;
  void* m_pClockTimerDialog = nullptr;
  PeriodicTimer m_Timer;  // the view's multimedia timer, stopped until the time display starts it
  HANDLE m_hRenderTimer = nullptr;
  HANDLE m_hPlayingEvent = nullptr;
  bool m_bWaitableTimers = false;
  WaitableTimerEntries m_WaitableTimers;

  // ---- embedded helpers ----
  CGLViewBitmapDropTarget m_DropTarget;
  CCanvasToolDialog m_TemplateBar{"CTemplateBarDialog", 232};
  CCanvasToolDialog m_3DTemplateBar{"C3DTemplateBarDialog", 10021};
  CCanvasToolDialog m_2DObjectDlg{"C2DObjectDialog", 299};
  CCanvasToolDialog m_3DObjectDlg{"C3DObjectDialog", 582};
  CCanvasToolDialog m_SqueezeDlg{"CSqueezeDialog", 240};
  CCanvasToolDialog m_2DTabDlg{"C2DTabDialog", 0};
  CCanvasToolDialog m_2DRowDlg{"C2DRowDialog", 0};
  std::array<CCanvasToolDialog*, kToolDialogCount> m_ToolDialogs{&m_TemplateBar, &m_3DTemplateBar, &m_2DObjectDlg,
                                                                 &m_3DObjectDlg, &m_SqueezeDlg, &m_2DTabDlg,
                                                                 &m_2DRowDlg};
  void* m_pImeDialog = nullptr;
  void* m_hImeWnd = nullptr;
  std::array<HCURSOR, kCanvasCursorCount> m_Cursors{};
  ReceiverId m_receiver = 0;

  // ---- view position, scrolling, mouse ----
  // Written on the user-interface thread, read by the thread that draws the canvas.
  std::atomic<float> m_ViewX{0.0f};
  std::atomic<float> m_ViewY{0.0f};
  std::atomic<float> m_ViewZ{0.0f};
  float m_ScrollRange = 40.0f;
  float m_ScrollLine = 0.5f;
  float m_ScrollPage = 2.5f;
  int32_t m_ScrollUnits = 500;
  CanvasScrollBar m_HorzBar;
  CanvasScrollBar m_VertBar;
  double m_MouseX = 0.0;
  double m_MouseY = 0.0;
  double m_MouseDepth = 0.0;
  double m_MouseSceneX = 0.0;
  double m_MouseSceneY = 0.0;
  double m_MouseSceneZ = -2.0;
  double m_DragDeltaX = 0.0;
  double m_DragDeltaY = 0.0;
  double m_DragDeltaZ = 0.0;
  // Written by the channel's drawing thread as it draws the frame, read by the mouse on the UI thread.
  std::array<RECT, 4> m_SelectionRects{};
  std::atomic<bool> m_bSelectionFrameShown{false};
  mutable std::mutex m_SelectionRectsLock;
  int32_t m_nGrabbedHandle = kNoHandle;
  int32_t m_ButtonDownX = 0;
  int32_t m_ButtonDownY = 0;
  std::unique_ptr<CUndoEvent> m_pPendingKeyframeUndo;
  CNode* m_pCurrentNode = nullptr;

  // ---- background and modes ----
  COLORREF m_BackgroundColor = kDefaultBackground;
  bool m_bCheckerBackground = false;
  bool m_bDefaultBackground = false;
  std::atomic<bool> m_bEditOnOutput{false};  // read by play threads (the squeeze managers)
  // Written by the channels from their threads.
  std::atomic<bool> m_bOutputStarted{false};
  std::atomic<bool> m_bSuspendOutput{false};
  std::atomic<bool> m_bChannelPlaying{false};
  std::atomic<bool> m_bChannelSwitching{false};
  std::atomic<int32_t> m_nLastChannel{1};
  std::atomic<bool> m_bTransferring{false};
  bool m_bDrawPending = false;
  bool m_bDrawn = true;
  bool m_bForceDraw = false;
  bool m_bOverlaysEnabled = true;
  bool m_bTextEntryActive = true;
  bool m_bCameraSelected = false;
  bool m_bSceneCameraApplied = false;
  bool m_bStartTextEdit = false;
  bool m_bCaretShown = false;
  bool m_bInitialised = false;
  LOGFONTA m_LogFont{};
  double m_CaretX = 0.0;
  double m_CaretY = 0.0;
  bool m_bTransformChanged = false;

public:
  // ---- context menus and object naming (MfcglViewContextMenu.cpp) ----
  static constexpr UINT kCmdRenameObject = 41013;
  static constexpr UINT kCmdColourCodeObject = 41021;
  static constexpr UINT kMsgRButtonDown = 0x0204;
  static constexpr UINT kMsgInitMenuPopup = 0x0117;
  static constexpr const char* kRenamePrompt = "New name for selected object:";
  static constexpr int32_t kMaxObjectName = 128;
  // WM_RBUTTONDOWN: the menu of the current object (none in playout mode).
  void OnRButtonDown(UINT flags, POINT point);
  // The menu the current object shows (none: the main frame's menu bar is shown instead);
  // `mainWindowOwner` is set for menus whose commands go to the main window.
  std::optional<CanvasMenu> ChooseContextMenu(bool* mainWindowOwner);
  std::optional<CanvasMenu> BuildTextWindowMenu(CWindow2D* window, bool withMaskItems);
  std::optional<CanvasMenu> BuildObjectMenu(CPrimitive* element, bool withMaskItems);
  void SetObjectMenuNames(CanvasMenu& menu, CPrimitive* element);
  POINT GetRightClickPoint() const { return POINT{m_RightClickX, m_RightClickY}; }
  // 41013: the current node takes a typed name.
  void OnRenameObject();
  // 41021: the selected nodes take a colour of the scene graph's text.
  void OnColourCodeObject();
  // 41108: the current 3D model element is saved as a ".3do" object file.
  void OnSave3DObject();

  // ---- the active text window and template navigation (MfcglViewTemplates.cpp) ----
  static constexpr UINT kCmdNextTextWindow = 33057;
  static constexpr UINT kCmdPrevTextWindow = 33058;
  static constexpr UINT kCmdRenumberTemplates = 33208;
  static constexpr UINT kCmdSpellCheck = 32896;
  static constexpr UINT kCmdAdvancedTextEffects = 33513;
  static constexpr UINT kMsgSelectTemplateAtCaret = 1130;
  // The current text window (IME guard clear); strict: none for clocks, timers, spline windows and
  // windows locked by playout mode.
  CWindow2D* GetActiveTextWindow(bool strict) const { return strict ? EditableTextWindow() : GetCurrentTextWindow(); }
  // Binds the template bar to the window; unless `keepSelection`, the window's node becomes current.
  void AttachTemplateBar(CWindow2D* window, bool keepSelection) override;
  // Selects the field of a region, or steps to the next (previous) field with wrap-around; the region
  // selected, none when nothing was.
  CLegacyRowBased* SelectTemplateField(CLegacyRowBased* region, bool backward);
  // The region of the first field (false) or of the next one (true); none past the last.
  CLegacyRowBased* NextTemplateFieldRow(bool next);
  CLegacyRowBased* SelectFirstTemplateRegion(CWindow2D* window);
  // The next text window after `window` in priority order, the first one for none.
  CWindow2D* GetNextTextWindow(CWindow2D* window) const;
  // 33057 and 33058.
  void SelectNextTextWindow(bool backward);
  void RenumberTemplates();
  // Message 1130: the template bar takes the window; with `selectField` the caret's field is selected.
  bool OnSelectTemplateAtCaret(bool selectField);
  int32_t GetTextWindowIndex() const { return m_nTextWindowIndex; }
  int32_t GetTemplateFillIndex() const { return m_nTemplateFillIndex; }

protected:
  void InstallContextMenuCommands();
  void InstallTemplateCommands();
  void InstallTemplateMessages();
  void OnUpdateContextMenuCommand(CCmdUI* cmd);
  CanvasMenu BuildMotionPathMenu() const;
  CanvasMenu BuildClipMenu(CPrimitive* clip);
  int32_t m_RightClickX = 0;
  int32_t m_RightClickY = 0;
  int32_t m_nTemplateFillIndex = 0;
  int32_t m_nTextWindowIndex = 0;
  int32_t m_nTextWindowCount = 0;
  bool m_bTextWindowSelected = false;
  CWindow2D* m_pActivatedWindow = nullptr;
  // An animation state was copied (Copy Animation State), so Paste Animation State has one to paste.
  bool m_bAnimationStateCopied = false;

public:
  // ---- element commands: locks, bounding box, masks, lock levels, animation state ----
  static constexpr UINT kCmdShow2DObjectProperties = 33234;
  static constexpr UINT kCmdCopyAnimationState = 33240;
  static constexpr UINT kCmdPasteAnimationState = 33241;
  static bool IsBoundingBoxOn(const CPrimitive* element);
  // 2D images and flipbooks drop their nearly transparent pixels.
  static bool IsAlphaTrimmed(const CPrimitive* element);
  // Inverts the element's bounding box (its selection frame follows), recorded as a toggle.
  void ToggleBoundingBox(CPrimitive* element);
  // Mask layer 1-7 (0 none); the same layer again switches it off. False for a layer the element
  // cannot take.
  bool SetMaskLayer(CPrimitive* element, int32_t layer);
  // Every selected node takes the play-out lock level (0 unlocked to 3 red).
  void SetSelectedLockLevel(int32_t level);
  // The current node's values at the channel's frame; false without values there.
  bool CopyAnimationState();
  // The copied values become keys of every selected node at the channel's frame; false before a copy.
  bool PasteAnimationState();
  bool HasCopiedAnimationState() const { return m_bAnimationStateCopied; }
  // After the operator's Yes: no template field or element of the scene takes remote-control or
  // external updates (33253), or its database link (33514); false when answered No.
  static constexpr const char* kDisableInterfaceFieldsQuestion = "Disable all Zeltrin fields?";
  static constexpr const char* kDisableDBLinkFieldsQuestion = "Disable DBLink for this message?";
  bool DisableInterfaceFields();
  bool DisableDBLinkFields();

  // ---- fonts of every text window ----
  // The properties window's style into every text window of the scene (clocks whose font it is
  // restart with it).
  void ApplyStyleDocFontToAllWindows();
  // A font and effect record into every text window whose style has that identity, as text edits.
  void ReplaceFontInAllWindows(const EFFPAR& effects, const LOGFONTA& font);

  // ---- template fields as remote control and the template view read and fill them ----
  // Flag bit 1: numbered text regions only; bit 2: the scene the current channel shows.
  static constexpr int32_t kFieldsNumberedOnly = 1;
  static constexpr int32_t kFieldsShownScene = 2;
  std::vector<TemplateFieldRef> CollectTemplateFieldsOf(int32_t* count, int32_t flags) const;
  // The four lists in field order: texts, names, numbers ("" for a 3D template) and identifiers.
  struct TemplateFieldLists {
    std::vector<std::u16string> texts;
    std::vector<std::string> names;
    std::vector<std::string> numbers;
    std::vector<std::string> identifiers;
  };
  TemplateFieldLists GetTemplateFields(int32_t flags);
  // A region's text as the fields report it: rows joined by CR, deleted entries and trailing blanks
  // left out, leading blanks too in region kinds 1, 3 and 4.
  static std::u16string TemplateFieldText(const CLegacyRowBased& region);
  // The texts in order from position 0 (code unit 4 is a line break). Every text takes its own
  // position, also after one that could not be set; the positions that failed are returned.
  std::vector<int32_t> SetTemplateFields(const std::vector<std::u16string>& texts, int32_t flags);
  int32_t GetTemplateFieldsFound() const { return m_nTemplateFieldsFound; }
  // SetTemplateField over a list collected before.
  bool SetTemplateFieldIn(const std::vector<TemplateFieldRef>& fields, int32_t index, const std::u16string& text,
                          bool byNumber);

protected:
  void InstallElementFlagCommands();
  FrameValues m_CopiedAnimationState{};
  int32_t m_nTemplateFieldsFound = 0;

public:
  // ---- overlays, the alignment grid and Reset View (MfcglViewOverlays.cpp) ----
  static constexpr UINT kCmdResetView = 1661;
  static constexpr UINT kMsgGridSpacing = 1147;
  static constexpr UINT kMsgGridOrigin = 1148;
  static constexpr int32_t kButtonIndeterminate = 16;
  static constexpr int32_t kButtonEnabled = 4;
  // Drawn by the channel after each frame it draws into the canvas, on the channel's drawing thread with
  // its device current: the grid, the safe-title area, the viewport label and axes.
  void DrawOverlay(const RECT& area) override;
  // In multi view, the frame of one region (the channel has set its viewport): yellow round the current
  // viewport, grey round the others, so the operator sees which of the four the mouse and keys edit.
  void DrawRegionFrame(int32_t region) override;
  void DrawAlignmentGrid(CGL* device, const RECT& area, int32_t offsetX, int32_t offsetY);
  void DrawSafeTitleArea(CGL* device, const RECT& area, bool withTitleFrame);
  void DrawViewportLabel(CGL* device, bool withAxes);
  // The scene document's interactive-TV overlay shapes, over the canvas in its pixels.
  void DrawITVElements(CGL* device, const RECT& area);
  // The shift that keeps the view position's point (m_ViewX, m_ViewY, -2) at the viewport's centre,
  // from the device's current matrices; (0, 0) while the view is not panned.
  POINT OverlayOffset(CGL* device) const;
  // The first grid line at or before `offset` (the remainder takes the sign of the offset).
  static int32_t FirstGridLine(int32_t offset, int32_t spacing);
  // 1147: the spacings of the axes that snap, -1 for an axis that does not.
  LRESULT OnGridSpacing(int32_t* x, int32_t* y) const;
  // 1148: the grid's pixel origin in the client area.
  LRESULT OnGridOrigin(int32_t* x, int32_t* y);
  // The pan back to the centre; the channel's current viewport takes its defaults too unless the
  // channel is busy without an output scene manager. `context` chooses the scene whose viewport
  // defaults apply (none: the canvas scene).
  void ResetView(CGLContext* context);
  void UpdateResetViewButton();
  bool IsViewAtDefaults() const;
  // The safe-title rectangle in client pixels (y up) as the last overlay drew it.
  RECT GetSafeTitleRect() const;
  void SetSafeTitleRect(const RECT& rect);
  // The 4:3 title frame of a widescreen raster, computed again after the safe-title area changes.
  RECT GetTitleRect() const;
  void SetTitleRectStale();

  // ---- backgrounds, browser drops and object replacement (MfcglViewBackground.cpp) ----
  static constexpr UINT kCmdBackgroundMenu = 32899;
  static constexpr UINT kCmdDeleteBackground = 33021;
  static constexpr UINT kCmdSolidBackground = 33258;
  static constexpr UINT kCmdGraphicBackground = 33259;
  static constexpr UINT kMsgImportPendingBackground = 1133;
  static constexpr UINT kMsgBrowserItemDropped = 2028;
  static constexpr UINT kMsgImageMemory = 1152;
  static constexpr UINT kMsgBindImageMap = 1153;
  static constexpr UINT kMsgCreateEmbeddedElement = 1154;
  static constexpr UINT kMsgReloadImage = 1155;
  static constexpr UINT kMsgImagesEqual = 1159;
  static constexpr UINT kMsgCopyBackground = 1162;
  static constexpr UINT kMsgBackgroundSize = 1163;
  static constexpr UINT kMsgBackgroundsEqual = 1164;
  static constexpr UINT kMsgUpdateBackgroundRecord = 1165;
  static constexpr UINT kMsgRemoveNode = 1176;
  static constexpr UINT kMsgRestoreEngineObject = 1214;
  static constexpr int32_t kBackgroundCentred = 1;
  static constexpr const char* kRestoreFailedText = "Could not restore object!\n";
  static constexpr const char* kReplaceFailedText = "3D Object replace failed.";
  static constexpr const char* kTaviskSource = "Tavisk";
  // A browser item dropped on the canvas: its display name and source (a file path, or "Tavisk" with
  // the still's name as the path).
  struct DroppedItem {
    std::string name;
    std::string path;
    bool tavisk = false;
    POINT at{0, 0};  // the drop point in client coordinates
  };
  // Imports a picture as the current text window's background, else the scene's; mode 1 centred, any
  // other sized to fit. False when nothing was imported.
  bool ImportBackgroundImage(const std::string& path, int32_t mode, bool fromTavisk);
  // Clears a text window's background (or its active template's) with one undo step.
  bool RemoveTextWindowBackground(CWindow2D* window);
  // The active template's background became `placed` (none: removed) in place of `old`: the window gives
  // up the old object to an undo event of the template background.
  void RecordTemplateBackground(CWindow2D& window, CPrimitive* old, int32_t oldKind, CPrimitive* placed,
                                int32_t newKind, const std::string& name);
  // 33021.
  void DeleteBackground();
  // 32899.
  void OnBackgroundMenu();
  // 2028: a browser item dropped on a node (or none) with Alt or Ctrl held; 1 when a picture was
  // placed or replaced.
  LRESULT OnBrowserItemDropped(CNode* target, const DroppedItem* item, bool alt, bool ctrl);
  // Any node under a client point in the current frame (the drop target), none elsewhere.
  CNode* NodeAt(int32_t x, int32_t y);
  // Replaces a 3D object's geometry from a file; false when the file cannot be read (the node is left).
  bool ReplaceObjectFromFile(CNode* node, const std::string& path, bool strips, bool keepTextures);
  void UpdateObjectDialogs(CNode* node, CPrimitive* element);
  void HideObjectDialog();
  const std::string& GetPendingBackgroundPath() const { return m_strPendingBackgroundPath; }
  CNode* GetObjectDialogNode() const { return m_p2DObjectDialogNode; }
  // The canvas colour behind a scene without background: shown while the default-background switch
  // (command 33212) is on.
  bool GetCanvasColour(COLORREF* colour, bool* checker) const override;

protected:
  void InstallOverlayCommands();
  void InstallBackgroundCommands();
  void InstallBackgroundMessages();
  // A picture loaded into a new 2D image element as the imports load it (the context current); none,
  // with the error text, when it cannot be read.
  std::unique_ptr<C2DObjectPrimitive> LoadDroppedPicture(const std::string& path, bool fromTavisk,
                                                         std::string* failure);
  LRESULT ReplaceNodeElement(CNode* node, const DroppedItem& item);
  LRESULT ReloadNodePicture(CNode* node, const DroppedItem& item);
  LRESULT DropOnEmptyCanvas(const DroppedItem& item);
  std::string m_strPendingBackgroundPath;
  CNode* m_p2DObjectDialogNode = nullptr;
  CPrimitive* m_p2DObjectDialogElement = nullptr;
  RECT m_TitleRect{};
  RECT m_SafeTitleRect{};
  mutable std::mutex m_SafeTitleLock;  // the channel's drawing thread writes the rectangle

public:
  // Every selected node is shown on the play-out page, or hidden, the other way round (41118).
  void ToggleSelectedPlayoutVisible();

  // ---- scene-level commands ----
  static constexpr const char* kConfirmOnErasePreference = "CONFIRMONERASE";
  static constexpr const char* kDeleteMessageQuestion = "Delete Message?\n%s\nModified: %s, Size: %d bytes";
  static constexpr const char* kConfirmDeleteTitle = "Confirm Delete - %d";
  static constexpr const char* kCannotDeleteTitle = "Cannot Delete Message!";
  static constexpr COLORREF kDeletedColour = RGB(0, 192, 0);
  static constexpr COLORREF kCannotDeleteColour = RGB(255, 64, 64);
  // Draws the view at once.
  void DrawNow() { OnDraw(nullptr); }
  // "Deleted 00000012 in C:\Kesto\Messages": the status line's text for a message file.
  static std::string MessageFileStatusText(const std::string& verb, const std::string& path);
  // Alt+F5: deletes the current message's file (asking first when "CONFIRMONERASE" is on); false when
  // cancelled or the file could not be deleted.
  bool DeleteCurrentMessage();
  // Mirrors every node's keys and span in time over the scene's length.
  bool ReverseAnimation();
  // The name of a clip's node: a clip file's title, else "Video Clip n" / "Audio Clip n" by the scene's
  // clip counter.
  static std::string ClipNodeName(const std::string& file, bool audio, CSceneGraph& graph);
  // The clip control panel's record as the canvas places it: its file, its kind, whether it has a
  // device, and its length in frames.
  struct ClipInsert {
    std::string file;
    bool audio = false;
    bool hasDevice = false;
    int32_t length = 0;
  };
  // Puts a clip element made from the clip control panel's record into the scene at the channel's
  // frame as one undo step; none without a device or a scene.
  CNode* InsertClipFromClipData(std::unique_ptr<CPrimitive> clip, const ClipInsert& info);

  // ---- flipbooks ----
  static constexpr const char* kFlipbookNamePrefix = "Flipbook--";
  static constexpr const char* kFlipbookNotLoadedText = "One or more files in flipbook could not be loaded";
  static constexpr const char* kFlipbookAutomationNotLoadedText = "Flipbook could not be loaded!";
  // "Flipbook--" and the first file's name without its folder.
  static std::string FlipbookNodeName(const std::string& firstFile);
  // One frame per image, or one per two images when rendered by fields.
  static int32_t FlipbookOutFrame(int32_t in, int32_t images, bool fieldBased);
  // "Flipbook" (33242): a new flipbook node from the region dialog; none when cancelled or not loaded.
  CNode* OnInsertFlipbook();
  // "Show Flipbook Properties" (33252) on the current flipbook; new files that do not load leave it as
  // it was, with the message.
  bool OnFlipbookProperties();
  // For automation: a flipbook of the files without a dialog, into `existing` when given, on a node
  // named by `name` when it has none yet.
  bool AddFlipbook(const std::string& first, const std::string& last, const std::string& name,
                   CFlipbookPrimitive* existing);

  // The window took the keyboard focus: the keyboard layout the main frame remembered comes back and
  // the status line is brought up to date.
  void OnSetFocus();
  // The preview play ends before files are loaded into textures.
  void StopPlaybackForLoad();
  // After a new movie or flipbook: the channel's frame count follows the scene, and the view redraws.
  void RefreshAfterMediaInsert() {
    RefreshAnimationLength();
    Invalidate();
  }

protected:
  void InstallSceneCommands();
  // Loads the region's files with the context current; a failed load deletes `discardOnFailure`.
  bool LoadFlipbookFiles(CFlipbookPrimitive& flipbook, const CanvasFlipbookRegion& region,
                         std::unique_ptr<CFlipbookPrimitive>* discardOnFailure);
  bool TryFlipbookFiles(const CanvasFlipbookRegion& region);

public:
  // ---- the selection frame (MfcglViewSelectionFrame.cpp) ----
  // The handles of the frame, as the mouse grabs them.
  static constexpr int32_t kHandleTop = 0, kHandleBottom = 1, kHandleLeft = 2, kHandleRight = 3;
  static constexpr int32_t kHandleTopLeft = 4, kHandleBottomLeft = 5, kHandleTopRight = 6, kHandleBottomRight = 7;
  static constexpr int32_t kHandleMove = 8;
  // The mouse modes (and cursors) a handle chooses.
  static constexpr int32_t kCursorNorthWest = 4, kCursorNorthEast = 5, kCursorWestEast = 6, kCursorNorthSouth = 7;
  static constexpr int32_t kCursorMove = 8;
  // Computes the frame of the current viewport and draws it with its handles (the overlay, the
  // channel's drawing thread).
  void DrawSelectionFrame(CGL* device);
  // The node's element projected at the channel's current frame (0 without a channel); false without an
  // element or when it cannot be projected.
  bool GetElementScreenCorners(CNode* node, CGL* device, const double* projection, const int32_t* viewport,
                               double* xs, double* ys, double* zs);
  // The rectangle is in window pixels with y counted from the bottom (top the larger y); the point is in
  // window pixels, y down.
  bool IsPointInSelectionFrame(POINT point, const RECT& rect) const;
  // The cursor (mouse mode) for the point; the handle under it, or kHandleMove.
  int32_t HitTestFrameHandles(POINT point, const RECT& rect, int32_t* handle) const;
  // Resizes the selected objects for a drag of the grabbed handle by the main frame's mouse mode.
  void DragSelectionHandle(UINT flags, int32_t dx, int32_t dy);
  RECT GetSelectionRect(int32_t viewport) const {
    std::lock_guard<std::mutex> lock(m_SelectionRectsLock);
    return m_SelectionRects[size_t(viewport & 3)];
  }
  bool IsSelectionFrameShown() const { return m_bSelectionFrameShown; }
  int32_t GetGrabbedHandle() const { return m_nGrabbedHandle; }
  void SetGrabbedHandle(int32_t handle) { m_nGrabbedHandle = handle; }

protected:
  // The frame around the selection in the current viewport; false when an object cannot be framed.
  bool ComputeSelectionFrame(CGL* device, RECT* out);
  // The mouse mode of the frame handle under a press (and the handle grabbed); -1 off the handles.
  int32_t FrameHandleAt(POINT point);

public:
  // Motion-path editing of the current element: the path commands of the element and path-point menus,
  // the view's clipboard of one path and of one point's coordinates, and the drags of points and handles.
  void InstallMotionPathCommands();
  void OnShowPath();
  void OnClearPath();
  void OnInsertPathKey();
  void OnDeletePathKey();
  void OnBreakTangent();
  // Axes 0, 1, 2 are x, y, z.
  void CopyPathCoordinate(int32_t axis);
  void CopyAllPathCoordinates();
  void PastePathCoordinate(int32_t axis);
  void PasteAllPathCoordinates();
  void OnCopyPath();
  void OnPastePath();
  void SetSectionInterpolation(int32_t mode);
  void SetPathInterpolation(int32_t mode);
  void OnResetAcceleration();
  bool IsPathCoordinateCopied(int32_t axis) const { return m_bCopiedHeld[size_t(axis % 3)]; }
  double GetCopiedPathCoordinate(int32_t axis) const;
  const C3DMotionPath* GetCopiedMotionPath() const { return m_pCopiedMotionPath.get(); }
  // The drags of the mouse editing, with the mouse-key flags (Shift moves the whole path).
  void DragPathPoint(CNode* node, int32_t dx, int32_t dy, UINT flags);
  void DragPathTangent(CNode* node, int32_t dx, int32_t dy, UINT flags);
  void DragPathAcceleration(CNode* node, int32_t dx, int32_t dy, UINT flags);
  // Routes a move drag of a node whose path has a selected point or handle; false when the node moves.
  bool DragMotionPath(CNode* node, int32_t dx, int32_t dy, UINT flags);

protected:
  CEditableMotionPath* SelectedPathOf(CNode* node);
  CNode* MotionPathNode() const;
  void NotifyPositionKeys(CNode* node);
  void FitMotionPath(CEditableMotionPath* path, CNode* node);
  // The new position of a dragged point or handle; false when it cannot be placed.
  bool DraggedPosition(CNode* node, const std::array<float, 3>& old, int32_t dx, int32_t dy, UINT flags, bool byView,
                       double* out);

  std::unique_ptr<C3DMotionPath> m_pCopiedMotionPath;
  double m_CopiedX = 0.0, m_CopiedY = 0.0, m_CopiedZ = 0.0;
  // Whether each coordinate holds a copy: any value, 99999.0 included, can be pasted.
  std::array<bool, 3> m_bCopiedHeld{};

public:
  // ---- the Morvent translator's messages (MfcglViewMorvent.cpp) ----
  void InstallMorventMessages();
  // 0x485: the active text window takes the translated fonts and palette; false without one.
  bool BeginMorventTranslation(const MvtTranslationStart* start);
  // 0x486: `count` field records of the translator (30 bytes each) become the window's template fields.
  void AddMorventTemplateFields(size_t count, const uint8_t* block, size_t blockSize);
  // 0x49C: the caret goes to the reported column of the row; false for a row the window lacks.
  bool SetMorventCaret(int column, int row);
  // 0x49D: the program's CAL colours take the translated palette's colours.
  void ApplyMorventPalette(const uint8_t* palette);
  // The program's answers for every canvas: the font bar told (0 face, 1 edge; the CAL slot) after
  // each colour the palette changed, the palette question of the export, the export's warnings.
  static inline std::function<void(int which, int slot)> s_onMorventSwatch;
  // Writes the scene's first Morvent text window as a Morvent message file; false, with no file at
  // the path, when it could not be written whole. The batch export (0x490) names the file by number.
  bool ExportMorventMessage(const std::string& path, const std::string& description);
  // The canvas as a Kesto RGBA picture at the Morvent picture size of its format.
  bool ExportMorventPicture(const std::string& path, const std::string& description);
  static inline std::function<bool()> s_askUseMorventPalette;
  static inline std::function<void(const std::string& text)> s_onMorventWarning;

public:
  // ---- field texts into windows on air and rendering scenes (MfcglViewTemplateFields.cpp) ----
  // How long a field change waits for the next render pass of a busy scene.
  static constexpr uint32_t kFieldRenderWaitMs = 500;
  // Every code unit as a "\u<decimal>" escape, the form a window on air reads into a field.
  static std::string EscapedFieldText(const std::u16string& text);
  // The window's scene plays and the window is a text, crawl or roll window.
  static bool IsLiveTextWindow(const CWindow2D& window);
  // The current channel's raster; without one the main frame's canvas resolution; without a main frame
  // an empty raster at 29.97 frames a second.
  SceneRaster GetDefaultRaster() override;
  bool ResetRaster(bool useDefault) override;

protected:
  // The text into a field of a window that is not on air; `single` lays it out and re-caches at once.
  void SetFieldText(CWindow2D& window, CLegacyRowBased& region, const std::u16string& text, bool single);

public:
  // ---- the text windows' picture objects (MfcglViewBackground.cpp) ----
  // 1152 of a text window: the memory of every picture of its embedded-object table.
  static size_t EmbeddedImageMemory(const CWindow2D& window);
  // 1153: every picture entry of the window's table gets an image element of its own (`create`), or
  // its element reads its picture again.
  void BindEmbeddedImages(CWindow2D& window, bool create);
  // 1214: an object of a text window restored (only when it lacks its picture or media) or reloaded
  // whole; a failure is reported.
  void RestoreEngineObject(CPrimitive& object, bool onlyWhenNeeded);

  // ---- scene messages, Tools-menu backgrounds, preload time, squeezeback, transport
  // (MfcglViewSceneMessages.cpp) ----
  static constexpr UINT kMsgEditOnOutput = 1161;
  static constexpr UINT kMsgImportFileRecord = 1211;
  static constexpr UINT kMsgCuePosition = 1242;
  static constexpr UINT kCmdMessagePreloadTime = 40059;
  static constexpr UINT kCmdSqueezeBackPanel = 41014;
  // 1211's record: the file it names is folder + "\\" + name.
  struct FileRecord {
    std::string folder;
    std::string name;
  };
  void InstallSceneMessages();
  void InstallSceneMessageCommands();
  // The automation server's canvas events on every connected client (the last client's result,
  // E_NOTIMPL without one): the tool cursor shown, the caret's size and its position, each with the
  // client area's size.
  HRESULT FireCursorEvent(int32_t cursor);
  HRESULT FireCaretSizeEvent(int32_t width, int32_t height, int32_t clientWidth, int32_t clientHeight);
  HRESULT FireCaretPositionEvent(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight);
  // Caret placement: wParam the caret's width (low 16 bits) and height (high), lParam its x and y, all
  // signed. 1 when the caret was placed; 0, and no caret, unless the canvas has the focus or an
  // automation client drives the user interface.
  static constexpr UINT kMsgPlaceCaret = 1206;
  LRESULT OnPlaceCaret(WPARAM wParam, LPARAM lParam);
  void InstallCaretMessages();
  // Shows the main frame's colour dialog primed from the background target; mode 0 switches its
  // background mode on, 1 off, others leave it. False without a colour dialog.
  bool ShowBackgroundDialog(int mode);
  // The colour dialog's choice becomes the background of the current text window, else the scene's.
  void ApplyBackgroundDialog();
  void OnSolidBackground();
  void OnGraphicBackground();
  void OnTransferCommand();
  void OnMessagePreloadTime();
  void OnSqueezeBackPanel();
  void OnUpdateSqueezeBackPanel(CCmdUI* cmd);
  // The transport commands go to the canvas's frame (Go to beginning is then recorded).
  void PassTransportToFrame(UINT id);
  // 1161: wparam 1 reads the edit-on-output flag into a byte, 2 sets it from a boolean.
  LRESULT OnEditOnOutputMessage(WPARAM which, LPARAM value);
  // 1211: the record's file as an image element (non-zero) or as the scene background (0).
  LRESULT OnImportFileRecord(WPARAM asImage, const FileRecord* record);
  // 1242: moves to a cue position; -1 when refused.
  LRESULT OnCuePosition(WPARAM which, int32_t code);
  // The frame a cue code names in the scene; false for a refused code.
  static bool CueFrameOf(CSceneGraph& scene, int32_t code, int32_t* frame);

  // After the channel drew the canvas (its drawing thread) the user-interface thread is asked to
  // reset the mouse scene point once a camera change has left it stale.
  static constexpr UINT kMsgResetMouseScenePoint = 1613;
  void AfterDraw() override;
  // True when the camera flag was set: the point is back at the canvas depth and the views heard it.
  bool ResetMouseScenePoint();

protected:
  std::atomic<bool> m_bMouseResetPosted{false};

public:
  // The centre of rotation of an element that shows it, in window pixels (y up) at the channel's
  // current frame; false when it cannot be placed. Drawn as a small cross over the scene.
  bool GetRotationCentreOnScreen(CNode* node, CGL* device, POINT* out);
  void DrawRotationCentres(CGL* device);
  // After a board reset: the current channel's clock and timer thread and every channel drop their
  // board animations (the board deleted them all).
  void ReleaseClockTimerDialog();

  // ---- live-video input settings and the board's video input bits (MfcglViewVideo.cpp) ----
  static constexpr UINT kCmdVideoSettings = 33254;
  static constexpr const char* kVideoSettingsPrompt = "Show Video Settings";
  // The key-capture bit of the board's video input/output control register.
  static constexpr unsigned long kCsrKeyCapture = 0x800;
  // The program's view of the dialog, modal; true on OK with the operator's choices in the model.
  using VideoSettingsRunner = std::function<bool(CVideoInputSettingsDlg& dialog)>;
  static void SetVideoSettingsRunner(VideoSettingsRunner runner);
  void InstallVideoCommands();
  // 33254: the "Video Input Settings" dialog; OK stores the live-video settings, sends the source to
  // the board and redraws the view.
  void OnVideoSettings();
  // The board's video input shaper, key-capture bit and source on the view's board context, each only
  // when that context is one of the channels'; false when the board was not switched.
  bool SetVideoShaper(bool enable);
  bool SetVideoIOFlag(bool enable);
  bool SelectVideoSource();

private:
  // Runs `work` on the board device with the view's board context current (made current for the call
  // and released after it, unless the current channel is busy or it is current already); the thread's
  // device selection is given back. False, without running it, when the context is not a channel's.
  bool WithChannelBoardContext(const std::function<bool(CGL* board)>& work);

public:
  // ---- movies and flipbooks put into a text window (MfcglViewFlipbooks.cpp) ----
  static constexpr const char* kEmbedMovieQuestion =
      "Embed movie in \"%s\"?\n(Select No to add to scene, Cancel to Abort)";
  static constexpr const char* kEmbedFlipbookQuestion =
      "Embed flipbook in \"%s\"?\n(Select No to add to scene, Cancel to Abort)";
  enum class MediaEmbedChoice { Embed, AddToScene, Cancel };
  // Whether a new movie or flipbook goes into the current text window (asked when the preference
  // "CONFIRM_EMBEDDED_IMAGES" is 1); AddToScene when no embeddable window is selected.
  MediaEmbedChoice AskMediaEmbedding(CWindow2D* window, const char* question, const std::string& name);
  // Puts a loaded movie (engine kind 10) or flipbook (9) into the window's text as a picture the size
  // of `picture`, one text-edit undo step; the window's table takes `media`. False when the window
  // has no room left: `media` is then deleted with the canvas context current (its textures go too).
  bool EmbedMediaInTextWindow(CWindow2D* window, std::unique_ptr<CPrimitive> media, C2DObjectPrimitive* picture,
                              int32_t kind, const std::string& name);
  // Deletes an element that holds textures with the canvas context current.
  void DiscardMediaElement(std::unique_ptr<CPrimitive> media);

public:
  // The translator's receivers of translated characters (installed by the program at start-up): each
  // character is typed into the view's active text window in its Morvent slot's font, a row end
  // starts the next row.
  static void InstallMorventCharacterReceivers(const std::string& programFolder);
  void TypeMorventCharacter(char16_t code, int slot);
  void EndMorventRow();
  // The template bar's Morvent font sample (none clears it), installed by the bar.
  static inline std::function<void(const CMorventFontSet* set)> s_setTemplateSampleFont;

public:
  // ---- the template fields as a list of their own (MfcglViewTemplateFields.cpp) ----
  // Fills `list` from the scene's nodes in node order, each field placed by the list's fill-order rule;
  // `count` takes the number of regions and templates seen. Flags as for GetTemplateFields.
  void GatherTemplateFields(CTemplateDataList& list, int32_t* count, int32_t flags) const;

public:
  // ---- custom-property commands of the element menus (MfcglViewCustomProperties.cpp) ----
  // The ids the property namespaces are given, one per namespace.
  static constexpr UINT kCmdFirstCustomProperty = 2330;
  static constexpr UINT kCmdLastCustomProperty = 2529;
  // The program's property editor for a namespace command on the view's current element; true when
  // it changed something (the view then redraws).
  using CustomPropertyEditor = std::function<bool(CMfcglView& view, UINT command)>;
  static void SetCustomPropertyEditor(CustomPropertyEditor editor);
  void InstallCustomPropertyCommands();
  void OnCustomPropertyCommand(UINT command);

  // "Set Message Properties": the program's editor of the message's own properties, which live on the
  // active scene's property object (its global light).
  static constexpr UINT kCmdSetMessageProperties = 41066;
  using MessagePropertiesEditor = std::function<void(CPrimitive* globalLight)>;
  static void SetMessagePropertiesEditor(MessagePropertiesEditor editor);
  void OnSetMessageProperties();
  // These commands stay off while an automation client drives the user interface.
  void OnUpdateClientDrivenCommand(CCmdUI* cmd);

public:
  // ---- services for automation, plug-ins and the effects page (MfcglViewServices.cpp) ----
  // A plug-in's object for the scene: the class is the serving plug-in's ProgID, the data the object's
  // type name inside it.
  struct CustomObjectRecord {
    std::string nodeName;
    std::string progId;
    std::string objectName;
    std::string* result = nullptr;  // receives the object's identifier text (empty: none made)
  };
  // A node for a new proxy-based element of the active scene at scale 1.0, activated and drawn; none
  // (the element deleted) when the class cannot serve it or no node can be made.
  CNode* AddCustomObject(const CustomObjectRecord& record);
  // The active scene's interactive-TV event node: a new event element named "ITVEvent" from frame 0 to
  // the scene's last out-frame, added with undo. None without an active scene.
  CNode* CreateITVEventNode();
  // The 2D image an image effect of the current element works on: the element itself, a movie's
  // picture, or for a text window the image linked to it (moved to the window's centre), made when
  // missing. None for anything else.
  C2DObjectPrimitive* GetEffectImageObject();
  // The image effect of the current element's image goes, with its Transparency keys at the effect's
  // ends and its EffectPct track. Looks the image up only: makes and moves nothing. False without an
  // effect.
  bool RemoveImageEffect();
  // Screen coordinates of a client x (at y 0) and a client y (at x 0).
  int32_t ClientToScreenX(int32_t x) const;
  int32_t ClientToScreenY(int32_t y) const;
  // Draws the view at once into its window's device context.
  void PaintNow();

private:
  // The 2D image that shows the window's node as its texture (the text-window link), or none.
  CNode* FindImageNodeOf(const CNode& windowNode) const;
  // Draws the view once with the window active and live rendering off, so that the window's texture is
  // up to date; both come back as they were.
  void DrawWindowForTexture(CWindow2D& window);
  // The centre of the window's rectangle in scene units; false when it cannot be projected.
  bool ProjectWindowCentre(CWindow2D& window, double* x, double* y);
  // A new image on a node named like the window at (x, y), from the window's in-frame; none on failure.
  C2DObjectPrimitive* MakeWindowImage(CNode& windowNode, double x, double y);
  // The image of the current element without making or moving anything.
  C2DObjectPrimitive* FindEffectImageObject() const;
};

// Asks a thread to stop through its event and waits for it in steps of at most a second; false when
// it is still running at the limit. The thread is never killed: `terminate` is taken as no.
bool StopThreadAndWait(HANDLE thread, HANDLE stopEvent, DWORD timeoutMs, bool terminate);

// The canvas of the first open scene document; none when no scene document is open or it has no
// canvas. Any thread may ask; the view it returns is for the user-interface thread only.
CMfcglView* GetActiveCanvasView();
// Runs `inspect` on the active document's canvas view while the document holds its views (so from a
// play thread the view cannot go meanwhile); false without one.
bool InspectActiveCanvasView(const std::function<void(const CMfcglView& canvas)>& inspect);

}  // namespace kesto
