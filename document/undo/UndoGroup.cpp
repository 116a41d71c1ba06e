#include "document/undo/UndoGroup.h"

#include "document/TimelineDoc.h"
#include "scene/Node.h"

namespace kesto {

namespace {

std::string Names(const CHeldNodes& nodes) {
  std::string text;
  for (const CNode* node : nodes) text += " " + (node ? node->GetName() : std::string());
  return text;
}

std::string NameOf(const CNode* node) { return node ? node->GetName() : std::string(); }

CNode* Hold(CNode* node) {
  if (node) node->AddRef();
  return node;
}

}  // namespace

// ---- CUndoGroup ----

CUndoGroup::CUndoGroup(CNode* group, const CNodeList* members) {
  SetKind(kKindGroup);
  SetNode(group);
  if (members)
    for (CNode* member : *members) m_members.Append(member);
  Describe();
}

void CUndoGroup::Describe() { SetText("Grouped" + Names(m_members)); }

bool CUndoGroup::Undo() {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  return doc && doc->UngroupNode(GetNode(), true);
}

bool CUndoGroup::Redo() {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  return doc && doc->AddNodesToGroup(GetNode(), m_members.List(), doc->GetSceneGraph());
}

// ---- CUndoAddToGroup ----

CUndoAddToGroup::CUndoAddToGroup(CNode* group, CNode* node) : m_group(Hold(group)) {
  SetKind(kKindGroup);
  SetNode(node);
  Describe();
}

CUndoAddToGroup::~CUndoAddToGroup() { CNode::Release(m_group); }

void CUndoAddToGroup::Describe() { SetText("Added " + NameOf(GetNode()) + " to group"); }

bool CUndoAddToGroup::Undo() {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  return doc && doc->UngroupNode(GetNode(), true);
}

bool CUndoAddToGroup::Redo() {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  return doc && doc->MoveNodeToGroup(m_group, GetNode(), doc->GetSceneGraph());
}

// ---- CUndoUngroup ----

CUndoUngroup::CUndoUngroup(CNode* node) {
  SetKind(kKindUngroup);
  SetNode(node);
  if (node) {
    for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child))
      m_children.Append(child);
    if (m_children.Empty()) m_parent = Hold(node->GetParent());
  }
  Describe();
}

CUndoUngroup::~CUndoUngroup() { CNode::Release(m_parent); }

void CUndoUngroup::Describe() {
  if (IsDissolve())
    SetText("Ungrouped" + Names(m_children));
  else
    SetText("Removed " + NameOf(GetNode()) + " from group");
}

bool CUndoUngroup::Undo() {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  if (!doc) return false;
  if (IsDissolve()) return doc->AddNodesToGroup(GetNode(), m_children.List(), doc->GetSceneGraph());
  return doc->MoveNodeToGroup(m_parent, GetNode(), doc->GetSceneGraph());
}

bool CUndoUngroup::Redo() {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  return doc && doc->UngroupNode(GetNode(), true);
}

}  // namespace kesto
