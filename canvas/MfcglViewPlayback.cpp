// The canvas's playback: the play, stop and navigation commands with their modifier keys, the
// operations other parts call to play, stop and move through the scene, and the messages by which the
// channel reports the end of a play (1179), a frame change (0x806B) and the view's timer.
//
// The channel does the playing; the canvas chooses which play a command asks for (the canvas preview,
// the output, or both), keeps the frame displays in step, records the macro lines and cleans up after
// a play.

#include "canvas/CanvasAccessors.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "platform/InputState.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneGraphOps.h"
#include "playout/SceneManager.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {


// Null counts as no board channel, so OnStop may pass its channel unchecked. Besides the four
// listed kinds, whatever IsBackEndChannel accepts also counts. OnStop uses the answer to choose
// between stopping by scene state and the general stop.
bool IsBoardKindChannel(const CFrameBuffer* channel) {
  if (!channel) return false;
  const int32_t kind = channel->GetBoardKind();
  return kind == kBoardKindAja || kind == kBoardKindTarq || kind == kBoardKindDVI || kind == kBoardKindLeitch ||
         CMfcglView::IsBackEndChannel(channel);
}

}  // namespace

// The text goes in as an argument of "%s", so a percent sign inside a macro line is not read as a
// format.
void ICanvasMacros::RecordMacroLine(const std::string& line) { kesto::RecordMacroLine("%s", line.c_str()); }

// ---- commands ----

void CMfcglView::RecordPlayLine(bool outputCounted, bool altShift) {
  ICanvasMacros* macros = canvas::ViewHost().GetMacros();
  if (!macros || !macros->IsMacroRecording() || !m_pSelection) return;
  // altShift matters only when the output took part: a plain play gives "PlayPreview", Ctrl gives
  // "PlayOutput" and Alt+Shift gives "PlayOutputAll".
  const char* what = !outputCounted ? "PlayPreview" : altShift ? "PlayOutputAll" : "PlayOutput";
  macros->RecordMacroLine(std::string("ActiveCanvas.Scene.Play ") + what + ", PlayWait\r\n");
}

// A plain play runs the preview alone, Ctrl the output alone, Ctrl+Shift both, and Alt+Shift the
// synchronised channels followed by the preview. With m_bEditOnOutput set the output is cued
// whatever the keys, and the preview is left out.
void CMfcglView::OnPlay() {
  const bool shift = IsKeyDown(VK_SHIFT);
  // A pending m_bPlayOnOutputRequest acts exactly like a held Ctrl key. It is cleared near the end
  // even without a channel, so one request steers one play.
  const bool ctrl = IsKeyDown(VK_CONTROL) || m_bPlayOnOutputRequest;
  const bool alt = IsKeyDown(VK_MENU);
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // A play from the start: the output cues from the beginning unless the channel keeps its place.
  if (channel) channel->SetResume(false);
  bool outputCounted = false;
  bool previewToo = true;
  ICanvasViewHost& host = canvas::ViewHost();
  if (m_bEditOnOutput || ctrl) {
    outputCounted = true;
    if (channel) {
      // Every kind but the base one is rewound to frame 0 before the cue; a base channel keeps its
      // play frame.
      if (channel->GetBoardKind() != kBoardKindBase) channel->SetPlayFrame(0);
      // The hide and show calls bracket the cue. A return added between them would leave the scene
      // windows hidden.
      OutputHost().HideSceneWindows(true);
      channel->CueOrPlay(true, -1, -1);
      OutputHost().HideSceneWindows(false);
    }
    host.ActivateCanvasFrame();
    host.SetCanvasFocus();
    if (ctrl && !shift) previewToo = false;
  } else if (alt && shift) {
    outputCounted = true;
    if (CFrameBufferMgr* manager = GetFrameBufferMgr()) manager->SyncPlayChannels1To5();
  }
  // The preview starts after the output has been cued. It needs a channel, while the macro line
  // below is written without one too.
  if (previewToo && !m_bEditOnOutput && channel) channel->PlayFromCanvas();
  m_bPlayOnOutputRequest = false;
  RecordPlayLine(outputCounted, alt && shift);
}

// Unlike OnPlay, this reads no modifier keys, starts no preview and leaves the play frame alone,
// because a rewind would defeat the resume. The macro command is recorded even when there is no
// channel.
void CMfcglView::OnPlayFromCurrentFrame() {
  if (CFrameBuffer* channel = GetCurrentFrameBuffer()) {
    // The channel cues from its current frame: it resumes where it stands.
    channel->SetResume(true);
    OutputHost().HideSceneWindows(true);
    channel->CueOrPlay(true, -1, -1);
    OutputHost().HideSceneWindows(false);
    canvas::ViewHost().ActivateCanvasFrame();
    canvas::ViewHost().SetCanvasFocus();
  }
  RecordMacroCommand(int32_t(kCmdPlayFromCurrentFrame), 0, 0);
}

