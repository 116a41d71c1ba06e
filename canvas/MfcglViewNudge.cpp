// The keyboard nudges of the scene (Ctrl+Alt and Ctrl+Alt+Shift with the arrows): the whole page, or
// the selected top-level objects, move by a fixed step measured in a plain front view, whatever view
// the canvas shows, as key frames that can be undone one object at a time.

#include <memory>
#include <optional>
#include <vector>

#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoModKF.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "playout/FrameBuffer.h"
#include "playout/ViewRegion.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// The row shifts of the text engine use the same two steps.
constexpr int32_t kShiftStep = CVelmar2dCGDLObject::kShiftStep;
constexpr int32_t kSuperShiftStep = CVelmar2dCGWnd::kSuperStep;
// The element kinds a nudge moves: 2D characters, 3D objects, text windows and 3D templates.
constexpr int32_t kMovedKinds[] = {1, 2, 16, 51};
// The move flag of the locked move that keys the node itself rather than its top-most group.
constexpr UINT kMoveOwnNode = 4;
constexpr double kFrontViewDepth = -1.2;

struct NudgeCommand {
  UINT id;
  bool vertical;
  int32_t step;
};
constexpr NudgeCommand kNudgeCommands[] = {
    {CMfcglView::kCmdShiftPageUp, true, kShiftStep},
    {CMfcglView::kCmdShiftPageDown, true, -kShiftStep},
    {CMfcglView::kCmdShiftPageLeft, false, -kShiftStep},
    {CMfcglView::kCmdShiftPageRight, false, kShiftStep},
    {CMfcglView::kCmdSuperShiftPageUp, true, kSuperShiftStep},
    {CMfcglView::kCmdSuperShiftPageDown, true, -kSuperShiftStep},
    {CMfcglView::kCmdSuperShiftPageLeft, false, -kSuperShiftStep},
    {CMfcglView::kCmdSuperShiftPageRight, false, kSuperShiftStep},
};

bool IsMovedKind(const CNode* node) {
  const CPrimitive* element = node->GetPrimitive();
  if (!element) return false;
  for (int32_t kind : kMovedKinds)
    if (element->GetKind() == kind) return true;
  return false;
}

// The front view the moves are measured in: the default camera at the region's place on the canvas.
ViewRegion PlainFrontView(const ViewRegion& shown, bool cameraApplies) {
  ViewRegion front;
  front.kind = ViewRegion::kFront;
  front.viewport = shown.viewport;
  if (!cameraApplies) front.modelView[14] = kFrontViewDepth;
  return front;
}

// The region the channel's view commands act on (the one its current-viewport accessor gives).
int32_t SelectedRegionOf(CFrameBuffer& channel) {
  for (int32_t i = 0; i < 4; ++i)
    if (&channel.GetViewport(i) == &channel.GetCurrentViewport()) return i;
  return 0;
}

}  // namespace

SceneEchoHold::SceneEchoHold(CSceneGraph* scene) {
  ICanvasMacros* macros = canvas::ViewHost().GetMacros();
  if (!scene || !macros || !macros->IsMacroRecording()) return;
  m_macros = macros;
  m_scene = scene;
  m_macros->GetProxyWithFlag(m_scene, 0);
}

SceneEchoHold::~SceneEchoHold() {
  if (m_macros) m_macros->GetProxyWithFlag(m_scene, 1);
}

void CMfcglView::InstallNudgeCommands() {
  for (const NudgeCommand& c : kNudgeCommands) {
    CCmdTarget::OnCommand(c.id, [this, c](UINT) {
      if (NudgeScene(c.vertical, c.step)) (void)RecordMacroCommand(int32_t(c.id), 0, 0);
    });
  }
}

bool CMfcglView::NudgeScene(bool vertical, int32_t step) {
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = document ? document->GetSceneGraph() : nullptr;
  if (!graph) return false;
  CFrameBuffer* channel = GetCurrentFrameBuffer();

  // Viewport 0 shows a plain front view for the moves; what the canvas showed comes back afterwards.
  std::unique_ptr<ViewRegion> saved;
  int32_t shownRegion = 0, selectedRegion = 0;
  bool wasMultiView = false;
  bool regionChanged = false;
  if (channel) {
    ViewRegion& region0 = channel->GetViewport(0);
    saved = std::make_unique<ViewRegion>(region0);
    shownRegion = channel->GetCurrentViewRegion();
    selectedRegion = SelectedRegionOf(*channel);
    wasMultiView = channel->IsChannelMultiView();
    channel->SetViewport(0, PlainFrontView(region0, graph->GetCameraNode() != nullptr));
    const bool idle = !channel->IsBusy() && !channel->IsPlaying() && !channel->IsPreviewPlaying();
    if ((shownRegion != 0 || selectedRegion != 0) && idle) {
      channel->SetCurrentViewRegion(0);
      channel->SetSelectedViewRegion(0);
      regionChanged = true;
    }
    if (regionChanged || wasMultiView) {
      SetMultiView(false);
      LayoutViewports();
    }
  }

  const bool wholePage = OutputHost().GetPreference("SHIFT PAGE", 1) != 0;
  std::vector<CNode*> nodes;
  if (wholePage) {
    for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) nodes.push_back(n);
  } else {
    for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n)) nodes.push_back(n);
  }

  const int32_t frame = channel ? channel->GetCurrentFrame() : 0;
  const bool wasCurrent = IsContextCurrent();
  const bool changedBefore = m_bTransformChanged;
  m_bTransformChanged = false;
  // The command records itself; the moved keys are not echoed once more.
  std::optional<SceneEchoHold> echoHold(std::in_place, graph);
  for (CNode* node : nodes) {
    if (!IsMovedKind(node)) continue;
    // A child moves with its parent: with the whole page always, else when an ancestor is selected.
    if (node->GetParent() && (wholePage || graph->IsAncestorSelected(node))) continue;
    MakeCurrent();
    m_pPendingKeyframeUndo = std::make_unique<CUndoModKF>(node, frame);
    MoveNode(kMoveOwnNode, vertical ? 0 : step, vertical ? step : 0, node, true);
    document->NotifyViewsPacked(nullptr, node, kHintNodeParam, vertical ? 1u : 0u);
    if (m_pPendingKeyframeUndo->Do()) {
      if (CUndoList* undo = document->GetUndoList()) undo->Push(m_pPendingKeyframeUndo.release());
    }
    m_pPendingKeyframeUndo.reset();
  }
  echoHold.reset();
  ReleaseCurrent(wasCurrent);
  if (m_bTransformChanged) RefreshAnimationLength();
  m_bTransformChanged = m_bTransformChanged || changedBefore;
  Invalidate();

  if (channel) {
    channel->SetViewport(0, *saved);
    if (regionChanged) {
      channel->SetCurrentViewRegion(shownRegion);
      channel->SetSelectedViewRegion(selectedRegion);
    }
    if (wasMultiView) SetMultiView(true);
    if (regionChanged || wasMultiView) LayoutViewports();
  }
  return true;
}

}  // namespace kesto
