// Erasing: the scene of the current channel by erase flags, the erase dialog's choice, the scene erase
// and clear of macros and new scenes, and the stop and erase of the outputs.

#include "document/TimelineDoc.h"
#include "document/DocChannelHost.h"
#include "document/undo/UndoEraseAllText.h"
#include "document/undo/UndoEraseTextInWindow.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/FrameBufferMgrHooks.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {
// In bits this is 0x04 + 0x08 + 0x10. EraseChannel compares the whole value, so a flag set with
// one more bit, such as 60, is not treated as a scene erase there.
constexpr int32_t kSceneErase = 28;
constexpr int32_t kShowCommandHide = 0;
constexpr uint32_t kClearOutputOption = 0x40000000;
constexpr int32_t kChannelStateCleared = 2;
// The channel capability behind "Quon FB Next": board back-ends that step their frame buffers take it.
constexpr int32_t kNextFrameBufferFeature = 41133;
constexpr uint32_t kNextFrameBufferCommand = 41133;
constexpr uint32_t kDeleteTemplatesCommand = 33503;
constexpr const char* kClearSceneQuestion = "Clear scene of all objects?";
constexpr const char* kConfirmErasePreference = "CONFIRMONERASE";

// A negative index marks a channel without a board; index 0 is already a board.
bool IsBoardOutput(const CFrameBuffer& channel) { return channel.GetBoardIndex() >= 0; }

// The kind is a bit mask, hence the & and not a comparison. A null node or a node without a
// primitive gives false, so the result of GetCurrentNode can be passed in unchecked.
bool IsShownTextWindow(const CNode* node) {
  const CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && (element->GetKind() & KindTextWindow) && const_cast<CPrimitive*>(element)->IsActive();
}

// Callers test the result even after IsShownTextWindow, because the kind bit and the C++ class are
// two separate checks.
CWindow2D* TextWindowOfNode(CNode* node) { return node ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr; }

// The window's template fields become plain text; the canvas puts the engine's step on the undo list.
void TemplatesToText(CWindow2D& window, ITimelineCanvas* canvas) {
  // When nothing was converted there is no new text edit, so neither a redraw nor an undo step is
  // asked for.
  if (!window.Engine().DLObject().ConvertTemplatesToFreeForm()) return;
  window.Engine().m_bRedrawRequest = true;
  // This must follow the conversion: the canvas takes the last edit the engine recorded and makes
  // one undo step of it.
  if (canvas) canvas->BeginTextEditUndo(&window);
}

}  // namespace

void CTimelineDoc::RecordCommand(uint32_t id) {
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->RecordMacroCommand(id);
}

// Returns what PrepareNewScene reports, or false without a current channel. The document's own
// state is reset whatever that result is.
bool CTimelineDoc::EraseChannel(int32_t flags) {
  CFrameBuffer* channel = GetCurrentChannel();
  if (!channel) return false;
  // The entry is keyed by the scene graph's pointer, so it is dropped while the current scene can
  // still supply that key. Left in place, it could outlive the nodes of the erased scene.
  if (CSceneElements* scene = channel->GetCurrentScene()) m_currentNodes.erase(scene->GetSceneGraph());
  const bool erased = channel->PrepareNewScene(flags);
  if (flags == kSceneErase) {
    m_widePath.clear();
    m_widePathOnly = false;
  }
  m_preloadFrame = -1;
  if (IsBoardOutput(*channel)) {
    channel->ReportStreamError(0);
    m_host->ResetColourDialog();
  }
  return erased;
}

// The erase with the screen updates that go with it. The channel's lookups take the manager's lock
// on their own; none is held across the erase, which the play threads would wait on.
void CTimelineDoc::EraseUnderLock(int32_t flags) {
  // Fetched before the erase so that the swapped flag further down is reset on the channel that
  // was current when the erase began.
  CFrameBuffer* channel = GetCurrentChannel();
  EraseChannel(flags);
  ShowTemplateBar(kShowCommandHide);
  if (IFontBar* bar = m_host->GetFontBar()) bar->ForgetPreviewImages();
  m_channelHost->SetReadToOutput(false);
  if (channel) channel->SetOutputSwapped(false);
}

