#pragma once
// Keys were added at one frame to a range of parameters of several nodes ("KeyFrame All Objects" and
// the timeline). The recorder calls Do (range 0 to 0, the event's node listed), adds the other nodes,
// sets the range and pushes.

#include "document/UndoList.h"
#include "document/undo/HeldNodes.h"

namespace kesto {

class CUndoAddKF : public CUndoEvent {
public:
  CUndoAddKF(CNode* node, int32_t frame);

  bool Undo() override;
  bool Redo() override;
  bool Do() override;
  void Describe() override;
  bool Matches(int32_t mask) const override {
    if (m_clearMark != 0) return (mask & m_clearMark) != 0;
    return MatchesNodesRule(GetNode(), &m_nodes.List(), mask);
  }
  // Marks the event for the clears whose mask holds these bits only.
  void MarkForClearMask(int32_t bits) { m_clearMark = bits; }

  // Lists a further node (held with a reference).
  void AddNode(CNode* node) { m_nodes.Append(node); }
  void SetParamRange(int32_t first, int32_t last);
  const CNodeList& GetNodes() const { return m_nodes.List(); }

private:
  bool RangeHasPosition() const { return m_first <= 2 && m_last >= 0; }

  int32_t m_frame;
  CHeldNodes m_nodes;
  int32_t m_first = 0;
  int32_t m_last = 0;
  int32_t m_clearMark = 0;
};

}  // namespace kesto
