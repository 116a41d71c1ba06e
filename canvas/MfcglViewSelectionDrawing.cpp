// What the scene's own selection drawing asks of the canvas: whether the canvas draws selections at all,
// which element it edits, which nodes are selected, the view the scene was drawn in and the glyph lists
// that label the selection box's axes.

#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "playout/ViewRegion.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

// Selections are drawn with the canvas's overlays, and not while the canvas previews its scene.
bool CMfcglView::IsSelectionDrawingOn() const {
  CFrameBuffer* channel = GetFrameBuffer();
  return m_bOverlaysEnabled && channel && !channel->IsPreviewPlaying();
}

// The element the canvas edits: the document's current node, else the one the canvas remembered.
CPrimitive* CMfcglView::GetFocusedElement() const {
  CTimelineDoc* document = GetDocument();
  CNode* node = document ? document->GetCurrentNode() : nullptr;
  if (!node) node = m_pCurrentNode;
  return node ? node->GetPrimitive() : nullptr;
}

bool CMfcglView::IsNodeSelected(const CNode* node) const {
  CSceneGraph* graph = GetActiveSceneGraph();
  return node && graph && graph->IsSelected(node);
}

void CMfcglView::GetViewMatrix(double matrix[16]) const {
  CFrameBuffer* channel = GetFrameBuffer();
  if (!channel) return;
  const ViewRegion& region = channel->GetCurrentViewport();
  for (int i = 0; i < 16; ++i) matrix[i] = region.modelView[size_t(i)];
}

bool CMfcglView::IsChannelMultiView() const {
  CFrameBuffer* channel = GetFrameBuffer();
  return channel && channel->IsChannelMultiView();
}

}  // namespace kesto
