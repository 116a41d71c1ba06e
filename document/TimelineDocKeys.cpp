// Key frames for many nodes at once, and the undo list's resets.

#include "document/TimelineDoc.h"
#include "document/undo/UndoAddKF.h"
#include "document/undo/UndoReverseKF.h"
#include "playout/FrameBuffer.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {
// KeyFrameObjects hands one of these two to RecordMacroCommand, chosen by whether the walk covered
// the selection or the whole scene.
constexpr uint32_t kKeyFrameAllCommand = 33245;
constexpr uint32_t kKeyFrameSelectedCommand = 33246;
}  // namespace

// A frame of -1 stands for the document's current frame. A parameter that already has a key there
// keeps it untouched, and one whose value cannot be read gets no key.
void CTimelineDoc::AddKeysAtFrame(CNode* node, int32_t frame) {
  if (!node) return;
  if (frame == -1) frame = m_currentFrame;
  CPrimitive* element = node->GetPrimitive();
  for (int32_t id = 0; id < kAnimParamCount; ++id) {
    // A node without a primitive has no filter, so every parameter id is tried on it.
    if (element && !element->AcceptsParameter(id)) continue;
    if (node->GetKeyAt(id, frame, nullptr, nullptr)) continue;
    double value = 0;
    if (node->GetParamValue(id, &value, frame, 0)) node->SetKey(id, frame, value, -1, true);
  }
}

void CTimelineDoc::KeyFrameObjects(bool selectedOnly) {
  CSceneGraph* graph = GetSceneGraph();
  if (!graph) return;
  CNode* current = GetCurrentNode(nullptr);
  CUndoAddKF* event = nullptr;
  // Both walks share one loop: passing null asks for the first node, and a null result ends it.
  auto next = [&](CNode* after) { return selectedOnly ? graph->GetNextSelected(after) : graph->GetNextNode(after); };
  for (CNode* node = next(nullptr); node; node = next(node)) {
    AddKeysAtFrame(node, m_currentFrame);
    // The event is created with the first node, so a walk that finds none leaves the undo list as
    // it was. By this point AddKeysAtFrame has already run on the node.
    if (!event) {
      event = new CUndoAddKF(node, m_currentFrame);
      event->Do();
    } else {
      event->AddNode(node);
    }
  }
  if (event) {
    event->MarkForClearMask(CUndoEvent::kMaskPersistentTimers);
    m_undo->Push(event);
  }
  NotifyViews(nullptr, 0x10012, nullptr);
  NotifyViews(nullptr, kHintSelectNode, current);
  if (ITimelineCanvas* canvas = GetCanvas())
    canvas->RecordMacroCommand(selectedOnly ? kKeyFrameSelectedCommand : kKeyFrameAllCommand);
}

void CTimelineDoc::ReverseSelectedKeyFrames() {
  CSceneGraph* graph = GetSceneGraph();
  if (!graph) return;
  CUndoReverseKF* event = nullptr;
  for (CNode* node = graph->GetNextSelected(nullptr); node; node = graph->GetNextSelected(node)) {
    // The event is given the node before the reversal, while its keys are still in their old
    // order.
    if (!event) event = new CUndoReverseKF(node);
    event->AddNode(node);
    node->ReverseKeyFrames();
    node->RebuildMotionPath();
    NotifyViews(nullptr, kHintNodeParam, node);
  }
  if (event) m_undo->Push(event);
}

// With withContext set, a canvas context is made current around the clearing. ReleaseCanvasIf gets
// false when this call made nothing current.
void CTimelineDoc::ClearUndo(bool withContext) {
  if (!m_undo || m_undo->GetEvents().empty()) return;
  const bool made = withContext && MakeCanvasCurrentIfNeeded();
  m_undo->Clear();
  ReleaseCanvasIf(made);
}

void CTimelineDoc::ResetUndoForScene(int32_t clearMask, CSceneGraph* graph) {
  // The channels close their scenes while the document goes too, after its undo list.
  if (!m_undo) return;
  m_undo->SetClearMask(clearMask);
  if (!m_undo->GetEvents().empty()) m_undo->Clear();
  if (graph) m_currentNodes.erase(graph);
  // Both bits must be set to suppress the view update: 0x0C or 0x1C does so, 0x04 alone does not.
  const bool bothKinds = (clearMask & 0x0C) == 0x0C;
  if (!bothKinds && graph && graph == GetSceneGraph()) NotifyViews(nullptr, 0x10012, graph->GetRecord());
  // Without a graph the current channel is told instead of the graph's own.
  if (CFrameBuffer* channel = graph ? ChannelOf(graph->GetRecord()) : GetCurrentChannel())
    channel->NotifySceneChanged(nullptr);
}

}  // namespace kesto
