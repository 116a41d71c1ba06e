#pragma once
// The in-frames and out-frames of a node and its children were shifted on the timeline. One inner key
// change (made on the first undo, for the first node stepped) puts back the values at the out-frame.

#include <memory>

#include "document/UndoList.h"
#include "document/undo/HeldNodes.h"

namespace kesto {

class CUndoModKF;

class CUndoAdjustTL : public CUndoEvent {
public:
  explicit CUndoAdjustTL(CNode* node);
  ~CUndoAdjustTL() override;

  bool Undo() override;
  bool Redo() override;
  void Describe() override;
  bool Matches(int32_t mask) const override { return MatchesSceneRule(mask); }

  void SetShifts(int32_t inShift, int32_t outShift) {
    m_inShift = inShift;
    m_outShift = outShift;
  }
  // Lists a node at the front (newest first).
  void AddNode(CNode* node);
  const CNodeList& GetNodes() const { return m_nodes.List(); }

private:
  bool Step(int32_t sign);

  CHeldNodes m_nodes;
  int32_t m_inShift = 0;
  int32_t m_outShift = 0;
  std::unique_ptr<CUndoModKF> m_inner;
};

}  // namespace kesto
