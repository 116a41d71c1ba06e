#pragma once
// A key of a node was dragged from one frame to another on the timeline (one parameter, or -1 for
// every parameter keyed at the frame).

#include "document/UndoList.h"

namespace kesto {

class CUndoMoveKF : public CUndoEvent {
public:
  explicit CUndoMoveKF(CNode* node);

  bool Undo() override { return Move(m_to, m_from); }
  bool Redo() override { return Move(m_from, m_to); }
  void Describe() override;
  bool Matches(int32_t mask) const override { return MatchesNodeRule(GetNode(), mask); }

  void Set(int32_t fromFrame, int32_t toFrame, int32_t paramId);

private:
  bool Move(int32_t from, int32_t to);

  int32_t m_from = 0;
  int32_t m_to = 0;
  int32_t m_param = -1;
};

}  // namespace kesto
