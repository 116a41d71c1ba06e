#pragma once
// The text of a text window was erased. The engine keeps erased entries in their rows, tagged with the
// window's erase generation; the event steps that generation back and forth and keeps, per row of the
// template fields (regions 1 and up), the erased entries with their places so that entries a redo took
// out of their rows can be put back. Entries are kept by element pointer, never as numbers. The
// window's element nodes leave the scene with the erase and come back with its undo.

#include <vector>

#include "document/UndoList.h"
#include "outside/velmar2dcg/MyElementObj.h"

namespace kesto {

class CWindow2D;

class CUndoEraseTextInWindow : public CUndoEvent {
public:
  // None: the document's current node.
  explicit CUndoEraseTextInWindow(CNode* node);
  ~CUndoEraseTextInWindow() override;

  bool Undo() override;
  bool Redo() override;
  // Erases the window's text and records its rows.
  bool Do() override;
  bool Matches(int32_t mask) const override;

  virtual void UndoErase(CNode* node);
  virtual void RestoreRows(CNode* node);
  virtual void RedoErase(CNode* node);
  virtual void EraseRows(CNode* node);

  size_t RecordedRows() const;

protected:
  struct SavedEntry {
    ElementPtr element;
    int32_t position = 0;  // index in its paragraph
  };
  struct SavedRow {
    int32_t region = 0;
    int32_t paragraph = 0;
    std::vector<SavedEntry> entries;
  };
  struct SavedWindow {
    CNode* node = nullptr;  // one reference held
    std::vector<SavedRow> rows;
  };
  // The window animated its elements as nodes of their own before the erase took them out of the
  // scene: Undo builds them again from the restored text, Redo takes them out again.
  bool m_hadElementNodes = false;

  // Records the rows of the node's window as the erase left them.
  void RecordRows(CNode* node);
  void DropElementNodes(CWindow2D& window);
  void RebuildElementNodes(CWindow2D& window);
  const SavedWindow* Saved(const CNode* node) const;

  std::vector<SavedWindow> m_windows;
};

}  // namespace kesto
