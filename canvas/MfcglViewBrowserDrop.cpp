// Pictures of the asset browser dragged over the canvas: over a 2D image element the drag offers to
// replace that element's picture (the move cursor), elsewhere to add a new image.
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoReplaceImage.h"
#include "elements/2DObjectPrimitive.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

CNode* CMfcglView::PictureNodeAt(int32_t x, int32_t y) {
  CSceneGraph* graph = GetActiveSceneGraph();
  if (graph == nullptr) return nullptr;
  // The pick makes the view's context current itself and gives it back.
  const int32_t id = PickNodeAt(x, y);
  CNode* node = id >= 0 ? graph->GetNodeById(id) : nullptr;
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && element->GetTypeId() == Type2DObject ? node : nullptr;
}

bool CMfcglView::ReplaceNodePicture(CNode* node, const std::string& path) {
  auto* image = node ? dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive()) : nullptr;
  CTimelineDoc* document = GetDocument();
  if (image == nullptr || document == nullptr || path.empty()) return false;
  const std::string before = image->imagePath;
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return false;
  ReadNoPreMultiplySetting();
  const bool loaded = image->LoadImage(path, false);
  // A picture that cannot be read leaves the old one in place.
  if (!loaded && !before.empty()) image->LoadImage(before, false);
  ReleaseCurrent(wasCurrent);
  if (!loaded) return false;
  if (CUndoList* undo = document->GetUndoList()) undo->Push(new CUndoReplaceImage(node, before, path, true));
  document->NotifyViews(nullptr, kHintAttributes, node);
  return true;
}

}  // namespace kesto
