#pragma once
// What an output channel needs of the subsystems around it: its manager, the main frame, the scene
// document, the channel's view, plug-in events and the play-engine services (transport, clocks, board
// back-end objects). Those subsystems implement these interfaces; the channel never includes their
// headers. Every hook may be absent: a channel without one takes the neutral answer.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/MessageHub.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"
#include "scene/Primitive.h"

class CGLContext;
class CQuonGLContext;
class IContextView;

namespace kesto {

class CFrameBuffer;
class ICanvasDrawing;
class ISqueezeBackMgr;
class IGpiManager;
class CNode;
class CSceneElements;
class CSceneGraph;

// Window messages the channel exchanges with the main frame and its views.
enum ChannelMessage : UINT {
  kMsgStatusRefresh = 867,
  kMsgReadMessage = 1125,
  kMsgPlayLine = 1141,
  kMsgPlayEnded = 1179,  // to the canvas view: wParam the channel, lParam 1 after a preview, else 0
  kMsgRefreshSceneTree = 1615,
};

// View hints the channel sends through the document.
enum ChannelHint : int32_t {
  kHintFirstNode = 1,
  kHintSelection = 23,
  kHintSceneTree = 1615,
  kHintSceneClosed = 65553,
  kHintSceneChanged = 65554,
};

// The main frame, as a channel uses it.
class IChannelMainFrame {
public:
  virtual ~IChannelMainFrame() = default;
  // The main frame's receiver on the message hub (0: messages are not posted).
  virtual ReceiverId Receiver() const = 0;
  // The canvas resolution of the preferences.
  virtual bool GetCanvasResolution(SceneRaster* raster) const = 0;
  // Loads the channel's stored canvas resolution ("Board Configs"); true when one was stored.
  virtual bool LoadChannelResolution(int32_t channel) {
    (void)channel;
    return false;
  }
  // The asset folder of a type ("Messages").
  virtual std::string GetAssetDirectory(const std::string& type) const {
    (void)type;
    return {};
  }
  // Redraws the channel's preview column of the message status.
  virtual void RefreshChannelStatus(const CFrameBuffer& channel) { (void)channel; }
  virtual bool SuppressesStreamErrors() const { return false; }
  virtual bool ShowsStreamError(int32_t channel) const {
    (void)channel;
    return false;
  }
  virtual bool ReportStreamError(int32_t code, int32_t channel) {
    (void)code;
    (void)channel;
    return false;
  }
  // The default scene mode of new scene records.
  virtual int32_t DefaultSceneMode() const { return 1; }
  // The clip recorded as cued on the active clip-device port is forgotten.
  virtual void ForgetCuedClip() {}
  // Whether a clip is already recorded as cued, and recording one.
  virtual bool IsClipCued() const { return false; }
  virtual void RecordClipCued() {}
  // The main frame's GPI manager; null without one.
  virtual IGpiManager* GetGpiManager() const { return nullptr; }
  // Preference "OSG SEND CANVAS": scenes leaving the output go back to the canvas instead of being deleted.
  virtual bool GetOsgSendCanvas() const { return false; }
  // The main frame reads a message and takes it to air in one go (a controller's read with display).
  virtual bool IsReadWithTake() const { return false; }
  // A line for the splash screen while the boards start (nothing once it is gone).
  virtual void ShowSplashStatus(const std::string& text) { (void)text; }
};

// The scene document of the channel's manager.
class IChannelDocument {
public:
  virtual ~IChannelDocument() = default;
  virtual void NotifyViews(int32_t hint, void* object) = 0;
  virtual bool IsStandardDefinition() const { return false; }
  // The document's squeezeback manager, which every channel taking the document's scenes shares.
  virtual ISqueezeBackMgr* GetSqueezeBackMgr() const { return nullptr; }
  virtual void SetPathName(const std::string& name) { (void)name; }
  virtual void SetTitle(const std::string& title) { (void)title; }
  virtual void SetModified(bool modified) { (void)modified; }
  virtual void SceneClosing(CSceneElements* scene) { (void)scene; }
  virtual void SceneClosed(int32_t flags, CSceneGraph* graph) {
    (void)flags;
    (void)graph;
  }
  virtual void DetachEditObject(CSceneElements* scene) { (void)scene; }
  // Selects the scene's item in the scene tree view and runs the view's selection handling.
  virtual void SelectSceneInTree(CSceneElements* scene) { (void)scene; }
  // The playlist dialog hears that a channel goes away.
  virtual void ChannelClosing(CFrameBuffer* channel) { (void)channel; }
  virtual void MarkFullRefresh() {}
  // The undo list is emptied (its events name nodes of scenes that go), with the canvas context
  // current around it when asked.
  virtual void ClearUndo(bool withContext) { (void)withContext; }
  // The element before the last of the undo list, as a number (0: none).
  virtual intptr_t LastUndoValue() const { return 0; }
  virtual CSceneGraph* CreateSceneGraph() { return nullptr; }
  virtual void BindSceneGraph(CSceneGraph* graph) { (void)graph; }
};

// The channel's view window: the document's canvas view or an output view.
class IChannelView {
public:
  virtual ~IChannelView() = default;
  virtual bool IsCanvasView() const = 0;
  // The view's rendering context (none: the view draws nowhere).
  virtual CGLContext* GetContext() = 0;
  virtual bool MakeContextCurrent(bool current) = 0;
  virtual RECT ClientRect() const = 0;
  // The window the off-screen contexts are made for (its context is borrowed when none is current).
  virtual IContextView* ContextView() { return nullptr; }
  virtual void SetChannel(CFrameBuffer* channel) { (void)channel; }
  // The Quon board context that elements with live video share with the canvas: a board channel hands it
  // to the canvas view it takes, and takes it back when its board goes. Only the canvas keeps one.
  virtual CQuonGLContext* GetBoardContext() const { return nullptr; }
  virtual void SetBoardContext(CQuonGLContext* context) { (void)context; }
  // The event the view's frame loops wait on ("Render Timer"); none without one.
  virtual HANDLE GetRenderTimerEvent() const { return nullptr; }
  // The view's receiver on the message hub (0: messages to the view are not posted).
  virtual ReceiverId Receiver() const { return 0; }
  virtual void Invalidate() {}
  virtual void SetPlaying(bool playing) { (void)playing; }
  virtual void SetPlayingEvent(bool signalled) { (void)signalled; }
  // Prepares the view's capture frame buffer at a size (with its context current).
  virtual bool PrepareCaptureTarget(int32_t width, int32_t height) {
    (void)width;
    (void)height;
    return false;
  }
  virtual bool HasFrameWindow() const { return false; }
  virtual void SetFrameWindowText(const std::string& text) { (void)text; }
  virtual bool IsEditingOnOutput() const { return false; }
  // The canvas's view position: how far its scroll bars pan the scene, in scene units (0 elsewhere).
  virtual float GetViewPositionX() const { return 0.0f; }
  virtual float GetViewPositionY() const { return 0.0f; }
  virtual float GetViewPositionZ() const { return 0.0f; }
  // The canvas colour the view shows behind a scene without background (false: none), and whether
  // the grey checker is drawn under it.
  virtual bool GetCanvasColour(COLORREF* colour, bool* checker) const {
    (void)colour;
    (void)checker;
    return false;
  }
  virtual bool SwapBuffers() { return false; }
  // Draws the frame of one view region (the canvas view's region outline).
  virtual void DrawRegionFrame(int32_t region) { (void)region; }
  virtual void AfterDraw() {}
  // Draws the view's overlays over the frame just drawn into its window (the drawing area given), on
  // the drawing thread with its device current.
  virtual void DrawOverlay(const RECT& area) { (void)area; }
  // Makes the canvas's full-page image from RGBA pixels (bottom row first): replaces the element of the
  // existing full-page node, else (at frame 0) creates the node "Full Page" at scale 1.0.
  virtual bool PlaceFullPage(const uint8_t* rgba, int32_t width, int32_t height, CNode* existing) {
    (void)rgba;
    (void)width;
    (void)height;
    (void)existing;
    return false;
  }
  virtual void Destroy() {}
  // What the canvas tells the scene's selection drawing (its selected nodes, its focused element); null
  // for a view that draws no selection.
  virtual ICanvasDrawing* GetCanvasDrawing() { return nullptr; }
};

// Plug-in and automation events of the channel.
class IChannelEvents {
public:
  virtual ~IChannelEvents() = default;
  virtual void FireKestoStatus(int32_t kind, const std::string& text) = 0;
  virtual void FireKestoFrame(int32_t kind, int32_t channel, int32_t frame) = 0;
};

// The clock and timer manager of a channel's clock elements.
class IClockManager {
public:
  virtual ~IClockManager() = default;
  virtual void RegisterChannel(CFrameBuffer* channel) = 0;
  virtual void DetachChannel(CFrameBuffer* channel) = 0;
  virtual bool Wake() = 0;
  virtual void Lock(bool stopRendering) = 0;
  virtual void Unlock(bool wakeRendering) = 0;
  virtual void SetHold(bool on) = 0;
  virtual void RefreshDialog(bool rebuild) = 0;
};

class ICutTransitions;

// The transport of a channel: frame targets for its timer.
class IChannelTransport {
public:
  virtual ~IChannelTransport() = default;
  virtual void QueueGoTo(int32_t from, int32_t to) = 0;
  virtual void SetFrameTarget(int32_t frame) = 0;
  virtual int32_t GetFrameTarget() const = 0;
  virtual bool IsRunning() const = 0;
  virtual void Signal() = 0;
  virtual void PostFrameToBar(int32_t frame) = 0;
  // Waits for the next frame of the transport; -1 on time-out.
  virtual int32_t WaitFrame(DWORD milliseconds) = 0;
  // ---- the channel's transport operations (a transport without a timer answers false) ----
  // The event the timer sets each period while the channel does not play.
  virtual void SetTickEvent(HANDLE event) { (void)event; }
  virtual bool StartTimer(DWORD periodMs, int32_t delay, bool useCallback) {
    (void)periodMs;
    (void)delay;
    (void)useCallback;
    return false;
  }
  virtual bool Stop() { return false; }
  // Queues a pause of some ticks at a frame.
  virtual bool Pause(int32_t frame, int32_t ticks) {
    (void)frame;
    (void)ticks;
    return false;
  }
  virtual bool ClearDelay() { return false; }
  virtual bool StepFrame() { return false; }
  // The frame becomes the target and the transport is reset (timer, queue, frame event).
  virtual void GoTo(int32_t frame) { SetFrameTarget(frame); }
};

// What a channel needs of its channel manager; the manager implements it.
class IChannelManager {
public:
  virtual ~IChannelManager() = default;
  virtual int32_t GetCurrentChannelNumber() const = 0;
  virtual int32_t GetHighestChannelNumber() const = 0;
  virtual float GetFrameRate() const = 0;
  // The rate of the scene's raster, stored and broadcast (the stored rate without scene).
  virtual float GetFrameRateFor(CSceneElements* scene) { (void)scene; return GetFrameRate(); }
  virtual void SetFrameRate(float rate) { (void)rate; }
  virtual bool MakeCurrentChannel(CFrameBuffer* channel, bool notify) = 0;
  virtual IChannelMainFrame* GetMainFrame() const { return nullptr; }
  virtual IChannelDocument* GetDocument() const { return nullptr; }
  // The document's canvas view.
  virtual IChannelView* GetCanvasView() const { return nullptr; }
  // The board of the channels reports standard definition.
  virtual bool IsStandardDefinitionBoard() const { return false; }
  // Obel device probing for InitBoard: 0 free, 1 in use, 2 busy, -1 failed.
  virtual int32_t ProbeDevice(int32_t device) { (void)device; return 0; }
  virtual void ReleaseDeviceFromHolder(int32_t device) { (void)device; }
  virtual void SetDeviceAssignment(int32_t device, uint32_t assignment) {
    (void)device;
    (void)assignment;
  }
};

// The application-wide services a channel reaches without a manager.
namespace ChannelServices {
// The main window of the application when it is the main frame (none in tests).
void SetApplicationMainFrame(IChannelMainFrame* frame);  // not owned
IChannelMainFrame* ApplicationMainFrame();
void SetChannelEvents(IChannelEvents* events);  // not owned
IChannelEvents* ChannelEvents();
// Log lines of the channel (text, category, level); dropped without a writer.
class ILog {
public:
  virtual ~ILog() = default;
  virtual void Write(const std::string& category, int32_t level, const std::string& text) = 0;
};
void SetLog(ILog* log);  // not owned
// The debug output (standard error unless a writer is set).
using DebugWriter = void (*)(const char* text);
void SetDebugWriter(DebugWriter writer);
void DebugOutput(const char* text);
bool IsLogging();
void Log(const char* category, int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The board context of the Obel board made by InitBoard; the board layer registers the maker.
class IBoardContextMaker {
public:
  virtual ~IBoardContextMaker() = default;
  virtual std::unique_ptr<CQuonGLContext> Make(CFrameBuffer* channel, int32_t count, const int32_t* devices) = 0;
};
// The clip device of the video-server bridge: ports, the active port and the switcher delay.
class IClipDevice {
public:
  virtual ~IClipDevice() = default;
  virtual int32_t PortCount() const = 0;
  virtual void SetActivePort(int32_t port) = 0;
  virtual int32_t SwitcherDelay() const = 0;
};
void SetClipDevice(IClipDevice* device);  // not owned
// The clip elements of scene graphs (the clip subsystem); none: scenes have no clips.
class IClipElements {
public:
  virtual ~IClipElements() = default;
  virtual CPrimitive* FirstClip(CSceneGraph& graph) = 0;
  virtual bool BelongsTo(const CPrimitive* clip, const CSceneGraph& graph) = 0;
  // The graph reports the clip's playback running.
  virtual bool IsRunning(CSceneGraph& graph) = 0;
  virtual void GoToFrame(CPrimitive* clip, int32_t frame) = 0;
  // Starts the clip at a frame on the channel's port; false when it did not start.
  virtual bool Play(CPrimitive* clip, int32_t frame, int32_t channel) = 0;
  // The channel resets its scene state: every clip element of the graph stops what it must.
  virtual void ResetClips(CSceneGraph& graph) { (void)graph; }
};
void SetClipElements(IClipElements* clips);  // not owned
IClipElements* ClipElements();
IClipDevice* ClipDevice();
void SetBoardContextMaker(IBoardContextMaker* maker);  // not owned
IBoardContextMaker* BoardContextMaker();
// The clock manager InitBoard makes for a channel with a board.
using ClockManagerMaker = std::unique_ptr<IClockManager> (*)(CFrameBuffer* channel);
void SetClockManagerMaker(ClockManagerMaker maker);
ClockManagerMaker GetClockManagerMaker();
// The transport made for every new channel (none: the channel has no transport).
using TransportMaker = std::unique_ptr<IChannelTransport> (*)(CFrameBuffer* channel);
void SetTransportMaker(TransportMaker maker);
TransportMaker GetTransportMaker();
// The cut transitions made for every new channel (none: the channel cuts without transitions).
using CutTransitionsMaker = std::unique_ptr<ICutTransitions> (*)(CFrameBuffer* channel);
void SetCutTransitionsMaker(CutTransitionsMaker maker);
CutTransitionsMaker GetCutTransitionsMaker();
// Makes the 2D image element that holds a flattened scene's picture from BGRA pixels, top row first,
// one pixel per output pixel, of the channel's pixel aspect (the elements install it); none: scenes are
// not flattened.
using SceneImageMaker = CPrimitive* (*)(const uint8_t* bgra, int32_t width, int32_t height, double pixelAspect);
void SetSceneImageMaker(SceneImageMaker maker);
SceneImageMaker GetSceneImageMaker();
}  // namespace ChannelServices

}  // namespace kesto
