#pragma once
// The canvas view as the selection object and the canvas object send their key presses and commands
// to it. Key presses type into the current text window of the view's document the way the keyboard
// does: characters at the caret, Backspace and Delete, the caret keys (with Shift extending the
// selection) and the Return key ending a row; mouse messages go to the view's mouse handlers at their
// client point, as the operator's mouse would; "Select All Text" selects the window's text, other
// commands go to the view's own command handlers, Undo and Redo to the document's undo list.

#include <memory>

#include "automation/Selection.h"
#include "canvas/MfcglViewHost.h"

namespace kesto {

class CMfcglView;
class CWindow2D;

class CanvasWindow : public ISelectionOwner {
public:
  explicit CanvasWindow(CMfcglView* view) : m_view(view) {}

  LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool ProbeCommand(UINT id, CTestCmdUI2& probe) override;
  // The main frame's routing, for the commands the view leaves to it.
  bool ProbeMainWindowCommand(UINT id, CTestCmdUI2& probe) override;
  void SendMainWindowCommand(UINT id) override;
  int32_t GetCaretMode() const override { return m_caretMode; }
  void SetCaretMode(int32_t mode) override { m_caretMode = mode; }

  // The text window typing goes to: the document's current node's, or none.
  CWindow2D* TextWindow() const;

private:
  bool KeyDown(int virtualKey, int repeat);
  bool Char(char16_t character, int repeat);
  bool Mouse(UINT message, WPARAM wParam, LPARAM lParam);
  void TextChanged();

  CMfcglView* m_view;
  int32_t m_caretMode = 0;
};

// The canvas's selection: the selection object, with the view's window as its owner while the view
// lives.
class CSelectionOwnerSource : public ISelection {
public:
  CSelectionOwnerSource();
  ~CSelectionOwnerSource() override;

  void SetTarget(CMfcglView* view) override;
  void RegisterCommandName(UINT id, const std::string& name) override;
  uint32_t RecordCommand(int32_t id, int32_t toggle, int32_t state) override;
  // The canvas's key data (extended bit 24) reaches the selection as its key flags word (bit 8).
  void RecordKey(const std::string& object, UINT key, UINT repeat, UINT flags) override;
  IDispatch* GetDispatch() override;
  CVirtualDispatchLink* GetLink() override { return m_selection; }
  void ReleaseDispatch() override;

  CSelection* Selection() const { return m_selection; }
  ISelectionOwner* OwnerWindow() const { return m_window.get(); }

private:
  CSelection* m_selection;  // one reference, let go when the view goes
  std::unique_ptr<CanvasWindow> m_window;
};

}  // namespace kesto