// Stopping takes one of three routes: by scene state on a board channel with an output scene, by a
// request flag on a board channel without an output manager, or by abort and StopPlayback for the
// rest. The first two return early and so skip StopPlayback and its clean-up here.
void CMfcglView::OnStop() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // Audio stops before the route is chosen, so the early returns below are covered as well.
  if (channel) canvas::ViewHost().StopAudioDevice();
  // The canvas's own preview is stopped as on a host channel, whatever the channel's kind.
  const bool preview = channel && (channel->IsPreviewPlaying() || channel->IsPreviewWorkerRunning());
  if (channel && !preview && IsBoardKindChannel(channel)) {
    // An output manager without an active scene matches none of the inner cases and falls through
    // to the general stop at the end.
    if (CSceneManager* output = channel->GetOutputSceneManager()) {
      if (CSceneElements* scene = channel->GetActiveScene()) {
        const bool ready = scene->IsOwnerReady();
        const bool started = scene->IsStateBit0();
        // With both flags clear the play thread is stopped. A scene that is ready but not started
        // gets its state 2 cleared instead, and a scene already started is left as it is.
        if (!ready && !started) {
          channel->StopPlayThread(*output);
          return;
        }
        if (ready && !started) {
          scene->SetState(2, false);
          return;
        }
        return;
      }
    } else if (!channel->IsCueWorkerRunning()) {
      // Shift sets the stop request and a plain stop sets the abort flag. This is reached only
      // while the cue worker is idle; a running worker goes on to the general stop.
      if (IsKeyDown(VK_SHIFT)) {
        channel->SetStopRequest(true);
      } else {
        channel->SetAbort(true);
      }
      return;
    }
  }
  if (channel) channel->SetAbort(true);
  // Forced, so that the early exit StopPlayback takes during a channel switch does not apply.
  StopPlayback(true);
}

// The target is the frame count itself, not the count less one: with a count of 300 the current
// frame becomes 300. OnNextKey compares with the same value, so it does nothing afterwards.
void CMfcglView::OnGoToEnd() {
  const int32_t n = GetFrameCount();
  if (CFrameBuffer* channel = GetCurrentFrameBuffer()) channel->SetCurrentFrame(n, false);
  canvas::ViewHost().UpdateTimeDisplay(this, n, false);
  if (CTimelineDoc* document = GetDocument()) document->SetCurrentFrameValue(n);
  Invalidate();
  if (auto* frame = dynamic_cast<CChildFrame*>(GetParentFrame())) frame->OnCmdMsg(kCmdGoToEnd, CN_COMMAND, nullptr);
  RecordMacroCommand(int32_t(kCmdGoToEnd), 0, 0);
}

// At the end frame this returns before anything is changed or recorded. Ctrl is tested before Alt,
// so with both held the next cue wins over the next selected key.
void CMfcglView::OnNextKey() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!channel || !graph) return;
  const int32_t f = channel->GetCurrentFrame();
  if (f == GetFrameCount()) return;
  int32_t target = 0;
  if (IsKeyDown(VK_CONTROL)) {
    target = graph->GetNextCueFrame(f);
  } else if (IsKeyDown(VK_MENU)) {
    target = graph->GetNextSelectedKeyFrame(f);
  } else {
    target = graph->GetNextKeyFrame(f);
  }
  channel->SetCurrentFrame(target, false);
  canvas::ViewHost().UpdateTimeDisplay(this, target, false);
  if (CTimelineDoc* document = GetDocument()) document->SetCurrentFrameValue(target);
  Invalidate();
  // The play frame follows only while no channel play is flagged, so stepping through keys does
  // not move a running play.
  if (!m_bChannelPlaying.load()) channel->SetPlayFrame(target);
  RecordMacroCommand(int32_t(kCmdNextKey), 0, 0);
}

// The mirror of OnNextKey, with frame 0 as the limit at which nothing is changed or recorded.
void CMfcglView::OnPrevKey() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!channel || !graph) return;
  const int32_t f = channel->GetCurrentFrame();
  if (f == 0) return;
  int32_t target = 0;
  if (IsKeyDown(VK_CONTROL)) {
    target = graph->GetPrevCueFrame(f);
  } else if (IsKeyDown(VK_MENU)) {
    target = graph->GetPrevSelectedKeyFrame(f);
  } else {
    target = graph->GetPrevKeyFrame(f);
  }
  channel->SetCurrentFrame(target, false);
  canvas::ViewHost().UpdateTimeDisplay(this, target, false);
  if (CTimelineDoc* document = GetDocument()) document->SetCurrentFrameValue(target);
  Invalidate();
  if (!m_bChannelPlaying.load()) channel->SetPlayFrame(target);
  RecordMacroCommand(int32_t(kCmdPrevKey), 0, 0);
}

