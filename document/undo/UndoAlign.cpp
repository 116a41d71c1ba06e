/*
 * Keeps two lists of node and state, one from before the alignment and one from after, and writes
 * the first back on Undo and the second on Redo. The recorder fills both lists around the change.
 */
#include "document/undo/UndoAlign.h"

#include "document/undo/UndoMod2DWindowKF.h"
#include "scene/Node.h"

namespace kesto {

template <class State>
CAlignRecords<State>::~CAlignRecords() {
  for (auto& item : m_items) CNode::Release(item.first);
}

template <class State>
void CAlignRecords<State>::Add(CNode* node, const State& state) {
  // Null nodes are dropped here, so each stored entry owns exactly one reference for the
  // destructor to release.
  if (!node) return;
  node->AddRef();
  m_items.emplace_back(node, state);
}

// The member templates are defined in this source file, so both state types in use have to be
// instantiated here to link elsewhere.
template class CAlignRecords<FrameValues>;
template class CAlignRecords<RECT>;

CUndoAlign::CUndoAlign() {
  SetKind(kKindNone);
  Describe();
}

void CUndoAlign::AddBefore(CNode* node, const FrameValues* values) {
  if (values) m_before.Add(node, *values);
}

void CUndoAlign::AddAfter(CNode* node, const FrameValues* values) {
  if (values) m_after.Add(node, *values);
}

bool CUndoAlign::Apply(const CAlignRecords<FrameValues>& records) const {
  for (const auto& [node, values] : records.Items()) ApplyFrameValues(node, &values, m_frame);
  return true;
}

CUndoAlignSize::CUndoAlignSize() {
  SetKind(kKindNone);
  Describe();
}

void CUndoAlignSize::AddBefore(CNode* node) { m_before.Add(node, undo::WindowRectOf(node)); }

void CUndoAlignSize::AddAfter(CNode* node) { m_after.Add(node, undo::WindowRectOf(node)); }

bool CUndoAlignSize::Apply(const CAlignRecords<RECT>& records) {
  for (const auto& [node, rect] : records.Items())
    if (CWindow2D* window = undo::TextWindowOf(node)) undo::SetWindowRect(*window, rect);
  return true;
}

}  // namespace kesto
