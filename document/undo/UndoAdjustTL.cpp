/*
 * Moves the in-frames and out-frames of the listed nodes by the recorded shifts, with Undo and
 * Redo sharing one routine that differs by sign. With an in-shift of 5, an in-frame of 30 goes
 * back to 25 on Undo and to 30 again on Redo. Null entries are skipped.
 */
#include "document/undo/UndoAdjustTL.h"

#include "document/TimelineDoc.h"
#include "document/undo/UndoKeyOps.h"
#include "document/undo/UndoModKF.h"
#include "scene/Node.h"

namespace kesto {

CUndoAdjustTL::CUndoAdjustTL(CNode* node) {
  SetKind(kKindAdjustTL);
  SetNode(node);
  Describe();
}

CUndoAdjustTL::~CUndoAdjustTL() = default;

void CUndoAdjustTL::AddNode(CNode* node) {
  m_nodes.Prepend(node);
  Describe();
}

void CUndoAdjustTL::Describe() {
  std::string text = "Adjust timelines for: ";
  for (const CNode* node : m_nodes) text += " " + (node ? node->GetName() : std::string());
  SetText(text);
}

bool CUndoAdjustTL::Step(int32_t sign) {
  for (CNode* node : m_nodes) {
    if (!node) continue;
    if (!m_inner) m_inner = std::make_unique<CUndoModKF>(node, node->GetOutFrame());
    node->SetInFrame(node->GetInFrame() + sign * m_inShift, true);
    node->SetOutFrame(node->GetOutFrame() + sign * m_outShift, true, true);
    // The key change must follow the out-frame just set, since the Do, Undo or Redo below works at
    // that frame.
    m_inner->SetFrame(node->GetOutFrame());
    if (sign < 0) {
      if (m_inner->Do()) m_inner->Undo();
    } else {
      m_inner->Redo();
    }
  }
  undo::NotifyNode(GetNode(), kHintTiming);
  return true;
}

bool CUndoAdjustTL::Undo() { return Step(-1); }

bool CUndoAdjustTL::Redo() { return Step(+1); }

}  // namespace kesto
