#pragma once
// An image element's picture was replaced: by loading another file (Undo loads the old file, Redo the
// new one), or by swapping in another element (the displaced one is the spare, and Undo and Redo both
// swap the node's element with it).

#include <string>

#include "document/UndoList.h"

namespace kesto {

class CPrimitive;

class CUndoReplaceImage : public CUndoEvent {
public:
  CUndoReplaceImage(CNode* node, std::string oldName, std::string newName, bool byFile);
  ~CUndoReplaceImage() override;

  bool Undo() override { return Step(false); }
  bool Redo() override { return Step(true); }
  bool Do() override { return true; }
  void Describe() override;
  bool Matches(int32_t mask) const override { return MatchesSceneRule(mask); }

  // Takes ownership of the displaced element.
  void SetSpareElement(CPrimitive* element);
  CPrimitive* GetSpareElement() const { return m_spare; }

private:
  bool Step(bool redo);

  std::string m_oldName;
  std::string m_newName;
  CPrimitive* m_spare = nullptr;  // owned
  bool m_byFile;
};

}  // namespace kesto
