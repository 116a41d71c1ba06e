// Operations on the selected text windows that the canvas asks for (keys, alignment, parameters, tab
// and ruler operations), and the removal of the text windows' element animation.

#include <vector>

#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Applies canvas commands to the text windows among the scene's nodes, with WindowOf as the common
// filter that yields null for other nodes. The alignment functions turn window extents from the
// canvas into a key value, set the key, rebuild the motion path and notify the views in a second
// pass, after the last key is set. Some functions walk the graph's selection, others use
// NextSceneNode, and the tab spacing and the animation removal go through the whole graph.
// Removing element animation applies the element nodes to the graph before the window releases
// them.
CWindow2D* WindowOf(const CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && (element->GetKind() & KindTextWindow) ? dynamic_cast<CWindow2D*>(element) : nullptr;
}

// The parameter sits above the low 16 bits and the hint code is added below it: parameter 3 gives
// 3 * 65536 = 196608 plus kHintNodeParam.
uint32_t ParameterHint(int32_t parameter) { return (uint32_t(parameter) << 16) + kHintNodeParam; }

}  // namespace

void CTimelineDoc::SetKeyOnSelectedWindows(int32_t parameter, int32_t frame, double value, ITimelineView* sender) {
  CSceneGraph* graph = GetSceneGraph();
  if (!graph) return;
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n)) {
    if (!WindowOf(n) || parameter < 0 || parameter >= kAnimParamCount) continue;
    n->SetKey(parameter, frame, value, -1, true);
    n->RebuildMotionPath();
  }
  // Views are told only after the whole selection has its keys, so none of them redraws from a
  // half-finished change. This pass also covers selected nodes that the first one skipped.
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n))
    NotifyViews(sender, ParameterHint(parameter), n);
}

void CTimelineDoc::AlignSelectedWindows(int32_t parameter, int32_t frame, double from, double to, bool vertical) {
  CSceneGraph* graph = GetSceneGraph();
  ITimelineCanvas* canvas = GetCanvas();
  if (!graph || !canvas) return;
  const double span = to - from;
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n)) {
    if (!WindowOf(n) || parameter < 0 || parameter >= kAnimParamCount) continue;
    double first = 0, second = 0;
    // A window whose extents the canvas cannot supply keeps its keys.
    if (!canvas->GetWindowExtents(n, parameter, vertical, first, second)) continue;
    // A window larger than the span overhangs it by the difference; a smaller one is moved in by it.
    const double extent = first - second;
    // With from 0 and to 100, an extent of 30 gives 70, an extent of 130 gives -30, and an extent
    // of 100 gives 0.
    const double value = extent == span ? from : from + (span - extent);
    n->SetKey(parameter, frame, value, -1, true);
    n->RebuildMotionPath();
  }
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n))
    NotifyViews(nullptr, ParameterHint(parameter), n);
}

void CTimelineDoc::AlignSelectedWindowsVertically(int32_t parameter, int32_t frame, double from, double to) {
  AlignSelectedWindows(parameter, frame, from, to, true);
}

void CTimelineDoc::AlignSelectedWindowsHorizontally(int32_t parameter, int32_t frame, double from, double to) {
  AlignSelectedWindows(parameter, frame, from, to, false);
}

void CTimelineDoc::SetSelectedWindowsParameter(int32_t parameter, double first, double second) {
  CSceneGraph* graph = GetSceneGraph();
  ITimelineCanvas* canvas = GetCanvas();
  if (!graph || !canvas) return;
  // The canvas does the work for each window; a parameter outside the range changes nothing,
  // though the views are still notified.
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n))
    if (WindowOf(n) && parameter >= 0 && parameter < kAnimParamCount) canvas->ApplyWindowParameter(n, parameter, first, second);
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n))
    NotifyViews(nullptr, ParameterHint(parameter), n);
}

int32_t CTimelineDoc::ForSelectedWindows(int32_t operation) {
  CSceneGraph* graph = GetSceneGraph();
  ITimelineCanvas* canvas = GetCanvas();
  if (!graph) return 0;
  int32_t count = 0;
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n)) {
    if (!WindowOf(n)) continue;
    // Only operations 1 to 4 reach the canvas. With another number, or without a canvas, the
    // function just counts the selected text windows.
    if (canvas && operation >= 1 && operation <= 4) canvas->ApplyTabOperation(n, operation);
    ++count;
  }
  return count;
}

bool CTimelineDoc::HasSeveralWindowsAtFrame() const {
  CSceneGraph* graph = GetSceneGraph();
  // Fewer than two selected nodes can never give two windows, so the walk is spared. The loop
  // below stops at the second text window whose range includes the current frame.
  if (!graph || graph->GetSelectedCount() < 2) return false;
  int32_t onAir = 0;
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n))
    if (WindowOf(n) && n->IsFrameInRange(m_currentFrame) && ++onAir >= 2) return true;
  return false;
}

