/*
 * Answers the channel manager's calls for one timeline document. A call goes to the document, its
 * canvas or its host when they hold the answer, and otherwise through Outer() to the program's
 * channel host. When the program has none, Outer() hands out a plain base-class object, so a
 * forwarded call needs no null test. The canvas calls try both sides, though not in the same
 * order. The adapter keeps no channel state of its own, just the reference to the document.
 */
#pragma once
// The channel manager's view of the program: the document answers for itself, its canvas and the
// preferences; everything else goes to the program's own channel host when it has one.

#include "document/TimelineDoc.h"
#include "playout/FrameBufferMgrHooks.h"

namespace kesto {

// Nested in CTimelineDoc but defined outside it, so the full definition of the document must be
// included first.
class CTimelineDoc::ChannelHost : public IChannelManagerHost {
public:
  // The document is held by reference and must outlive this adapter.
  explicit ChannelHost(CTimelineDoc& doc) : m_doc(doc) {}

  IChannelDocument* GetDocument() override { return &m_doc; }
  // The program's view comes first; the document's own canvas is the fallback. Null comes back
  // when neither exists, so callers must test the result.
  IChannelView* GetCanvasView() override {
    if (IChannelView* view = Outer().GetCanvasView()) return view;
    ITimelineCanvas* canvas = m_doc.GetCanvas();
    return canvas ? canvas->AsChannelView() : nullptr;
  }
  int32_t GetPreference(const std::string& name, int32_t fallback) override {
    return m_doc.Host().GetPreference(name, fallback);
  }
  bool IsOffline() const override { return m_doc.Host().IsOffline(); }
  // The notify flag reaches the program's channel host alone. Without one, the document's host
  // gets the frame and the flag is dropped, as its call takes no such argument.
  void UpdateTimeDisplay(int32_t frame, bool notify) override {
    if (IChannelManagerHost* outer = m_doc.Host().GetChannelManagerHost()) outer->UpdateTimeDisplay(frame, notify);
    else m_doc.Host().UpdateTimeDisplay(frame);
  }
  // The loop mode goes back on with the channel's timeline told.
  void SetLoopMode(CFrameBuffer& channel, bool on, bool notify) override;
  // Here the document's canvas comes first, the reverse of GetCanvasView, and the program is asked
  // only when there is no canvas. A false from the canvas is returned as it is, with no second
  // try.
  bool MakeCanvasContextCurrent(bool current) override {
    if (ITimelineCanvas* canvas = m_doc.GetCanvas()) return canvas->MakeContextCurrent(current);
    return Outer().MakeCanvasContextCurrent(current);
  }
  void ClearCurrentNode() override { m_doc.SetCurrentNode(nullptr, nullptr); }

  IChannelMainFrame* GetMainFrame() override { return Outer().GetMainFrame(); }
  ICutEffectStore* GetCutEffects() override { return Outer().GetCutEffects(); }
  void RefreshMessageStatus() override { Outer().RefreshMessageStatus(); }
  void ShowSplashStatus(const std::string& text) override { Outer().ShowSplashStatus(text); }
  void StopPlaylist() override { Outer().StopPlaylist(); }
  bool GetReadToOutput() const override { return Outer().GetReadToOutput(); }
  void SetReadToOutput(bool on) override { Outer().SetReadToOutput(on); }
  void SendStatusRefresh() override { Outer().SendStatusRefresh(); }
  void BroadcastFrameRate(float rate) override { Outer().BroadcastFrameRate(rate); }
  void SelectClipPort(int32_t channel) override { Outer().SelectClipPort(channel); }
  bool IsCanvasPlaying() const override { return Outer().IsCanvasPlaying(); }
  void AbortCanvasPlayback() override { Outer().AbortCanvasPlayback(); }
  void SetChannelSwitchMarker(bool on) override { Outer().SetChannelSwitchMarker(on); }
  void SetLastOutputChannel(int32_t channel) override { Outer().SetLastOutputChannel(channel); }
  bool GetEditOnOutput() const override { return Outer().GetEditOnOutput(); }
  void SetEditOnOutput(bool on) override { Outer().SetEditOnOutput(on); }
  void ReleaseClockDialog() override { Outer().ReleaseClockDialog(); }
  bool IsCanvasBoardContextOf(const CFrameBuffer& channel) const override;
  void ClearCanvasBoardContext() override;
  void AdoptRaster(const SceneRaster& raster) override { Outer().AdoptRaster(raster); }
  void RedrawView(IChannelView* view) override { Outer().RedrawView(view); }
  // The document's own: its undo list and its current message number ("MSGNUM TRACKS FB").
  void DropUndoEventsOf(CSceneElements* scene) override;
  std::string GetMessageNumber() const override;
  void SetMessageNumber(const std::string& number) override;
  IChannelView* CreateChannelView(CFrameBuffer& channel) override { return Outer().CreateChannelView(channel); }
  RECT GetViewFrameRect(IChannelView* view) override { return Outer().GetViewFrameRect(view); }
  void PersistPanePlacement(const std::string& name, const RECT& rect) override {
    Outer().PersistPanePlacement(name, rect);
  }
  bool ReadPanePlacement(const std::string& name, RECT* rect) override { return Outer().ReadPanePlacement(name, rect); }
  RECT FitToMainClient(const RECT& rect) override { return Outer().FitToMainClient(rect); }
  void MoveViewFrame(IChannelView* view, const RECT& rect) override { Outer().MoveViewFrame(view, rect); }
  void SavePreviewClonePlacement(IChannelView* view) override { Outer().SavePreviewClonePlacement(view); }
  std::shared_ptr<ISyncPlay> CreateSyncPlay(const std::vector<CFrameBuffer*>& channels, int32_t mode,
                                            bool flag) override {
    return Outer().CreateSyncPlay(channels, mode, flag);
  }
  bool ShowVideoCaptureDialog() override { return Outer().ShowVideoCaptureDialog(); }
  void ChannelErased(CFrameBuffer& channel) override { Outer().ChannelErased(channel); }
  void ApplyRenderMode(CFrameBuffer& channel) override { Outer().ApplyRenderMode(channel); }
  void OpenMakoRenderer(int32_t device) override { Outer().OpenMakoRenderer(device); }

private:
  // Asked anew for each call, so a channel host that is installed or removed later takes effect at
  // once. Don't keep the returned reference across calls, because it may then name the wrong host.
  IChannelManagerHost& Outer() const {
    IChannelManagerHost* outer = m_doc.Host().GetChannelManagerHost();
    return outer ? *outer : m_none;
  }

  CTimelineDoc& m_doc;
  // Mutable because the const Outer() must return a non-const reference to it.
  mutable IChannelManagerHost m_none;
};

}  // namespace kesto
