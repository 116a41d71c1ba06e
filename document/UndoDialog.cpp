/*
 * Turns one side of the undo list's position into text lines and a line choice into a step count.
 * OnInitDialog must run before a selection can count, since it fills the lines.
 */
#include "document/UndoDialog.h"

#include "document/UndoList.h"

namespace kesto {

CUndoDialog::CUndoDialog(CUndoList* list, bool undoMode) : m_list(list), m_undoMode(undoMode) {}

void CUndoDialog::OnInitDialog() {
  m_caption = m_undoMode ? "Undo List" : "Redo List";
  m_label = m_undoMode ? "Undoable States" : "Redoable States";
  m_okText = m_undoMode ? "Undo To" : "Redo To";
  m_lines.clear();
  if (m_list) {
    const auto& events = m_list->GetEvents();
    auto position = m_list->GetPosition();
    // Both modes list oldest first, so the nearest event is the last line for undo and the first
    // for redo.
    auto first = m_undoMode ? events.begin() : position;
    auto last = m_undoMode ? position : events.end();
    for (auto it = first; it != last; ++it) {
      (*it)->Describe();
      m_lines.push_back((*it)->GetText());
    }
  }
  if (m_lines.empty()) {
    m_selection = -1;
    m_stepCount = 0;
    return;
  }
  m_selection = m_undoMode ? int32_t(m_lines.size()) - 1 : 0;
  m_stepCount = 1;
}

void CUndoDialog::OnSelChangeEvents(int32_t selectedIndex) {
  // An index outside the lines leaves the earlier choice; the caller steps that many times.
  if (selectedIndex < 0 || selectedIndex >= int32_t(m_lines.size())) return;
  m_selection = selectedIndex;
  // With five lines, index 3 means 2 undo steps but 4 redo steps.
  m_stepCount = m_undoMode ? int32_t(m_lines.size()) - selectedIndex : selectedIndex + 1;
}

}  // namespace kesto