// ---- operations of other parts ----

bool CMfcglView::StartPlayback() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  return channel && channel->PlayFromCanvas();
}

bool CMfcglView::PlayScene(int32_t from, int32_t to) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) return false;
  OutputHost().HideSceneWindows(true);
  // The result is kept aside so that the windows return and the canvas gets the focus whether or
  // not the play started.
  const bool result = channel->CueOrPlay(from != 0, to, -1);
  OutputHost().HideSceneWindows(false);
  canvas::ViewHost().ActivateCanvasFrame();
  canvas::ViewHost().SetCanvasFocus();
  return result;
}

// The abort flag is raised first, so it is set even when StopPlayback returns early for an idle or
// switching channel.
LRESULT CMfcglView::AbortPlayback(bool force) {
  if (CFrameBuffer* channel = GetCurrentFrameBuffer()) channel->SetAbort(true);
  return StopPlayback(force);
}

// The channel decides whether the number becomes its current or its play frame. The time display
// and the document take the requested frame even without a channel.
void CMfcglView::GoToFrame(int32_t frame) {
  if (CFrameBuffer* channel = GetCurrentFrameBuffer()) channel->SetFrameOrPlayFrame(frame, false);
  canvas::ViewHost().UpdateTimeDisplay(this, frame, false);
  if (CTimelineDoc* document = GetDocument()) document->SetCurrentFrameValue(frame);
  Invalidate();
}

// A null scene means the active one. While the graph plays, its length is left alone; without a
// graph the length drops to 0 only if the channel is idle.
void CMfcglView::UpdateAnimationLength(CSceneElements* scene) {
  CSceneGraph* graph = scene ? scene->GetSceneGraph() : GetActiveSceneGraph();
  if (graph) {
    if (graph->IsPlaying(false, false)) return;
    SetFrameCount(graph->GetLastOutFrameFiltered(false));
    UpdatePlayButton(nullptr);
    return;
  }
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && !channel->IsBusy()) SetFrameCount(0);
}

bool CMfcglView::RenderStill(int32_t frame) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  return channel && channel->RenderStill(frame, nullptr, -1, -1);
}

// The animation length after a play: the scene's last out frame, or 0 without a scene (when the
// channel is idle, or, with `requireIdle` clear, when it does not play).
void CMfcglView::RefreshPlayedAnimationLength(bool requireIdle) {
  CSceneGraph* graph = GetActiveSceneGraph();
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (graph) {
    if (graph->IsPlaying(false, false)) return;
    SetFrameCount(graph->GetLastOutFrameFiltered(false));
    UpdatePlayButton(nullptr);
  } else if (channel && (requireIdle ? !channel->IsBusy() : !channel->IsPlaying())) {
    SetFrameCount(0);
  }
}

// The result is 0 on every path, so it does not tell callers whether anything stopped. `force`
// matters only for the channel switch test.
LRESULT CMfcglView::StopPlayback(bool force) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) return 0;
  if (!channel->IsBusy()) {
    // The channel has no attached player of its own here; nothing more ends.
    return 0;
  }
  channel->SetCueing(false);
  // An unforced stop during a channel switch ends here, with cueing cleared but the preview
  // worker, scene state and waiters untouched. It also drops m_bEditOnOutput, which is why
  // OnPlayEnded saves that flag around its call.
  if (m_bChannelSwitching.load() && m_bChannelPlaying.load() && !force) {
    m_bEditOnOutput = false;
    return 0;
  }
  // A canvas play ends with the preview worker; the output side resets its scene state.
  if (channel->IsPreviewPlaying() || channel->IsPreviewWorkerRunning()) channel->StopPlayThread();
  channel->ResetSceneState(false);
  // The channel idle again: the status line shows the active text window once more.
  RefreshStatusAfterEdit(GetCurrentTextWindow());
  // The draw is marked pending before the event is set, so a waiter released by the event already
  // finds the mark.
  m_bDrawPending = true;
  SetPlayingEvent(true);
  StopPlaybackTail();
  return 0;
}

