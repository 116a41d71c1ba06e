// The custom-property commands of the element menus: each registered property namespace has a command
// id, and the program's editor opens that namespace's values for the current element. "Set Message
// Properties" opens the message's own properties the same way.

#include <mutex>
#include <utility>

#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// One lock guards both editors, since they may be set and fetched on different threads.
std::mutex g_editorLock;

// The function-local static is built on first use, so an editor can be registered even during
// another file's static initialisation.
CMfcglView::CustomPropertyEditor& Editor() {
  static CMfcglView::CustomPropertyEditor editor;
  return editor;
}

CMfcglView::MessagePropertiesEditor& MessageEditor() {
  static CMfcglView::MessagePropertiesEditor editor;
  return editor;
}

}  // namespace

// Replaces the previous editor; an empty one turns the commands into no-ops.
void CMfcglView::SetCustomPropertyEditor(CustomPropertyEditor editor) {
  std::lock_guard<std::mutex> lock(g_editorLock);
  Editor() = std::move(editor);
}

void CMfcglView::SetMessagePropertiesEditor(MessagePropertiesEditor editor) {
  std::lock_guard<std::mutex> lock(g_editorLock);
  MessageEditor() = std::move(editor);
}

void CMfcglView::InstallCustomPropertyCommands() {
  CCmdTarget::OnCommandRange(kCmdFirstCustomProperty, kCmdLastCustomProperty,
                             [this](UINT id) { OnCustomPropertyCommand(id); });
  CCmdTarget::OnCommand(kCmdSetMessageProperties, [this](UINT) { OnSetMessageProperties(); });
  for (UINT id : {kCmdSetMessageProperties, kCmdInsertRoll, kCmdInsertCrawl, kCmdInsertTypeOn})
    CCmdTarget::OnUpdate(id, [this](CCmdUI* cmd) { OnUpdateClientDrivenCommand(cmd); });
}

void CMfcglView::OnCustomPropertyCommand(UINT command) {
  if (GetDocument() == nullptr || GetDocument()->GetCurrentNode() == nullptr) return;
  // The editor is copied under the lock and called after its release. Holding it during the call
  // would deadlock an editor that registers another, as std::mutex is not recursive.
  CustomPropertyEditor editor;
  {
    std::lock_guard<std::mutex> lock(g_editorLock);
    editor = Editor();
  }
  // The canvas repaints only when the editor returns true.
  if (editor && editor(*this, command)) Invalidate();
}

void CMfcglView::OnSetMessageProperties() {
  CSceneGraph* scene = GetActiveSceneGraph();
  // The message's properties are edited on the scene's global light element, so no current node is
  // needed.
  CPrimitive* light = scene ? scene->GetGlobalLightElement() : nullptr;
  if (light == nullptr) return;
  MessagePropertiesEditor editor;
  {
    std::lock_guard<std::mutex> lock(g_editorLock);
    editor = MessageEditor();
  }
  if (editor) editor(light);
}

void CMfcglView::OnUpdateClientDrivenCommand(CCmdUI* cmd) {
  // These commands are grayed while an automation client drives the canvas.
  if (cmd != nullptr) cmd->Enable(!canvas::ViewHost().IsDrivenByAutomationClient());
}

}  // namespace kesto
