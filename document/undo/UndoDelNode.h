#pragma once
// A node was deleted with its children: Undo puts it back whole, Redo takes it out again. The event
// holds the node's parent and its children from construction on, so that they outlive the removal.

#include "document/UndoList.h"
#include "document/undo/HeldNodes.h"

namespace kesto {

class CUndoDelNode : public CUndoEvent {
public:
  explicit CUndoDelNode(CNode* node);
  ~CUndoDelNode() override;

  bool Undo() override;
  bool Redo() override;
  void Describe() override;
  bool Matches(int32_t mask) const override;

  const CNodeList& GetChildren() const { return m_children.List(); }

private:
  CNode* m_parent = nullptr;  // one reference held
  CHeldNodes m_children;
};

}  // namespace kesto
