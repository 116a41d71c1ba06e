#pragma once
// The keys of several nodes were reversed over their animations ("Reverse Keyframes"). Reversing is
// its own inverse: Undo and Redo both reverse every listed node again.

#include "document/UndoList.h"
#include "document/undo/HeldNodes.h"

namespace kesto {

class CUndoReverseKF : public CUndoEvent {
public:
  explicit CUndoReverseKF(CNode* node);

  bool Undo() override { return Reverse(); }
  bool Redo() override { return Reverse(); }
  void Describe() override;
  bool Matches(int32_t mask) const override { return MatchesNodesRule(GetNode(), &m_nodes.List(), mask); }

  void AddNode(CNode* node);

private:
  bool Reverse();

  CHeldNodes m_nodes;
};

}  // namespace kesto
