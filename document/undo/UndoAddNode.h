#pragma once
// A node was created: Undo takes it out of the scene, Redo puts it back. The event keeps a copy of the
// name so that its text stays as it was recorded.

#include <string>

#include "document/UndoList.h"

namespace kesto {

class CUndoAddNode : public CUndoEvent {
public:
  explicit CUndoAddNode(CNode* node);

  bool Undo() override;
  bool Redo() override;
  void Describe() override;
  bool Matches(int32_t mask) const override { return MatchesNodeRule(GetNode(), mask); }

private:
  std::string m_name;
};

}  // namespace kesto