void CTimelineDoc::SetTabSpacingOfAllWindows(int32_t spacing) {
  CSceneGraph* graph = GetSceneGraph();
  if (!graph) return;
  // The spacing is the engine's own, one for all windows; every window's next layout takes it.
  CVelmar2dCGWnd::SetGlobalTabSpacing(spacing);
  // The walk covers all nodes of the graph, selected or not, because the spacing is global. The
  // redraw request is set before the draw data is posted.
  for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) {
    if (CWindow2D* window = WindowOf(n)) {
      window->Engine().m_bRedrawRequest = true;
      window->Engine().PostDrawData();
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Alignment and sizing of the selected windows (the canvas's align commands); the selection is walked
// in node-id order.

void CTimelineDoc::AlignSelectedToValue(int32_t parameter, int32_t frame, double value) {
  // The parameter is tested once before the walk, so a bad one neither sets keys nor sends
  // notifications.
  if (parameter < 0 || parameter >= kAnimParamCount) return;
  std::vector<CNode*> moved;
  for (CNode* n = NextSceneNode(nullptr, nullptr); n; n = NextSceneNode(n, nullptr)) {
    if (!WindowOf(n)) continue;
    n->SetKey(parameter, frame, value, -1, true);
    n->RebuildMotionPath();
    // Collecting the changed nodes limits the later notifications to windows that really received
    // a key.
    moved.push_back(n);
  }
  for (CNode* n : moved) NotifyViews(nullptr, ParameterHint(parameter), n);
}

void CTimelineDoc::AlignSelectedEdge(int32_t parameter, int32_t frame, double edge, bool farEdge) {
  ITimelineCanvas* canvas = GetCanvas();
  if (!canvas) return;
  // The axis follows from the parameter: YPosition asks for vertical extents, anything else for
  // horizontal ones.
  const bool vertical = parameter == YPosition;
  std::vector<CNode*> moved;
  for (CNode* n = NextSceneNode(nullptr, nullptr); n; n = NextSceneNode(n, nullptr)) {
    if (!WindowOf(n)) continue;
    FrameValuesRef values = n->GetFrameValues(frame, 0, false);
    double first = 0, second = 0;
    if (!values || !canvas->GetWindowExtents(n, parameter, vertical, first, second)) continue;
    // The window moves by the distance between its own edge and the reference edge.
    const double own = farEdge ? first : second;
    const double anchor = values[parameter];
    // The anchor is copied out and the reference to the frame values is dropped before SetKey
    // changes the node's keys.
    values = {};
    // The key holds the anchor and not the edge, so only the distance is added: with anchor 100,
    // own edge 250 and target 300 the new value is 150.
    n->SetKey(parameter, frame, anchor + (edge - own), -1, true);
    n->RebuildMotionPath();
    moved.push_back(n);
  }
  for (CNode* n : moved) NotifyViews(nullptr, ParameterHint(parameter), n);
}

void CTimelineDoc::AlignSelectedTop(int32_t frame, double top) { AlignSelectedEdge(YPosition, frame, top, true); }

void CTimelineDoc::AlignSelectedBottom(int32_t frame, double bottom) {
  AlignSelectedEdge(YPosition, frame, bottom, false);
}

void CTimelineDoc::AlignSelectedRight(int32_t frame, double right) {
  AlignSelectedEdge(XPosition, frame, right, true);
}

void CTimelineDoc::ResizeSelectedTextWindows(int32_t width, int32_t height) {
  ITimelineCanvas* canvas = GetCanvas();
  if (!canvas) return;
  for (CNode* n = NextSceneNode(nullptr, nullptr); n; n = NextSceneNode(n, nullptr))
    if (WindowOf(n)) canvas->ResizeTextWindowToSize(n, width, height);
}

int32_t CTimelineDoc::ForEachSelectedTextWindow(ITimelineCanvas* canvas, int32_t step) {
  int32_t count = 0;
  for (CNode* n = NextSceneNode(nullptr, nullptr); n; n = NextSceneNode(n, nullptr)) {
    if (!WindowOf(n)) continue;
    // A null canvas is allowed and turns the call into a plain count of the text windows.
    if (canvas) canvas->CaptureAlignUndo(n, step);
    ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------------------------------
// Element animation

void CTimelineDoc::DropElementAnimation(CWindow2D& window) {
  if (window.m_bAnimatedElements) {
    std::vector<CNode*> nodes;
    // The element nodes have to be built and applied to the graph before they are released, and
    // the flag is cleared last. A second call skips this block and only clears the selection and
    // requests a redraw.
    window.BuildElementNodes(1, nodes);
    if (CSceneGraph* graph = GetSceneGraph()) graph->ApplyNodeList(nodes, true);
    window.ReleaseElementNodes();
    window.m_bAnimatedElements = 0;
  }
  // The window goes on without animated elements; its text stays, with nothing selected.
  window.Engine().DLObject().ClearSelection();
  window.Engine().m_bRedrawRequest = true;
}

void CTimelineDoc::RemoveElementAnimation() {
  CWindow2D* window = CurrentTextWindow();
  if (!window) return;
  DropElementAnimation(*window);
  NotifyViews(nullptr, kHintRefreshAll, nullptr);
}

void CTimelineDoc::RemoveElementAnimationOfAllWindows() {
  CSceneGraph* graph = GetSceneGraph();
  if (!graph) return;
  // The windows are collected first, because dropping an animation hands a node list to the same
  // graph that is being walked here.
  std::vector<CWindow2D*> windows;
  for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) {
    CWindow2D* window = WindowOf(n);
    if (window && window->IsActive()) windows.push_back(window);
  }
  for (CWindow2D* window : windows) DropElementAnimation(*window);
  // One refresh is sent after the last window instead of one for each, and it is sent even if no
  // active window was found.
  NotifyViews(nullptr, kHintRefreshAll, nullptr);
}

void CTimelineDoc::ShowCaretInCanvas() {
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->ShowCaretInTextWindow();
}

}  // namespace kesto
