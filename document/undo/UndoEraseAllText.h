#pragma once
// The text of every text window of the current scene was erased ("All Windows" with "Text"). The
// constructor makes the erase and records the rows, window by window in scene order.

#include "document/undo/UndoEraseTextInWindow.h"

namespace kesto {

class CUndoEraseAllText : public CUndoEraseTextInWindow {
public:
  CUndoEraseAllText();

  bool Undo() override;
  bool Redo() override;
  bool Do() override { return true; }
  bool Matches(int32_t mask) const override { return MatchesSceneRule(mask); }

private:
  // Runs the step on every regular text window of the current scene; false without scene or nodes.
  template <class Step>
  bool EachWindow(Step&& step);
};

}  // namespace kesto