// True means that the erase was run, not that PrepareNewScene succeeded, since EraseUnderLock
// drops that result. A busy graph is refused before anything changes.
bool CTimelineDoc::EraseWithFlags(int32_t flags) {
  CSceneGraph* graph = GetSceneGraph();
  if (!GetCurrentChannel() || !graph || graph->IsBusy()) return false;
  EraseUnderLock(flags);
  return true;
}

// The macro line is added here and not in EraseWithFlags, so scope 2 of EraseByChoice, which
// shares that helper, records nothing.
void CTimelineDoc::EraseScene() {
  EraseWithFlags(kSceneErase);
  m_host->RecordMacroLine("ActiveCanvas.Scene.Erase(EraseScene)\r\n");
}

// Returns false only when the user was asked and did not answer yes. It calls EraseChannel
// directly, so the template bar, the font previews and the output flags that EraseUnderLock resets
// stay as they are.
bool CTimelineDoc::ClearScene(bool noQuestion) {
  // The question needs both a caller that permits it and a non-zero preference; with the
  // preference unset the fallback 0 means no question.
  if (!noQuestion && m_host->GetPreference(kConfirmErasePreference, 0) != 0 &&
      AskUser(kClearSceneQuestion, "Kesto", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  EraseChannel(kSceneErase);
  return true;
}

void CTimelineDoc::ShowTemplateBar(int32_t showCommand) {
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->ShowTemplateBar(showCommand);
}

// False means only that there is no current text window. A window without template fields still
// gives true, and the refresh and the macro command follow as usual.
bool CTimelineDoc::LeaveTemplateText() {
  CWindow2D* window = CurrentTextWindow();
  if (!window) return false;
  TemplatesToText(*window, GetCanvas());
  NotifyViews(nullptr, kHintRefreshAll, nullptr);
  RecordCommand(kDeleteTemplatesCommand);
  return true;
}

// Scope 0 works on the current node, 1 on all nodes of the scene, 2 erases the scene by the flags
// and 4 stops the outputs. The choice is stored first, so it is remembered even when the scope is
// another value or nothing gets erased.
void CTimelineDoc::EraseByChoice(int32_t scope, int32_t flags) {
  SetLastErase(flags, scope);
  CNode* current = GetCurrentNode(nullptr);
  ITimelineCanvas* canvas = GetCanvas();
  CSceneGraph* graph = GetSceneGraph();
  switch (scope) {
    case 0:
      // Bit 0x04 wins over 0x20, while 0x10 is tested on its own. Flags 0x24 erase the text and
      // convert no templates; flags 0x14 erase the text and then delete the background.
      if ((flags & 0x04) && current) {
        auto* event = new CUndoEraseTextInWindow(current);
        event->Do();
        m_undo->Push(event);
      } else if ((flags & 0x20) && IsShownTextWindow(current)) {
        if (CWindow2D* window = TextWindowOfNode(current)) TemplatesToText(*window, canvas);
        NotifyViews(nullptr, kHintRefreshAll, nullptr);
        RecordCommand(kDeleteTemplatesCommand);
      }
      if ((flags & 0x10) && current && canvas) canvas->DeleteWindowBackground(current);
      return;
    case 1:
      if (flags & 0x04) {
        m_undo->Push(new CUndoEraseAllText());
      } else if ((flags & 0x20) && graph) {
        for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n))
          if (CWindow2D* window = IsShownTextWindow(n) ? TextWindowOfNode(n) : nullptr) TemplatesToText(*window, canvas);
        // One refresh after the loop serves all converted windows.
        NotifyViews(nullptr, kHintRefreshAll, nullptr);
      }
      if ((flags & 0x10) && graph) {
        for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n))
          if (IsShownTextWindow(n) && canvas) canvas->DeleteWindowBackground(n);
        NotifyViews(nullptr, kHintRefreshAll, nullptr);
      }
      return;
    case 2: {
      // A refused erase leaves the selection alone.
      if (!EraseWithFlags(flags)) return;
      // The graph is asked for again because the erase may have put another one in place; the
      // pointer taken at the top must not be used from here on.
      CSceneGraph* now = GetSceneGraph();
      // When no node is current after the erase, the views are told to select the last remaining
      // one.
      if (now && !GetCurrentNode(nullptr)) NotifyViews(nullptr, kHintSelectNode, now->GetLastNode());
      return;
    }
    case 4:
      StopClips(nullptr);
      m_host->RecordMacroLine("ActiveCanvas.Scene.Erase(EraseAllOutput)\r\n");
      return;
    default: return;
  }
}

