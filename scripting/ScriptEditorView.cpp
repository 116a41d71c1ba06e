/*
 * Keeps an editor's text in one string and records what each replacement took out, so that Undo
 * can put it back.
 */
#include "scripting/ScriptEditorView.h"

#include <algorithm>

namespace kesto {

void CScriptEditorView::SetText(std::string text) {
  m_text = std::move(text);
  m_undo.clear();
  m_selStart = m_selEnd = 0;
  m_changed = false;
}

// Both ends are clamped to the text, and an end before the start gives an empty selection: 5, 2
// becomes 5, 5.
void CScriptEditorView::SetSelection(size_t start, size_t end) {
  m_selStart = std::min(start, m_text.size());
  m_selEnd = std::min(std::max(end, m_selStart), m_text.size());
}

bool CScriptEditorView::ReplaceSelection(const std::string& text) {
  return Replace(m_selStart, m_selEnd - m_selStart, text);
}

bool CScriptEditorView::Replace(size_t start, size_t length, const std::string& text) {
  start = std::min(start, m_text.size());
  length = std::min(length, m_text.size() - start);
  // Tested with the clamped length and before anything changes, so a refused edit leaves text,
  // selection and undo history as they were.
  if (m_text.size() - length + text.size() > m_limit) return false;
  m_undo.push_back(Edit{start, m_text.substr(start, length), text.size()});
  m_text.replace(start, length, text);
  m_selStart = m_selEnd = start + text.size();
  m_changed = true;
  return true;
}

bool CScriptEditorView::Undo() {
  if (m_undo.empty()) return false;
  const Edit edit = std::move(m_undo.back());
  m_undo.pop_back();
  // Not recorded as an edit itself, so an undo cannot be undone.
  m_text.replace(edit.start, edit.insertedLength, edit.removed);
  m_selStart = edit.start;
  m_selEnd = edit.start + edit.removed.size();
  m_changed = true;
  return true;
}

}  // namespace kesto
