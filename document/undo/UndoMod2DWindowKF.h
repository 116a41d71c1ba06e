#pragma once
// A key change of a text window node that may also have changed the window's rectangle.

#include "document/undo/UndoModKF.h"
#include "platform/WinTypes.h"

namespace kesto {

class CWindow2D;

namespace undo {
CWindow2D* TextWindowOf(const CNode* node);
// Sets the window's rectangle, width and height, rebuilds its drawing state and resizes the engine.
void SetWindowRect(CWindow2D& window, const RECT& rect);
RECT WindowRectOf(const CNode* node);
}  // namespace undo

class CUndoMod2DWindowKF : public CUndoModKF {
public:
  CUndoMod2DWindowKF(CNode* node, int32_t frame);

  bool Undo() override;
  bool Redo() override;
  bool Do() override;

private:
  void SetRect(const RECT& rect);

  RECT m_beforeRect{};
  RECT m_afterRect{};
};

}  // namespace kesto
