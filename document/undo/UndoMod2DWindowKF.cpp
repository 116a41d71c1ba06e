/*
 * Carries the rectangle of a text window along with a key change, so both are undone in one step.
 * The constructor notes the rectangle before the edit and Do notes it afterwards; Undo and Redo
 * let the base class restore the frame values, then set the matching rectangle. A node that is
 * null or shows no text window yields an all-zero rectangle and is left alone when one is set.
 */
#include "document/undo/UndoMod2DWindowKF.h"

#include "scene/Node.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace undo {

CWindow2D* TextWindowOf(const CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element || element->GetKind() != KindTextWindow) return nullptr;
  return dynamic_cast<CWindow2D*>(element);
}

RECT WindowRectOf(const CNode* node) {
  const CWindow2D* window = TextWindowOf(node);
  return window ? window->m_rcWindow : RECT{0, 0, 0, 0};
}

void SetWindowRect(CWindow2D& window, const RECT& rect) {
  window.m_rcWindow = rect;
  // Width and height are derived, so they cannot disagree with the rectangle: {10, 20, 110, 70}
  // gives 100 by 50.
  window.m_nWidth = rect.right - rect.left;
  window.m_nHeight = rect.bottom - rect.top;
  window.UpdateAfterResize();
  window.Engine().Resize(window.m_nWidth, window.m_nHeight);
}

}  // namespace undo

namespace {
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

CUndoMod2DWindowKF::CUndoMod2DWindowKF(CNode* node, int32_t frame)
    : CUndoModKF(node, frame), m_beforeRect(undo::WindowRectOf(node)) {}

bool CUndoMod2DWindowKF::Do() {
  if (!GetNode()) return false;
  m_afterRect = undo::WindowRectOf(GetNode());
  const bool changed = CUndoModKF::Do();
  // Either difference keeps the event: a resize that leaves the frame values alone still counts.
  return changed || !SameRect(m_beforeRect, m_afterRect);
}

void CUndoMod2DWindowKF::SetRect(const RECT& rect) {
  if (CWindow2D* window = undo::TextWindowOf(GetNode())) undo::SetWindowRect(*window, rect);
}

bool CUndoMod2DWindowKF::Undo() {
  if (HasBefore() && ApplyBefore()) {
    DeleteAddedKeys();
    GetNode()->RebuildMotionPath();
  }
  SetRect(m_beforeRect);
  return true;
}

bool CUndoMod2DWindowKF::Redo() {
  if (HasAfter() && ApplyAfter()) GetNode()->RebuildMotionPath();
  SetRect(m_afterRect);
  return true;
}

}  // namespace kesto
