/*
 * Passes the capture window's requests on to one canvas view, held by reference, so the view must
 * outlive this object.
 */
#include "media/ui/VideoCaptureCanvas.h"

#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"

namespace kesto {

bool CVideoCaptureCanvas::MakeCurrent(bool current) { return m_view.MakeContextCurrent(current); }

CSceneGraph* CVideoCaptureCanvas::GetScene() { return m_view.GetActiveSceneGraph(); }

CNode* CVideoCaptureCanvas::AddNode(C2DObjectPrimitive* element, const std::string& name, double y, double xScale,
                                     double yScale) {
  CMfcglView::NodePlacement placement;
  placement.element = element;
  placement.name = name;
  placement.y = y;
  placement.xScale = xScale;
  placement.yScale = yScale;
  return m_view.CreateNodeForPrimitive(placement);
}

// The caller gives up the element here: the document is handed the pointer, and without a document
// it is deleted so that it does not leak.
void CVideoCaptureCanvas::SetBackground(C2DObjectPrimitive* element) {
  if (CTimelineDoc* document = m_view.GetDocument()) document->SetBackground2DObject(element, false);
  else delete element;
}

void CVideoCaptureCanvas::Repaint() { m_view.Invalidate(); }

}  // namespace kesto
