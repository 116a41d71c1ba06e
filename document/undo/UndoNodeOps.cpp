#include "document/undo/UndoNodeOps.h"

#include <vector>

#include "document/TimelineDoc.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto::undo {

namespace {

// Cameras and lights are no regular scene objects: they are not put back as children.
bool IsRegularObject(const CNode* node) {
  const CPrimitive* element = node->GetPrimitive();
  if (!element) return true;
  const int32_t kind = element->GetKind();
  return kind != KindCamera && kind != KindLight;
}

void PutBack(CSceneGraph& scene, CNode* node, CNode* parent) {
  scene.AddNode(node, parent, node->GetId(), true);
  // A node removed from a group left its parent's child map; it comes back into it.
  if (parent && !parent->HasChildEntry(node->GetId(), node)) parent->AddChild(node);
  std::vector<CNode*> children;
  for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child))
    if (IsRegularObject(child)) children.push_back(child);
  for (CNode* child : children) {
    child->AddRef();
    child->SetParent(node);
    PutBack(scene, child, node);
    CNode::Release(child);
  }
}

}  // namespace

const char* NameOf(const CNode* node) { return node ? node->GetName().c_str() : ""; }

bool TakeNodeOut(CNode* node) {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  if (!doc || !node) return false;
  doc->NotifyViews(nullptr, kHintNodeDeleted, node);
  if (CSceneGraph* scene = doc->GetSceneGraph()) scene->RemoveNode(node, true, false);
  return true;
}

bool PutNodeBack(CNode* node, CNode* parent) {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  if (!doc || !node) return false;
  doc->SetModifiedFlag(true);
  CSceneGraph* scene = doc->GetSceneGraph();
  if (!scene) return false;
  PutBack(*scene, node, parent);
  doc->NotifyViews(nullptr, kHintNodeAdded, node);
  return true;
}

}  // namespace kesto::undo
