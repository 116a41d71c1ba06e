// The canvas accessors: the members through which the rest of the system reaches the channel the
// operator works on. Each looks the channel up afresh (document, channel manager, current number,
// GetChannel) and answers 0, false or none without one, changing nothing.

#include "canvas/CanvasAccessors.h"

#include <cstdlib>

#include "canvas/ChildFrame.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoEditText.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "text2d/Window2D.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// The slice of a pumping playlist wait.
constexpr DWORD kPlaylistWaitSliceMs = 16;

// The channel whose scene side holds the graph; none when no channel of the manager does.
CFrameBuffer* ChannelOfGraph(CFrameBufferMgr* manager, const CSceneGraph& graph) {
  // Without the second test, a graph that has no channel would match the first channel whose own
  // node channel is also null.
  if (!manager || !graph.GetChannel()) return nullptr;
  for (const CFrameBufferMgr::ChannelPtr& channel : manager->GetChannels(false))
    if (channel->GetNodeChannel() == graph.GetChannel()) return channel.get();
  return nullptr;
}

}  // namespace

void PumpMessages() {
  // With no hub installed the call does nothing.
  if (MessageHub* hub = GetMessageHub()) hub->PumpMessages();
}

// Because the slot is not cleared, the caller must not use or release that pointer again unless it
// holds another reference.
void ReleaseComPointer(IDispatch** slot) {
  if (slot && *slot) (*slot)->Release();
}

// ---- channel and scene lookups ----

CFrameBufferMgr* CMfcglView::GetFrameBufferMgr() const {
  CTimelineDoc* document = GetDocument();
  return document ? document->GetChannelManager() : nullptr;
}

CFrameBuffer* CMfcglView::GetCurrentFrameBuffer() const {
  CFrameBufferMgr* manager = GetFrameBufferMgr();
  // The manager keeps its channels; the shared reference is only the lookup's.
  return manager ? manager->GetChannel(manager->GetCurrentChannelNumber()).get() : nullptr;
}

CSceneGraph* CMfcglView::GetActiveSceneGraph() const {
  // Asks the document directly, without going through the channel manager or the current channel
  // number.
  CTimelineDoc* document = GetDocument();
  return document ? document->GetSceneGraph() : nullptr;
}

int32_t CMfcglView::GetCurrentFrame() const {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // A result of 0 can mean frame 0 or no channel; the caller cannot tell them apart from this
  // value.
  return channel ? channel->GetCurrentFrame() : 0;
}

int32_t CMfcglView::GetDisplayFrame(int32_t ignored) const {
  (void)ignored;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  return channel ? channel->GetDisplayFrame() : 0;
}

int32_t CMfcglView::GetFrameCount() const {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // The count is the channel's end frame, the same value that SetFrameCount writes.
  return channel ? channel->GetEndFrame() : 0;
}

bool CMfcglView::IsChannelPlaying() const {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  return channel && channel->IsBusy();
}

// ---- channel setters ----

void CMfcglView::SetChannelFrame(int32_t frame) {
  if (CFrameBuffer* channel = GetCurrentFrameBuffer()) channel->SetCurrentFrame(frame, false);
}

bool CMfcglView::RouteToFrame(uint32_t id) {
  // The cast gives null when the parent is missing or is another kind of frame, so false means
  // either that or a command the frame did not handle.
  auto* frame = dynamic_cast<CChildFrame*>(GetParentFrame());
  return frame && frame->OnCommand(UINT(id));
}

void CMfcglView::SetFrameCount(int32_t count) {
  if (CFrameBuffer* channel = GetCurrentFrameBuffer()) channel->SetEndFrame(count);
}

void CMfcglView::SetChannelFieldMode(int32_t mode) {
  if (CFrameBuffer* channel = GetCurrentFrameBuffer()) channel->SetFieldMode(mode);
}

void CMfcglView::SetChannelFlag(bool cueing) {
  if (CFrameBuffer* channel = GetCurrentFrameBuffer()) channel->SetCueing(cueing);
}

void CMfcglView::SetCapturing(bool capturing) {
  if (CFrameBuffer* channel = GetCurrentFrameBuffer()) channel->SetHeldByView(capturing);
  // This flag belongs to the view and is stored even when there is no current channel.
  m_bSuspendOutput.store(capturing);
}

// ---- macro recording and automation ----

uint32_t CMfcglView::RecordMacroCommand(int32_t id, int32_t toggle, int32_t state) {
  ICanvasMacros* macros = canvas::ViewHost().GetMacros();
  // Recording is tested before the selection, so a missing selection is reported as kNoSelection
  // only while a macro is being recorded.
  if (!macros || !macros->IsMacroRecording()) return 0;
  if (!m_pSelection) return kNoSelection;
  return m_pSelection->RecordCommand(id, toggle, state);
}

