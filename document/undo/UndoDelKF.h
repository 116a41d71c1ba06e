#pragma once
// Keys of one node at one frame were deleted; the recorder deletes them itself, lists each deleted
// key's parameter and value, and pushes only when it deleted at least one.

#include <utility>
#include <vector>

#include "document/UndoList.h"

namespace kesto {

class CUndoDelKF : public CUndoEvent {
public:
  CUndoDelKF(CNode* node, int32_t frame);

  bool Undo() override;
  bool Redo() override;
  void Describe() override;
  bool Matches(int32_t mask) const override { return MatchesNodeRule(GetNode(), mask); }

  void AddKey(int32_t param, double value) { m_keys.emplace_back(param, value); }
  bool IsEmpty() const { return m_keys.empty(); }

private:
  int32_t m_frame;
  std::vector<std::pair<int32_t, double>> m_keys;
};

}  // namespace kesto
