#pragma once
// Grouping undo: a group made of members, a node added to a group, and a group dissolved or a node
// taken out of its group. All three go through the document's grouping operations and hold every node
// they list with a reference.

#include "document/UndoList.h"
#include "document/undo/HeldNodes.h"

namespace kesto {

// Made by CTimelineDoc::GroupNodes: Undo dissolves the group, Redo puts the members back under it.
class CUndoGroup : public CUndoEvent {
public:
  CUndoGroup(CNode* group, const CNodeList* members);

  bool Undo() override;
  bool Redo() override;
  void Describe() override;
  bool Matches(int32_t mask) const override { return MatchesSceneRule(mask); }

private:
  CHeldNodes m_members;
};

// A node moved into a group: Undo takes it out again, Redo moves it back in.
class CUndoAddToGroup : public CUndoEvent {
public:
  CUndoAddToGroup(CNode* group, CNode* node);
  ~CUndoAddToGroup() override;

  bool Undo() override;
  bool Redo() override;
  void Describe() override;
  bool Matches(int32_t mask) const override { return MatchesSceneRule(mask); }

private:
  CNode* m_group;  // one reference held
};

// Constructed with a group: its dissolving (the children recorded). Constructed with a node without
// children: its removal from its group (the parent recorded).
class CUndoUngroup : public CUndoEvent {
public:
  explicit CUndoUngroup(CNode* node);
  ~CUndoUngroup() override;

  bool Undo() override;
  bool Redo() override;
  void Describe() override;
  bool Matches(int32_t mask) const override { return MatchesSceneRule(mask); }

  bool IsDissolve() const { return !m_children.Empty(); }

private:
  CHeldNodes m_children;
  CNode* m_parent = nullptr;  // one reference held
};

}  // namespace kesto