IDispatch* CMfcglView::GetSelectionDispatch() const { return m_pSelection ? m_pSelection->GetDispatch() : nullptr; }

// Blocks until the playlist's event is signalled and answers true then; a missing main frame,
// playlist or event, the stop handle or a failed wait answers false.
bool CMfcglView::WaitOnPlaylist(bool pump, bool notify) {
  ICanvasViewHost& host = canvas::ViewHost();
  if (!host.HasMainFrame()) return false;
  IPlaylistWait* playlist = host.GetPlaylistWait();
  if (!playlist || !playlist->WaitEvent()) return false;
  // The notice goes out before the wait; posted afterwards, it would reach the playlist only once
  // the wait was over.
  if (notify) playlist->PostNotice();
  const HANDLE handles[2] = {playlist->WaitEvent(), playlist->StopHandle()};
  // The stop handle is optional. A null entry would make the wait call fail, so the count drops to
  // 1 and leaves it out.
  const DWORD count = handles[1] ? 2 : 1;
  for (;;) {
    // When pumping, the wait wakes every 16 ms to handle messages; otherwise it has no time limit
    // and WAIT_TIMEOUT cannot occur.
    const DWORD result = WaitForMultipleObjects(count, handles, FALSE, pump ? kPlaylistWaitSliceMs : INFINITE);
    // If both handles are signalled the lowest index is reported, so the playlist event wins over
    // the stop.
    if (result == WAIT_OBJECT_0) return true;
    // The stop handle yields WAIT_OBJECT_0 + 1, which is neither success nor a timeout, and so
    // ends here together with WAIT_FAILED.
    if (result != WAIT_TIMEOUT) return false;
    PumpMessages();
  }
}

// ---- canvas frame state ----

int32_t CMfcglView::ComputePlayButtonState(CNode* node) const {
  // Answers 2 while the graph plays or the channel's cue worker runs, 1 for an idle static graph,
  // and 0 otherwise. With a node, the graph is that of the node's scene; without one, it is that
  // of the current channel's scene.
  CFrameBufferMgr* manager = GetFrameBufferMgr();
  CSceneGraph* graph = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
  CFrameBuffer* channel = graph ? ChannelOfGraph(manager, *graph) : nullptr;
  if (!node) {
    channel = GetCurrentFrameBuffer();
    CSceneElements* record = channel ? channel->GetCurrentScene() : nullptr;
    graph = record ? record->GetSceneGraph() : nullptr;
  }
  // A node whose graph belongs to no channel of the manager is judged by the current channel's cue
  // worker.
  if (!channel) channel = GetCurrentFrameBuffer();
  if ((graph && graph->IsPlaying(false, false)) || (channel && channel->IsCueWorkerRunning())) return 2;
  if (graph) return graph->UpdateIsStatic() ? 1 : 0;
  return 0;
}

void CMfcglView::UpdatePlayButton(CNode* node) {
  // Worked out before the window tests, so the scene is queried even when there is no button to
  // set.
  const int32_t state = ComputePlayButtonState(node);
  if (!GetWindow() || !GetWindow()->Exists()) return;
  auto* frame = dynamic_cast<CChildFrame*>(GetParentFrame());
  if (!frame || !frame->GetTransportBar()) return;
  frame->GetTransportBar()->SetPlayButtonState(state);
}

LRESULT CMfcglView::OnPlayFinishedNotice(WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  // The null node selects the current channel's scene.
  UpdatePlayButton(nullptr);
  return 0;
}

// ---- canvas raster ----

void CMfcglView::MatchCanvasRaster(const SceneRaster& raster) {
  if (!m_pContext) return;
  // A raster without a pixel-aspect denominator counts as square.
  const double aspect = raster.aspectDen ? double(raster.aspectNum) / double(raster.aspectDen) : 1.0;
  // The canvas uses square pixels, so the width takes up the aspect: 1280 at 3/2 gives 1920. Any
  // fraction is cut off.
  const int32_t squareWidth = int32_t(double(raster.width) * aspect);
  const VideoResolution current = m_pContext->GetResolution();
  // The current resolution must equal the square-pixel form, including a 1/1 pixel aspect; only a
  // difference leads to ApplyRaster, so an unchanged raster is not applied again.
  const bool same = current.width == squareWidth && current.height == raster.height &&
                    current.originX == raster.word1 && current.originY == raster.word2 &&
                    current.parNumerator == 1 && current.parDenominator == 1 &&
                    current.frameRate == raster.frameRate;
  if (!same) ApplyRaster(raster, false, true);
}

}  // namespace kesto
