#pragma once
// An image effect's settings step on the document's undo list: the event holds the node of the effect's
// element and writes the step's states into the effect it carries then.

#include <utility>

#include "document/UndoList.h"
#include "effects/ImageEffectDlg.h"

namespace kesto {

class CUndoImageEffect : public CUndoEvent {
public:
  explicit CUndoImageEffect(CImageEffectStep step) : m_step(std::move(step)) {
    SetNode(m_step.GetNode());
    SetKind(kKindNone);
    SetText(m_step.GetText());
  }
  bool Undo() override { return m_step.Undo(GetNode()); }
  bool Redo() override { return m_step.Redo(GetNode()); }
  bool Matches(int32_t mask) const override { return MatchesNodeRule(GetNode(), mask); }

private:
  CImageEffectStep m_step;
};

}  // namespace kesto
