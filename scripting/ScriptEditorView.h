#pragma once
// The text of a macro document's editor: the whole text, the selection, replacements that can be
// undone, and a length limit. The editor window shows it; the macro library and the shot box edit it.

#include <cstddef>
#include <string>
#include <vector>

namespace kesto {

class CScriptEditorView {
public:
  static constexpr size_t kDefaultLimit = 16 * 1024 * 1024;

  const std::string& GetText() const { return m_text; }
  // Replaces the whole text; the undo history goes with the old text.
  void SetText(std::string text);
  size_t GetLength() const { return m_text.size(); }

  void SetSelection(size_t start, size_t end);
  size_t SelectionStart() const { return m_selStart; }
  size_t SelectionEnd() const { return m_selEnd; }
  // Replaces the selection as one undoable edit; false when the result would pass the limit.
  bool ReplaceSelection(const std::string& text);
  bool Replace(size_t start, size_t length, const std::string& text);
  bool CanUndo() const { return !m_undo.empty(); }
  bool Undo();

  void SetLimit(size_t limit) { m_limit = limit; }
  size_t GetLimit() const { return m_limit; }
  bool IsChanged() const { return m_changed; }
  void SetChanged(bool changed) { m_changed = changed; }

private:
  struct Edit {
    size_t start;
    std::string removed;
    size_t insertedLength;
  };
  std::string m_text;
  size_t m_selStart = 0;
  size_t m_selEnd = 0;
  size_t m_limit = kDefaultLimit;
  bool m_changed = false;
  std::vector<Edit> m_undo;
};

}  // namespace kesto
