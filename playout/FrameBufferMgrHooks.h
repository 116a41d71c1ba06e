#pragma once
// What the channel manager needs of the program around it: the scene document that owns it, the
// canvas view, the main frame and its preferences, the cut transitions of the effects subsystem, the
// synchronised play of the devices subsystem and the board back-ends. Those subsystems implement these
// hooks; every answer has a neutral default, so a manager without a document still numbers channels.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/WinTypes.h"
#include "scene/Primitive.h"

namespace kesto {

class CFrameBuffer;
class CSceneElements;
class IChannelDocument;
class IChannelMainFrame;
class IChannelView;
class IChannelManager;

// Synchronised play of several channels (made by the devices subsystem).
class ISyncPlay {
public:
  virtual ~ISyncPlay() = default;
  virtual void SetPrompt(bool prompt) = 0;
  virtual bool Start() = 0;
  // ---- what a channel of the group calls (its play thread) ----
  // The channel joins the group (CFrameBuffer::AttachSyncPlay) and leaves it when its play has ended.
  virtual void AddRef() {}
  virtual void Release() {}
  // The channel's cue is ready: it gives back its unit of the gate and waits, bounded and watching its
  // abort, for the common start. False when the group stopped or the wait ran out: the play ends.
  virtual bool ChannelCued(CFrameBuffer& channel) {
    (void)channel;
    return true;
  }
  // A self-owned group (the manager's) tells the canvas view of each channel's end itself.
  virtual bool IsSelfOwned() const { return true; }
};

// The default cut transitions of a channel (the effects subsystem keeps them).
class ICutEffectStore {
public:
  virtual ~ICutEffectStore() = default;
  virtual void SetCutEffect(CFrameBuffer& channel, bool out, const std::string& name) = 0;
  // The name of the channel's cut transition; empty when it has none.
  virtual std::string GetCutEffectName(CFrameBuffer& channel, bool out) = 0;
  // The transition's parameters below a registry key, each value name beginning with the prefix.
  virtual void ReadParameters(CFrameBuffer& channel, bool out, HKEY key, const std::string& prefix) = 0;
  virtual void WriteParameters(CFrameBuffer& channel, bool out, HKEY key, const std::string& prefix) = 0;
};

class IChannelManagerHost {
public:
  virtual ~IChannelManagerHost() = default;

  // ---- who is there ----
  virtual IChannelDocument* GetDocument() { return nullptr; }
  virtual IChannelView* GetCanvasView() { return nullptr; }
  virtual IChannelMainFrame* GetMainFrame() { return nullptr; }
  virtual ICutEffectStore* GetCutEffects() { return nullptr; }

  // ---- preferences and the main frame ----
  virtual int32_t GetPreference(const std::string& name, int32_t fallback) {
    (void)name;
    return fallback;
  }
  virtual void RefreshMessageStatus() {}
  virtual void ShowSplashStatus(const std::string& text) { (void)text; }
  virtual bool IsOffline() const { return false; }
  virtual void StopPlaylist() {}
  virtual bool GetReadToOutput() const { return false; }
  virtual void SetReadToOutput(bool on) { (void)on; }
  virtual void SendStatusRefresh() {}
  virtual void UpdateTimeDisplay(int32_t frame, bool notify) {
    (void)frame;
    (void)notify;
  }
  // Window message 32880 to every registered window: the system frame rate changed.
  virtual void BroadcastFrameRate(float rate) { (void)rate; }
  virtual void SelectClipPort(int32_t channel) { (void)channel; }

  // ---- the canvas view ----
  virtual bool IsCanvasPlaying() const { return false; }
  virtual void AbortCanvasPlayback() {}
  virtual void SetChannelSwitchMarker(bool on) { (void)on; }
  virtual void SetLastOutputChannel(int32_t channel) { (void)channel; }
  virtual bool GetEditOnOutput() const { return false; }
  virtual void SetEditOnOutput(bool on) { (void)on; }
  virtual void ReleaseClockDialog() {}
  virtual bool IsCanvasBoardContextOf(const CFrameBuffer& channel) const {
    (void)channel;
    return false;
  }
  virtual void ClearCanvasBoardContext() {}
  virtual void AdoptRaster(const SceneRaster& raster) { (void)raster; }
  virtual bool MakeCanvasContextCurrent(bool current) {
    (void)current;
    return false;
  }
  // Redraws a view window at once (update now, erase, invalidate).
  virtual void RedrawView(IChannelView* view) { (void)view; }

  // ---- the document ----
  virtual void ClearCurrentNode() {}
  virtual void DropUndoEventsOf(CSceneElements* scene) { (void)scene; }
  virtual std::string GetMessageNumber() const { return {}; }
  virtual void SetMessageNumber(const std::string& number) { (void)number; }

  // ---- view windows of the channels ----
  virtual IChannelView* CreateChannelView(CFrameBuffer& channel) {
    (void)channel;
    return nullptr;
  }
  // The view's parent frame in screen coordinates.
  virtual RECT GetViewFrameRect(IChannelView* view) {
    (void)view;
    return RECT{};
  }
  virtual void PersistPanePlacement(const std::string& name, const RECT& rect) {
    (void)name;
    (void)rect;
  }
  virtual bool ReadPanePlacement(const std::string& name, RECT* rect) {
    (void)name;
    (void)rect;
    return false;
  }
  // Fits a rectangle to the main frame's client area (an empty result: nothing fits).
  virtual RECT FitToMainClient(const RECT& rect) { return rect; }
  // Moves the view's parent frame to a rectangle given in screen coordinates and repaints it.
  virtual void MoveViewFrame(IChannelView* view, const RECT& rect) {
    (void)view;
    (void)rect;
  }
  virtual void SavePreviewClonePlacement(IChannelView* view) { (void)view; }

  // ---- channels as other subsystems see them ----
  virtual std::shared_ptr<ISyncPlay> CreateSyncPlay(const std::vector<CFrameBuffer*>& channels, int32_t mode,
                                                    bool flag) {
    (void)channels;
    (void)mode;
    (void)flag;
    return nullptr;
  }
  virtual bool ShowVideoCaptureDialog() { return false; }
  // The channel's erase has finished (its completion hook).
  virtual void ChannelErased(CFrameBuffer& channel) { (void)channel; }
  // The channel applies the global render mode to its canvas scene graph.
  virtual void ApplyRenderMode(CFrameBuffer& channel) { (void)channel; }
  // The channel's loop mode is set again with notification.
  virtual void SetLoopMode(CFrameBuffer& channel, bool on, bool notify) {
    (void)channel;
    (void)on;
    (void)notify;
  }
  // A Mako board whose channel could not be made is opened by its renderer alone.
  virtual void OpenMakoRenderer(int32_t device) { (void)device; }
};

// Makes the channel of a board back-end kind (4, 8, 16, 32); kind 1 is the base channel.
using ChannelFactory = std::unique_ptr<CFrameBuffer> (*)(int32_t kind, IChannelManager* manager);

}  // namespace kesto