void CMfcglView::StopPlaybackTail() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CTimelineDoc* document = GetDocument();
  ICanvasViewHost& host = canvas::ViewHost();
  const int32_t current = channel ? channel->GetNumber() : 0;
  // If the canvas is still on the channel it last worked with, or there is no main frame, its own
  // scene and frame are brought up to date. Otherwise the document is only told the active
  // channel, and only when channels above number 1 exist.
  if (m_nLastChannel.load() == current || !host.HasMainFrame()) {
    // The earlier state of the context is remembered so that ReleaseCurrent can take it into
    // account after the templates are prepared.
    const bool wasCurrent = IsContextCurrent();
    CSceneGraph* graph = GetActiveSceneGraph();
    if (graph && MakeCurrent()) {
      SceneGraphOps().PrepTemplates(*graph, false, false);
      ReleaseCurrent(wasCurrent);
    }
    if (document) document->SetCurrentFrameValue(channel ? channel->GetCurrentFrame() : 0);
  } else if (document && GetFrameBufferMgr() && GetFrameBufferMgr()->GetHighestChannelNumber() > 1) {
    document->SetActiveChannel(current, 0);
  }
  RefreshPlayedAnimationLength(false);
  host.UpdateTimeDisplay(this, channel ? channel->GetCurrentFrame() : 0, false);
}

// ---- messages ----

LRESULT CMfcglView::OnPlayEnded(WPARAM channelNumber, LPARAM side) {
  CFrameBufferMgr* manager = GetFrameBufferMgr();
  std::shared_ptr<CFrameBuffer> channel = manager ? manager->GetChannel(int32_t(channelNumber)) : nullptr;
  if (channel) {
    // Side 1 means the canvas's scenes; every other value means the output's.
    CSceneManager* scenes = side == 1 ? channel->GetCanvasSceneManager() : channel->GetOutputSceneManager();
    // Another scene on the same side is still playing, so the end of this one must not trigger the
    // clean-up.
    if (scenes && scenes->HasPlayingScene()) return 0;
  }
  if (side == 1) {
    RefreshPlayedAnimationLength(true);
    CFrameBuffer* current = GetCurrentFrameBuffer();
    canvas::ViewHost().UpdateTimeDisplay(this, current ? current->GetCurrentFrame() : 0, false);
    // The canvas side is over but the output of the same channel still plays: length and time are
    // refreshed, while cueing and the waiters are left until the output ends too.
    if (channel && channel->GetOutputSceneManager() && channel->GetOutputSceneManager()->HasPlayingScene()) return 0;
    if (current) current->SetCueing(false);
    // The canvas play is over: its waiters are released and the play button shows the scene again.
    m_bDrawPending = true;
    SetPlayingEvent(true);
    UpdatePlayButton(nullptr);
    Invalidate();
  } else {
    // A channel number that finds no channel is treated as the current channel. A channel other
    // than the current one only has its scene state reset, without touching the canvas's playback.
    if (!channel || channel->IsCurrentChannel()) {
      const bool editOnOutput = m_bEditOnOutput;
      StopPlayback(false);
      canvas::ViewHost().RefreshPropertyPage();
      m_bEditOnOutput = editOnOutput;
    } else {
      channel->ResetSceneState(true);
    }
    UpdatePlayButton(nullptr);
  }
  return 0;
}

LRESULT CMfcglView::OnFrameChange(WPARAM wParam, LPARAM frame) {
  (void)wParam;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) return 1;
  // Decided before the frame is changed below. The transport is stepped only when the channel is
  // busy without a channel play being flagged.
  const bool stepTransport = channel->IsBusy() && !m_bChannelPlaying.load();
  channel->SetCurrentFrame(int32_t(frame), false);
  // The transport gets the frame read back from the channel, not the number in the message.
  if (stepTransport) channel->SetTransportFrame(channel->GetCurrentFrame(), true);
  if (CTimelineDoc* document = GetDocument()) document->SetCurrentFrameValue(channel->GetCurrentFrame());
  if (!m_bChannelPlaying.load()) channel->SetPlayFrame(int32_t(frame));
  if (CSceneGraph* graph = GetActiveSceneGraph()) SceneGraphOps().SetTextWindowsFlag(*graph, true);
  Invalidate();
  return 1;
}

void CMfcglView::OnTimer(UINT id) {
  (void)id;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  const int32_t f = channel ? channel->GetDisplayFrame() : GetDocument() ? GetDocument()->GetCurrentFrame() : 0;
  const int32_t n = channel ? channel->GetDisplayEndFrame() : 0;
  // The end frame itself still counts as playing: with an end of 300, frame 300 goes on and 301
  // stops.
  if (n < f) {
    if (channel) channel->SetAbort(true);
    StopPlayback(false);
  }
  Invalidate();
  // Fetched and tested again because the stop above may have ended the play. An idle channel keeps
  // the time display that StopPlaybackTail set.
  channel = GetCurrentFrameBuffer();
  if (channel && channel->IsBusy()) {
    canvas::ViewHost().UpdateTimeDisplay(this, f, true);
    if (CTimelineDoc* document = GetDocument()) document->SetCurrentFrameValue(channel->GetCurrentFrame());
  }
}

}  // namespace kesto