// ---------------------------------------------------------------------------------------------------
// Outputs

void CTimelineDoc::StopClips(CFrameBuffer* channel) {
  IChannelMainFrame* frame = m_channelHost->GetMainFrame();
  // A null channel means every output; otherwise only the given channel is stopped.
  if (!channel) {
    // The ports are stopped even without a main frame, because that call is the left side of the
    // test. The cued clip is forgotten only if the clip server has at least one port.
    if (m_host->StopClipServerPorts() > 0 && frame) frame->ForgetCuedClip();
    CFrameBuffer* current = GetCurrentChannel();
    if (!current) return;
    m_channelHost->SelectClipPort(current->GetNumber());
    m_host->StopPluginClips();
    m_host->StopAudioDevice();
    // Every kind of channel goes off air, the memory output as much as a board's.
    m_channels->EraseAllChannels();
    m_channelHost->RefreshMessageStatus();
    m_host->UpdateClockTimerList();
    return;
  }
  // What the channel's output side plays ends, as Erase All ends it on every channel; a board then
  // blanks its output.
  channel->Erase();
  // A channel without a board is finished once Erase has run; clearing the output and posting the
  // state apply to boards only.
  if (!IsBoardOutput(*channel)) return;
  channel->ClearOutput(kClearOutputOption);
  m_host->PostChannelStatus(channel->GetNumber(), kChannelStateCleared);
  if (frame) frame->ForgetCuedClip();
}

void CTimelineDoc::EraseAllOutputs() {
  StopClips(nullptr);
  m_host->RecordMacroLine("ActiveCanvas.Scene.Erase(EraseAllOutput)\r\n");
}

void CTimelineDoc::EraseActiveOutput() {
  CFrameBuffer* channel = GetCurrentChannel();
  // This test must stay ahead of StopClips, which would take a null channel as the order to stop
  // all outputs.
  if (!channel) return;
  StopClips(channel);
  m_host->RecordMacroLine("ActiveCanvas.Scene.Erase(EraseActiveOutput)\r\n");
  channel->SelectClipDevicePort();
  m_host->RecordMacroLine("FrameBuffer(ActiveFrameBuffer).ClearClip\r\n");
}

void CTimelineDoc::OnNextFrameBuffer() {
  CFrameBuffer* channel = GetCurrentChannel();
  if (channel && channel->IsFeatureAvailable(kNextFrameBufferFeature)) RecordCommand(kNextFrameBufferCommand);
}

// The two Alt keys are translated to another command and only routed. The other two are routed
// under their own id and then recorded for the macro, whether or not the frame took them.
void CTimelineDoc::OnTimePosition(uint32_t id) {
  ITimelineCanvas* canvas = GetCanvas();
  if (!canvas) return;
  switch (id) {
    case 32976: canvas->RouteToFrame(32907); return;  // Alt+Right: fast forward
    case 32977: canvas->RouteToFrame(32911); return;  // Alt+Left: fast reverse
    case 32910:
      // The audio device is stopped before the frame acts on the command.
      m_host->StopAudioDevice();
      canvas->RouteToFrame(32910);
      canvas->RecordMacroCommand(32910);
      return;
    case 32908:
      canvas->RouteToFrame(32908);
      canvas->RecordMacroCommand(32908);
      return;
    default: return;
  }
}

}  // namespace kesto
