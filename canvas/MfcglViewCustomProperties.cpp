// The custom-property commands of the element menus: each registered property namespace has a command
// id, and the program's editor opens that namespace's values for the current element.

#include <mutex>
#include <utility>

#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"

namespace kesto {

namespace {

std::mutex g_editorLock;

CMfcglView::CustomPropertyEditor& Editor() {
  static CMfcglView::CustomPropertyEditor editor;
  return editor;
}

}  // namespace

void CMfcglView::SetCustomPropertyEditor(CustomPropertyEditor editor) {
  std::lock_guard<std::mutex> lock(g_editorLock);
  Editor() = std::move(editor);
}

void CMfcglView::InstallCustomPropertyCommands() {
  CCmdTarget::OnCommandRange(kCmdFirstCustomProperty, kCmdLastCustomProperty,
                             [this](UINT id) { OnCustomPropertyCommand(id); });
}

void CMfcglView::OnCustomPropertyCommand(UINT command) {
  if (GetDocument() == nullptr || GetDocument()->GetCurrentNode() == nullptr) return;
  CustomPropertyEditor editor;
  {
    std::lock_guard<std::mutex> lock(g_editorLock);
    editor = Editor();
  }
  if (editor && editor(*this, command)) Invalidate();
}

}  // namespace kesto
